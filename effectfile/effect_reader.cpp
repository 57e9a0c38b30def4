#include "effectfile/effect_reader.h"

#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "effectfile/scanf_numbers.h"
#include "engine/compute_length.h"
#include "engine/validation.h"
#include "tremmox/itremmox.h"

namespace tremmox::effectfile {
namespace {

constexpr char kRootName[] = "tremmox_vibro_effect";
constexpr char kSoundName[] = "sound";
constexpr char kVibrationPrefix[] = "vibration_";
constexpr char kPointPrefix[] = "vpoint_";
constexpr char kInfiniteKeyword[] = "INFINITE";

bool HasPrefix(const char* name, const char* prefix, size_t prefixLength) {
  return std::strncmp(name, prefix, prefixLength) == 0;
}

// One vibration element's points while they are read: kept in document order,
// found by index through a table for the indexes that can be part of 1..N
// (N is at most the number of child elements) and a set for the others,
// which only matter for telling duplicates.
class PointTable {
 public:
  void Reset(size_t childElements) {
    slotOfIndex_.assign(childElements + 1, kNone);
    farIndexes_.clear();
    amplitudes_.clear();
    times_.clear();
  }
  // False when `index` was used before.
  bool Claim(int32_t index) {
    if (static_cast<size_t>(index) < slotOfIndex_.size()) {
      return slotOfIndex_[static_cast<size_t>(index)] == kNone;
    }
    return farIndexes_.insert(index).second;
  }
  void Keep(int32_t index, uint8_t amplitude, uint32_t time) {
    if (static_cast<size_t>(index) < slotOfIndex_.size()) {
      slotOfIndex_[static_cast<size_t>(index)] = static_cast<uint32_t>(times_.size());
    }
    amplitudes_.push_back(amplitude);
    times_.push_back(time);
  }
  // The points in index order 1..N; false when one of those indexes is absent.
  bool InIndexOrder(std::vector<uint32_t>* times, std::vector<uint8_t>* amplitudes) const {
    const size_t n = times_.size();
    times->resize(n);
    amplitudes->resize(n);
    for (size_t i = 1; i <= n; ++i) {
      const uint32_t slot = slotOfIndex_[i];  // n < slotOfIndex_.size()
      if (slot == kNone) return false;
      (*times)[i - 1] = times_[slot];
      (*amplitudes)[i - 1] = amplitudes_[slot];
    }
    return true;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  std::vector<uint32_t> slotOfIndex_;
  std::unordered_set<int32_t> farIndexes_;
  std::vector<uint8_t> amplitudes_;
  std::vector<uint32_t> times_;
};

class Reader {
 public:
  Reader(uint32_t effectId, const VibrationIdSource& drawVibrationId)
      : drawVibrationId_(drawVibrationId) {
    result_.effect.id = effectId;  // the other fields keep a new effect's values
  }

  EffectReadResult Read(const TiXmlDocument& doc) {
    const TiXmlElement* root = doc.FirstChildElement();
    if (root == nullptr) return Fault(kErrWrongRoot, nullptr);
    if (std::strcmp(root->Value(), kRootName) != 0) return Fault(kErrWrongRoot, root);
    for (const TiXmlNode* node = root->FirstChild(); node != nullptr; node = node->NextSibling()) {
      const TiXmlElement* child = node->ToElement();
      if (child == nullptr) continue;  // comments, text and the like
      const char* name = child->Value();
      if (std::strcmp(name, kSoundName) == 0) continue;
      if (!HasPrefix(name, kVibrationPrefix, sizeof kVibrationPrefix - 1)) {
        return Fault(kErrUnknownVibrationElement, child);
      }
      if (!ReadVibration(*child)) return std::move(result_);
    }
    engine::EffectRecord& effect = result_.effect;
    if (effect.vibrations.empty()) return Fault(kErrNoVibrations, root);
    effect.clkLength = engine::ComputeLength(effect);
    if (effect.clkLength == 0) return Fault(kErrZeroDuration, root);
    return std::move(result_);
  }

