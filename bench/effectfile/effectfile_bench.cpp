// The effect loader against a bare TinyXML parse of the same text, for
// documents of about 1 KB, 100 KB and 5 MB. The bare parse builds and frees
// the same TiXmlDocument the loader builds and frees; the difference is the
// loader's own work (nesting check, reading the tree into records,
// validation, the replacement under the mutex). The loader parses without
// row and column tracking (tab size 0), so it is measured against the bare
// parse both with TinyXML's default settings and with tab size 0. After the
// run the program prints, per size, the loader's time over each.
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
    // At least two points, so that every vibration is valid.
    for (int point = 1; point <= 200 && (point <= 2 || xml.size() + end.size() < bytes);
         ++point) {
      xml += "    <vpoint_" + std::to_string(point) + " amplitude=\"" +
             std::to_string((point * 37) % 256) + "\" time=\"" + std::to_string(point * 15) +
             "\"/>\n";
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

void BareParse(benchmark::State& state, int tabSize) {
  const std::string& xml = Document(state.range(0));
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.SetTabSize(tabSize);
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (doc.Error()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.FirstChild());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

// TinyXML's defaults (tab size 4: rows and columns tracked).
void BM_TinyXmlParse(benchmark::State& state) { BareParse(state, 4); }
// As the loader parses: no row and column tracking.
void BM_TinyXmlParseNoPositions(benchmark::State& state) { BareParse(state, 0); }

void BM_LoadEffectFromString(benchmark::State& state) {
  const std::string& xml = Document(state.range(0));
  tremmox::engine::EngineServices services;
  services.clock = std::make_unique<tremmox::engine::ManualClock>(0);
  services.timers = std::make_unique<tremmox::engine::ManualTimerService>();
  tremmox::engine::VibroEngine engine(std::move(services));
  const uint32_t effect = engine.CreateEffect(2);
  for (auto _ : state) {
    const uint32_t code = tremmox::effectfile::LoadEffectFromString(engine, effect, xml.c_str());
    if (code != 0) {
      state.SkipWithError(("load failed with code " + std::to_string(code)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

constexpr int64_t kSizes[] = {1 << 10, 100 << 10, 5 << 20};

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int64_t size : kSizes) b->Arg(size);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_TinyXmlParse)->Apply(Sizes);
BENCHMARK(BM_TinyXmlParseNoPositions)->Apply(Sizes);
BENCHMARK(BM_LoadEffectFromString)->Apply(Sizes);

// Console output as usual; the CPU time per document of each run kept for
// the ratios (the median when --benchmark_repetitions asks for several).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration && times_.count(run.run_name.str()) == 0) {
        times_[run.run_name.str()] = run.GetAdjustedCPUTime();
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[run.run_name.str()] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nloader CPU time per document / bare parse CPU time per document:\n");
    std::printf("  %10s  %18s  %26s\n", "document", "TinyXML defaults", "without row/column tracking");
    for (const int64_t size : kSizes) {
      const std::string arg = "/" + std::to_string(size);
      const auto parse = times_.find("BM_TinyXmlParse" + arg);
      const auto plain = times_.find("BM_TinyXmlParseNoPositions" + arg);
      const auto load = times_.find("BM_LoadEffectFromString" + arg);
      if (parse == times_.end() || plain == times_.end() || load == times_.end()) continue;
      std::printf("  %8zu B  %18.3f  %26.3f\n", Document(size).size(),
                  load->second / parse->second, load->second / plain->second);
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
