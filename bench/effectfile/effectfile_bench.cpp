// The effect loader against a bare TinyXML parse of the same text, for
// documents of about 1 KB, 100 KB and 5 MB. The bare parse builds and frees
// the same TiXmlDocument the loader builds and frees; the difference is the
// loader's own work (private copy, nesting check, reading the tree into
// records, validation, the replacement under the mutex). After the run the
// program prints, per size, loader time / parse time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "effectfile/effect_loader.h"
#include "engine/vibro_engine.h"

namespace {

// An effect document of at least `bytes` bytes: vibrations of up to 200
// points each on changing zones, some looped, with indentation and a comment
// per vibration, as a person or a tool would write them.
std::string MakeDocument(size_t bytes) {
  static const char* const kZones[] = {"0x200", "0x002", "0x404", "0x808", "0x0E0E", "0x202"};
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tremmox_vibro_effect>\n";
  const std::string end = "</tremmox_vibro_effect>\n";
  int vibration = 0;
  while (xml.size() + end.size() < bytes) {
    ++vibration;
    const bool looped = vibration % 5 == 0;
    xml += "  <!-- vibration " + std::to_string(vibration) + " -->\n";
    xml += "  <vibration_" + std::to_string(vibration) + " zones=\"" +
           kZones[vibration % 6] + "\"" + (looped ? " looped=\"true\"" : "") + ">\n";
    for (int point = 1; point <= 200 && xml.size() + end.size() < bytes; ++point) {
      xml += "    <vpoint_" + std::to_string(point) + " amplitude=\"" +
             std::to_string((point * 37) % 256) + "\" time=\"" + std::to_string(point * 15) +
             "\"/>\n";
    }
    // At least two points, so that every vibration is valid.
    if (xml.rfind("<vpoint_1 ") > xml.rfind("<vibration_")) {
      xml += "    <vpoint_2 amplitude=\"0\" time=\"3000\"/>\n";
    }
    xml += "  </vibration_" + std::to_string(vibration) + ">\n";
  }
  return xml + end;
}

const std::string& Document(int64_t bytes) {
  static std::map<int64_t, std::string> documents;
  auto [it, added] = documents.try_emplace(bytes);
  if (added) it->second = MakeDocument(static_cast<size_t>(bytes));
  return it->second;
}

void BM_TinyXmlParse(benchmark::State& state) {
  const std::string& xml = Document(state.range(0));
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (doc.Error()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.FirstChild());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void BM_LoadEffectFromString(benchmark::State& state) {
  const std::string& xml = Document(state.range(0));
  tremmox::engine::EngineServices services;
  services.clock = std::make_unique<tremmox::engine::ManualClock>(0);
  services.timers = std::make_unique<tremmox::engine::ManualTimerService>();
  tremmox::engine::VibroEngine engine(std::move(services));
  const uint32_t effect = engine.CreateEffect(2);
  for (auto _ : state) {
    const uint32_t code = tremmox::effectfile::LoadEffectFromString(engine, effect, xml.c_str());
    if (code != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

constexpr int64_t kSizes[] = {1 << 10, 100 << 10, 5 << 20};

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int64_t size : kSizes) b->Arg(size);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_TinyXmlParse)->Apply(Sizes);
BENCHMARK(BM_LoadEffectFromString)->Apply(Sizes);

// Console output as usual, and the real time per iteration of each run kept
// for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nloader / bare parse, real time per document:\n");
    for (const int64_t size : kSizes) {
      const std::string arg = "/" + std::to_string(size);
      const auto parse = times_.find("BM_TinyXmlParse" + arg);
      const auto load = times_.find("BM_LoadEffectFromString" + arg);
      if (parse == times_.end() || load == times_.end()) continue;
      std::printf("  %8lld bytes asked (%zu written): %.3f\n", static_cast<long long>(size),
                  Document(size).size(), load->second / parse->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