 private:
  EffectReadResult Fault(uint32_t code, const TiXmlNode* at) {
    SetFault(code, at);
    return std::move(result_);
  }
  bool SetFault(uint32_t code, const TiXmlNode* at) {
    result_.code = code;
    if (at != nullptr) {
      result_.row = at->Row();
      result_.column = at->Column();
    }
    return false;
  }

  // Reads one vibration element and appends it; false after a fault.
  bool ReadVibration(const TiXmlElement& element) {
    engine::VibrationRecord vibration;
    vibration.id = drawVibrationId_();
    const char* zonesText = element.Attribute("zones");
    if (zonesText == nullptr) return SetFault(kErrZonesMissing, &element);
    const char* loopedText = element.Attribute("looped");
    vibration.looped = loopedText != nullptr && std::strncmp(loopedText, "true", 4) == 0;
    // An empty or blank value reads no field and leaves the mask 0, which
    // validation refuses (81); text without a digit, or a mask wider than
    // 32 bits, is refused here.
    const FieldRead zonesRead = ReadHex(zonesText, &vibration.zones);
    if (zonesRead == FieldRead::kNoDigits || zonesRead == FieldRead::kOutOfRange) {
      return SetFault(kErrZonesUnrecognized, &element);
    }

    size_t childElements = 0;
    for (const TiXmlElement* c = element.FirstChildElement(); c != nullptr;
         c = c->NextSiblingElement()) {
      ++childElements;
    }
    points_.Reset(childElements);
    for (const TiXmlElement* point = element.FirstChildElement(); point != nullptr;
         point = point->NextSiblingElement()) {
      if (!ReadPoint(*point)) return false;
    }
    if (!points_.InIndexOrder(&vibration.times, &vibration.amplitudes)) {
      return SetFault(kErrPointMissing, &element);
    }
    const uint32_t invalid =
        engine::ValidateVibration(vibration.zones, static_cast<uint32_t>(vibration.times.size()),
                                  vibration.times.data(), vibration.amplitudes.data());
    if (invalid != 0) return SetFault(invalid, &element);
    result_.effect.vibrations.push_back(std::move(vibration));
    return true;
  }

  // Reads one child element of a vibration; false after a fault.
  bool ReadPoint(const TiXmlElement& point) {
    const char* name = point.Value();
    if (!HasPrefix(name, kPointPrefix, sizeof kPointPrefix - 1)) {
      return SetFault(kErrUnknownPointElement, &point);
    }
    int32_t index = 0;
    if (ReadDecimal(name + sizeof kPointPrefix - 1, &index) != FieldRead::kRead || index < 0) {
      return SetFault(kErrPointAttributeUnrecognized, &point);
    }
    if (!points_.Claim(index)) return SetFault(kErrPointAttributeNotUnique, &point);
    const char* amplitudeText = point.Attribute("amplitude");
    const char* timeText = point.Attribute("time");
    if (amplitudeText == nullptr || timeText == nullptr) {
      return SetFault(kErrAmplitudeOrTimeMissing, &point);
    }
    int32_t amplitude = 0;
    const bool amplitudeOk = ReadDecimal(amplitudeText, &amplitude) == FieldRead::kRead &&
                             amplitude >= 0 && amplitude <= 255;
    uint32_t time = INFINITE;
    bool timeOk = true;
    if (std::strncmp(timeText, kInfiniteKeyword, sizeof kInfiniteKeyword - 1) != 0) {
      int32_t ms = 0;
      timeOk = ReadDecimal(timeText, &ms) == FieldRead::kRead && ms >= -1;
      time = ms == -1 ? INFINITE : static_cast<uint32_t>(ms);
    }
    if (!amplitudeOk || !timeOk) return SetFault(kErrAmplitudeOrTimeUnrecognized, &point);
    points_.Keep(index, static_cast<uint8_t>(amplitude), time);
    return true;
  }

  const VibrationIdSource& drawVibrationId_;
  EffectReadResult result_;
  PointTable points_;
};

}  // namespace

EffectReadResult ReadEffectDocument(const TiXmlDocument& doc, uint32_t effectId,
                                    const VibrationIdSource& drawVibrationId) {
  return Reader(effectId, drawVibrationId).Read(doc);
}

}  // namespace tremmox::effectfile
