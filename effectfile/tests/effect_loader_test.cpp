/*
 * Exercises the loader end to end through the LoaderTest fixture. It covers the reference document
 * loaded from a string and from a file, failed loads that must leave an effect untouched, loads
 * into a playing effect, file paths and file kinds, reading a string only up to its terminator,
 * very deep nesting, and concurrent loads into one effect. Files live in a TempDir that is created
 * with mkdtemp and removed with its whole content when the object goes out of scope. Paths reach
 * LoadEffectFromFile as UTF-16 through Utf16, and ExpectExampleContent is the shared check of
 * kExample's loaded content.
 */
#include "effectfile/effect_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "effectfile/tests/loader_fixture.h"

namespace tremmox::effectfile {
namespace {

namespace fs = std::filesystem;
using testing::Describe;

// The format's reference document: two vibrations, the second looped and
// with its points written out of order.
const char kExample[] =
    "<?xml version=\"1.0\"?>\n"
    "<tremmox_vibro_effect>\n"
    "<sound/>\n"
    "<vibration_1 zones=\"0x0E0E\">\n"
    "<vpoint_1 amplitude=\"0\" time=\"0\"/>\n"
    "<vpoint_2 amplitude=\"200\" time=\"150\"/>\n"
    "<vpoint_3 amplitude=\"0\" time=\"300\"/>\n"
    "</vibration_1>\n"
    "<vibration_2 zones=\"200\" looped=\"true\">\n"
    "<vpoint_2 amplitude=\"0\" time=\"100\"/>\n"
    "<vpoint_1 amplitude=\"255\" time=\"0\"/>\n"
    "</vibration_2>\n"
    "</tremmox_vibro_effect>\n";

// One vibration under zones "8" with points (0 ms, 60) and (80 ms, 0), so its loaded length is 80.
// Its first 22 characters are exactly the root start tag, which the terminator test skips over.
const char kOneVibration[] =
    "<tremmox_vibro_effect><vibration_1 zones=\"8\"><vpoint_1 amplitude=\"60\" time=\"0\"/>"
    "<vpoint_2 amplitude=\"0\" time=\"80\"/></vibration_1></tremmox_vibro_effect>";

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "effectfile-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so the pattern must sit in a writable buffer. The
    // result is copied into path_ before `pattern` goes away.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path Write(const std::string& name, const std::string& content) const {
    const fs::path p = path_ / name;
    // Binary mode keeps "\r\n" and zero bytes exactly as given. The temporary stream is flushed
    // and closed at the end of the statement, before the path is handed back.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::u16string Utf16(const fs::path& p) { return p.u16string(); }

using Loader = testing::LoaderTest;

// Expects gain 100 even though the callers set another gain before loading. The second vibration's
// points, written 2 then 1, must come out ordered by index as times {0, 100} and amplitudes {255,
// 0}. clkLength 300 is the last time of the unlooped first vibration.
void ExpectExampleContent(const engine::EffectRecord& e) {
  EXPECT_EQ(e.gain, 100u);
  EXPECT_EQ(e.repeats, 0u);
  EXPECT_EQ(e.paused, 0);
  EXPECT_EQ(e.updatePending, 0);
  EXPECT_EQ(e.clkStart, 0);
  EXPECT_EQ(e.pauseClock, 0);
  EXPECT_EQ(e.clkLength, 300);  // the looped vibration does not count
  ASSERT_EQ(e.vibrations.size(), 2u);
  const engine::VibrationRecord& first = e.vibrations[0];
  EXPECT_EQ(first.zones, 0x0E0Eu);
  EXPECT_EQ(first.looped, 0);
  EXPECT_EQ(first.times, (std::vector<uint32_t>{0, 150, 300}));
  EXPECT_EQ(first.amplitudes, (std::vector<uint8_t>{0, 200, 0}));
  const engine::VibrationRecord& second = e.vibrations[1];
  EXPECT_EQ(second.zones, 0x200u);
  EXPECT_EQ(second.looped, 1);
  EXPECT_EQ(second.times, (std::vector<uint32_t>{0, 100}));
  EXPECT_EQ(second.amplitudes, (std::vector<uint8_t>{255, 0}));
}

TEST_F(Loader, ExampleLoadsFromStringAndFileKeepingIdAndOwner) {
  TempDir dir;
  const fs::path file = dir.Write("example.xml", kExample);
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "file" : "string");
    // Owner 7 and gain 30 tell apart what a load keeps (identifier and owner) from what it
    // replaces (gain becomes 100).
    const uint32_t id = EffectWithOneVibration(/*owner=*/7);
    ASSERT_TRUE(engine().SetEffectGain(id, 30));
    const uint32_t oldVibration = Stored(id).vibrations.at(0).id;

