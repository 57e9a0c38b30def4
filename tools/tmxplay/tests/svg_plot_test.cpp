/*
 * Parses the SVG from SvgPlot with TinyXML and checks what each lane holds. A lane is a top-level
 * g element with the id zoneN, and its drawn pieces are told apart by their class attribute. The
 * tests cover how curves and loop repeats spread over lanes, that each lane has a combined line,
 * the endless marks, escaping of the title, and that repeats stop at the cycle end.
 */
#include "tools/tmxplay/svg_plot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <tinyxml.h>

namespace tremmox::tmxplay {
namespace {

constexpr uint32_t kInf = engine::kInfinite;

// Unlike the curve tests, the zone mask comes first here.
engine::VibrationRecord V(uint32_t zones, std::vector<uint32_t> times,
                          std::vector<uint8_t> amplitudes, bool looped = false) {
  engine::VibrationRecord v;
  v.zones = zones;
  v.looped = looped;
  v.times = std::move(times);
  v.amplitudes = std::move(amplitudes);
  return v;
}

// Elements of the parsed plot whose "class" is `cls`, within lane `zone`.
int CountInLane(const TiXmlDocument& doc, int zone, const char* cls) {
  // Only the direct children of the matching group are counted. It returns -1 when no group has
  // that id, so a missing lane fails any count the tests expect.
  const std::string id = "zone" + std::to_string(zone);
  for (const TiXmlElement* g = doc.RootElement()->FirstChildElement("g"); g != nullptr;
       g = g->NextSiblingElement("g")) {
    // Attribute gives null when the attribute is absent, so that is checked before comparing.
    if (g->Attribute("id") == nullptr || id != g->Attribute("id")) continue;
    int count = 0;
    for (const TiXmlElement* e = g->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
      if (e->Attribute("class") != nullptr && std::strcmp(e->Attribute("class"), cls) == 0) {
        ++count;
      }
    }
    return count;
  }
  return -1;
}

// A parse error is recorded as a non-fatal failure, and the document is returned anyway so the
// remaining checks still run.
TiXmlDocument Parse(const std::string& svg) {
  TiXmlDocument doc;
  doc.Parse(svg.c_str());
  EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
  return doc;
}

TEST(SvgPlot, DrawsEachVibrationInTheLanesOfItsZones) {
  PlotInput in;
  // The & and < must be escaped for the document to parse; GetText gives the unescaped text back
  // for the comparison below.
  in.title = "fx & <friends>.xml";
  in.effect.clkLength = 1000;
  // The ripple's period of 100 in a cycle of 1000 gives 10 periods: the first is drawn as its
  // curve and the other 9 as repeats, all in lane 1 beside the base's curve.
  in.effect.vibrations = {V(0x202, {0, 1000}, {0, 200}),            // zones 1 and 2
                          V(0x200, {0, 100}, {0, 90}, /*looped=*/true)};  // zone 1, 10 periods
  in.vibrationNames = {"vibration_base", "vibration_ripple"};
  const TiXmlDocument doc = Parse(SvgPlot(in));
  EXPECT_EQ(CountInLane(doc, 1, "curve"), 2);
  EXPECT_EQ(CountInLane(doc, 1, "repeat"), 9);
  EXPECT_EQ(CountInLane(doc, 2, "curve"), 1);
  EXPECT_EQ(CountInLane(doc, 2, "repeat"), 0);
  for (int zone = 3; zone <= 6; ++zone) EXPECT_EQ(CountInLane(doc, zone, "curve"), 0);
  // Lanes with no vibration still get their combined line.
  for (int zone = 1; zone <= 6; ++zone) EXPECT_EQ(CountInLane(doc, zone, "combined"), 1);
  EXPECT_STREQ(doc.RootElement()->FirstChildElement("text")->GetText(), "fx & <friends>.xml");
}

TEST(SvgPlot, MarksEndlessPointsAndSpansPastTheLastFiniteTime) {
  PlotInput in;
  in.effect.clkLength = -1;
  // 0x800 is lane 5 and 0x008 is lane 6. The latest finite time is 2000, and this input's span is
  // 2600.
  in.effect.vibrations = {V(0x800, {0, 2000, kInf}, {0, 90, 90}), V(0x008, {kInf}, {40})};
  EXPECT_EQ(PlotSpan(in.effect), 2600);
  const TiXmlDocument doc = Parse(SvgPlot(in));
  EXPECT_EQ(CountInLane(doc, 5, "endless-mark"), 1);
  EXPECT_EQ(CountInLane(doc, 6, "endless-mark"), 1);
  EXPECT_EQ(CountInLane(doc, 1, "endless-mark"), 0);
}

TEST(SvgPlot, RepeatsEndAtTheCycleEnd) {
  PlotInput in;
  in.width = 1000;
  in.effect.clkLength = 250;
  // The looped vibration's period is 100 in a cycle of 250: it starts at 0, repeats at 100 and
  // 200, and the last repeat must be cut at 250 rather than run to 300.
  in.effect.vibrations = {V(0x400, {0, 250}, {9, 9}), V(0x400, {0, 60, 100}, {0, 200, 0}, true)};
  const std::string svg = SvgPlot(in);
  // Every drawn x lies within the lane: 170 + 780 px.
  const TiXmlDocument doc = Parse(svg);
  for (const TiXmlElement* g = doc.RootElement()->FirstChildElement("g"); g != nullptr;
       g = g->NextSiblingElement("g")) {
    for (const TiXmlElement* e = g->FirstChildElement("polyline"); e != nullptr;
         e = e->NextSiblingElement("polyline")) {
      const char* p = e->Attribute("points");
      // The points are "x,y" pairs separated by spaces: strtod stops at the comma, and the next
      // pair starts after the next space.
      while (p != nullptr && *p != '\0') {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        EXPECT_LE(x, 950.0) << e->Attribute("points");
        p = std::strchr(end, ' ');
        if (p != nullptr) ++p;
      }
    }
  }
  EXPECT_EQ(CountInLane(doc, 3, "repeat"), 2);  // periods at 100 and 200, the last cut at 250
}

}  // namespace
}  // namespace tremmox::tmxplay
