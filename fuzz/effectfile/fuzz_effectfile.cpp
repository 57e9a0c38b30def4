// libFuzzer target: effect text of any shape into LoadEffectFromString. Beyond
// crashes and sanitizer findings, it stops on broken promises of the loader:
//  - the code is one the loader may return;
//  - a failed load leaves the target effect exactly as it was;
//  - a successful load stores a stopped effect whose every vibration is valid
//    and whose cycle length is the one computed from its vibrations;
//  - the nesting guard's depth is the depth TinyXML reaches on the same text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <tinyxml.h>

#include "effectfile/effect_loader.h"
#include "effectfile/nesting_guard.h"
#include "engine/compute_length.h"
#include "engine/validation.h"
#include "engine/vibro_engine.h"

namespace {

using tremmox::engine::EffectRecord;
using tremmox::engine::VibroEngine;

bool Same(const EffectRecord& a, const EffectRecord& b) {
  if (a.id != b.id || a.ownerId != b.ownerId || a.gain != b.gain || a.repeats != b.repeats ||
      a.paused != b.paused || a.updatePending != b.updatePending || a.clkStart != b.clkStart ||
      a.clkLength != b.clkLength || a.pauseClock != b.pauseClock ||
      a.vibrations.size() != b.vibrations.size()) {
    return false;
  }
  for (size_t i = 0; i < a.vibrations.size(); ++i) {
    const auto& x = a.vibrations[i];
    const auto& y = b.vibrations[i];
    if (x.id != y.id || x.looped != y.looped || x.zones != y.zones || x.active != y.active ||
        x.times != y.times || x.amplitudes != y.amplitudes) {
      return false;
    }
  }
  return true;
}

bool KnownCode(uint32_t code) {
  return code <= 14 || (code >= 51 && code <= 63 && code != 62) || (code >= 81 && code <= 89);
}

size_t TreeDepth(const TiXmlNode& node) {
  size_t deepest = 0;
  for (const TiXmlNode* c = node.FirstChild(); c != nullptr; c = c->NextSibling()) {
    deepest = std::max(deepest, TreeDepth(*c) + (c->ToElement() != nullptr ? 1 : 0));
  }
  return deepest;
}

void Check(bool promise) {
  if (!promise) std::abort();
}

struct Target {
  std::unique_ptr<VibroEngine> engine;
  uint32_t effect = 0;
  EffectRecord last;

  Target() {
    tremmox::engine::EngineServices services;
    services.clock = std::make_unique<tremmox::engine::ManualClock>(0);
    services.timers = std::make_unique<tremmox::engine::ManualTimerService>();
    services.processId = 1;
    engine = std::make_unique<VibroEngine>(std::move(services));
    effect = engine->CreateEffect(2);
    last = *engine->StoredEffect(effect);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  // The loader takes zero-terminated text: whatever follows a zero byte in
  // the input must not count.
  const std::string text(reinterpret_cast<const char*>(data), size);

  const uint32_t code = tremmox::effectfile::LoadEffectFromString(*target.engine, target.effect,
                                                                  text.c_str());
  Check(KnownCode(code));
  const EffectRecord stored = *target.engine->StoredEffect(target.effect);
  if (code != 0) {
    Check(Same(stored, target.last));
  } else {
    Check(!stored.vibrations.empty() && stored.repeats == 0 && stored.gain == 100);
    for (const auto& v : stored.vibrations) {
      Check(tremmox::engine::ValidateVibration(v.zones, static_cast<uint32_t>(v.times.size()),
                                               v.times.data(), v.amplitudes.data()) == 0);
      Check(v.times.size() == v.amplitudes.size() && v.active == 0);
    }
    Check(stored.clkLength != 0 && stored.clkLength == tremmox::engine::ComputeLength(stored));
    target.last = stored;
  }

  // The guard against the parser itself, on texts shallow enough to parse.
  const size_t guarded = tremmox::effectfile::DeepestNesting(text.c_str(), 1000);
  if (guarded <= 1000) {
    std::string padded(text.c_str());
    padded.append(16, '\0');
    TiXmlDocument doc;
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    Check(TreeDepth(doc) == guarded);
  }
  return 0;
}