    const uint32_t code = fromFile ? LoadEffectFromFile(engine(), id, Utf16(file).c_str())
                                   : LoadEffectFromString(engine(), id, kExample);
    ASSERT_EQ(code, 0u);
    const engine::EffectRecord e = Stored(id);
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.ownerId, 7);
    ExpectExampleContent(e);
    // Fresh identifiers, drawn in document order.
    ASSERT_EQ(e.vibrations.size(), 2u);
    EXPECT_GT(e.vibrations[0].id, oldVibration);
    EXPECT_EQ(e.vibrations[1].id, e.vibrations[0].id + 1);
  }
}

// The effect is given a three-point vibration, gain 55, four repeats and a pause, so a partial
// overwrite of nearly any field would change its description.
TEST_F(Loader, FailedLoadsLeaveAPlayingEffectExactlyAsItWas) {
  TempDir dir;
  const uint32_t id = EffectWithOneVibration();
  const uint32_t times[] = {0, 100, 100};
  const uint8_t amplitudes[] = {1, 2, 3};
  ASSERT_NE(engine().SetVibration(id, 0x804, 1, times, amplitudes, 3), 0u);
  ASSERT_TRUE(engine().SetEffectGain(id, 55));
  ASSERT_EQ(engine().StartEffect(id, 4), 0);
  ASSERT_EQ(engine().PauseEffect(id), 0);
  const std::string before = Describe(Stored(id));
  // This draw uses up an identifier itself. The final check expects the next draw to be 3 higher:
  // two identifiers went to the first failing load and one to that final draw.
  const uint32_t drawnBefore = engine().DrawVibrationId();

  // The second vibration fails validation after the first was read whole.
  const char lateFault[] =
      "<tremmox_vibro_effect><vibration_1 zones=\"8\"><vpoint_1 amplitude=\"60\" time=\"0\"/>"
      "<vpoint_2 amplitude=\"0\" time=\"80\"/></vibration_1><vibration_2 zones=\"2\"/>"
      "</tremmox_vibro_effect>";
  EXPECT_EQ(LoadEffectFromString(engine(), id, lateFault), 83u);
  // The expected codes differ by where each load stops: 83 for the late validation fault, 4 for
  // the unfinished tag, 8 for the wrong end tag after CR LF, and 2 for the absent file.
  EXPECT_EQ(LoadEffectFromString(engine(), id, "<tremmox_vibro_effect><vibration_1"), 4u);
  const fs::path broken = dir.Write("broken.xml", "<tremmox_vibro_effect>\r\n</oops>");
  EXPECT_EQ(LoadEffectFromFile(engine(), id, Utf16(broken).c_str()), 8u);
  EXPECT_EQ(LoadEffectFromFile(engine(), id, Utf16(dir.path() / "absent.xml").c_str()), 2u);
  EXPECT_EQ(Describe(Stored(id)), before);
  // The two vibrations read by the first load used up their identifiers.
  EXPECT_EQ(engine().DrawVibrationId(), drawnBefore + 3);
}

TEST_F(Loader, LoadIntoAPlayingEffectStopsItAtTheNextTick) {
  const uint32_t playing = EffectWithOneVibration();
  // After this Tick the effect plays from a copy, and the change flag has been cleared, which the
  // next assertion relies on.
  ASSERT_EQ(engine().StartEffect(playing, INFINITE), 0);
  Tick();
  ASSERT_EQ(engine().PlayingEffectsSnapshot().size(), 1u);
  ASSERT_FALSE(engine().effectsChanged());

  // A stopped effect needs nothing from the tick.
  const uint32_t idle = EffectWithOneVibration();
  ASSERT_EQ(LoadEffectFromString(engine(), idle, kOneVibration), 0u);
  EXPECT_EQ(Stored(idle).updatePending, 0);
  EXPECT_FALSE(engine().effectsChanged());

  // The playing one is stopped and marked; its copy plays until the tick.
  ASSERT_EQ(LoadEffectFromString(engine(), playing, kOneVibration), 0u);
  // The load stops the effect (repeats 0) and marks it with updatePending and the change flag. The
  // playing copy stays in the snapshot until the next Tick drops it and clears the mark.
  engine::EffectRecord e = Stored(playing);
  EXPECT_EQ(e.repeats, 0u);
  EXPECT_EQ(e.updatePending, 1);
  EXPECT_TRUE(engine().effectsChanged());
  EXPECT_EQ(engine().PlayingEffectsSnapshot().size(), 1u);
  Tick();
  EXPECT_TRUE(engine().PlayingEffectsSnapshot().empty());
  EXPECT_EQ(Stored(playing).updatePending, 0);

  // Started again, it plays its new content.
  ASSERT_EQ(engine().StartEffect(playing, 1), 0);
  Tick();
  const auto copies = engine().PlayingEffectsSnapshot();
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_EQ(copies[0].vibrations.size(), 1u);
  EXPECT_EQ(copies[0].vibrations[0].zones, 0x8u);
  EXPECT_EQ(copies[0].clkLength, 80);
}

TEST_F(Loader, FilePathsAndFileKinds) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo.xml";
  // If opening the FIFO waited for a writer, its case would hang instead of returning 2.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string crlf = kExample;
  // Stepping 2 past each hit skips the inserted "\r\n", so its '\n' is not found again: "a\nb"
  // becomes "a\r\nb", and the next search starts at 'b'.
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) {
    crlf.replace(at, 1, "\r\n");
  }
  struct Case {
    const char* what;
    std::u16string path;
    uint32_t code;
  };
  // A leading zero byte gives 12, as empty text does, and a zero byte after the root tag gives 5,
  // as an unclosed root does. A directory and a FIFO give 2, as an absent file does. An overlong
  // path and an unpaired surrogate that cannot be converted give 50.
  const Case cases[] = {
      {"CR LF line ends", Utf16(dir.Write("crlf.xml", crlf)), 0},
      {"a name outside ASCII", Utf16(dir.Write("\xC3\xA9\xE2\x82\xAC-fx.xml", kExample)), 0},
      {"an empty file", Utf16(dir.Write("empty.xml", "")), 12},
      {"a file that starts with a zero byte",
       Utf16(dir.Write("zero.xml", std::string(1, '\0') + kExample)), 12},
      {"text after a zero byte is not read",
       Utf16(dir.Write("cut.xml", "<tremmox_vibro_effect>" + std::string(1, '\0') +
                                      "</tremmox_vibro_effect>")),
       5},
      {"no such file", Utf16(dir.path() / "absent.xml"), 2},
      {"a directory", Utf16(dir.path()), 2},
      {"a FIFO (without waiting for a writer)", Utf16(fifo), 2},
      {"a path of 1040 bytes", std::u16string(1040, u'a'), 50},
      {"an unpaired surrogate", Utf16(dir.path()) + u"/" + char16_t{0xD800} + u".xml", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t id = EffectWithOneVibration();
    EXPECT_EQ(LoadEffectFromFile(engine(), id, c.path.c_str()), c.code);
    if (c.code == 0) ExpectExampleContent(Stored(id));
  }
}

TEST_F(Loader, StringIsReadUpToItsTerminatorAndNoFurther) {
  const uint32_t id = EffectWithOneVibration();
  const std::string before = Describe(Stored(id));
  // The text ends inside a 4-byte UTF-8 character. A parser stepping over the
  // whole character would read on past the terminator and find a complete
  // effect in the caller's memory.
  const std::string head = "<?xml version=\"1.0\"?><tremmox_vibro_effect>\xF0";
  // "ab" follows kOneVibration without its root start tag. The lead byte claims four bytes
  // (itself, the terminator and "ab"), so a reader that stepped over all four would resume exactly
  // at "<vibration_1", inside the still-open root.
  const std::string tail = std::string("ab") + (kOneVibration + 22);
  const std::string memory = head + std::string(1, '\0') + tail;
  // Code 5 matches the codes test's case of a character cut off by the end.
  EXPECT_EQ(LoadEffectFromString(engine(), id, memory.c_str()), 5u);
  EXPECT_EQ(Describe(Stored(id)), before);
}

TEST_F(Loader, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const uint32_t id = EffectWithOneVibration();
  std::string deep = "<tremmox_vibro_effect>";
  // A million levels is a few megabytes of text, far deeper than any stack could recurse. Code 1
  // is what the over-deep nesting case also gets.
  for (int i = 0; i < 1000000; ++i) deep += "<sound>";
  EXPECT_EQ(LoadEffectFromString(engine(), id, deep.c_str()), 1u);
}

TEST_F(Loader, ConcurrentLoadsIntoOneEffectEachReplaceItWhole) {
  const uint32_t id = EffectWithOneVibration();
  std::vector<std::thread> threads;
  for (const char* xml : {kExample, kOneVibration}) {
    // ASSERT_EQ inside the lambda only returns from that thread's lambda. The failure is still
    // recorded for the test.
    threads.emplace_back([this, id, xml] {
      for (int i = 0; i < 200; ++i) ASSERT_EQ(LoadEffectFromString(engine(), id, xml), 0u);
    });
  }
  for (std::thread& t : threads) t.join();
  const engine::EffectRecord e = Stored(id);
  // Whichever load finished last, the stored effect must be one document whole, never a mix of the
  // two: either kExample's two vibrations or kOneVibration's single one with zones 0x8 and length
  // 80.
  if (e.vibrations.size() == 2) {
    ExpectExampleContent(e);
  } else {
    ASSERT_EQ(e.vibrations.size(), 1u);
    EXPECT_EQ(e.vibrations[0].zones, 0x8u);
    EXPECT_EQ(e.clkLength, 80);
  }
}

}  // namespace
}  // namespace tremmox::effectfile
