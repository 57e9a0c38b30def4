/*
 * Keeps the panel's one row of seat parameters and lets callers reach each field by its text name.
 * One name table (VisitField) maps each name to its slot in ParamValues, and the static getter,
 * setter and the record's checked setter all go through it. Fields() adds the limits each name may
 * take. SetField checks the name, the writable flag and the range before it writes. Commit
 * replaces the whole row.
 */
#include "controlpanel/core/param_record.h"

namespace tremmox::panel {
namespace {


// Finds the slot for `name`, calls `f` on it and returns true. An unknown name returns false
// without calling `f`. The comma operator drops what `f` returns, so `f` may return void.
template <typename F>
bool VisitField(ParamValues& v, QStringView name, F&& f) {
  if (name == u"CRC") return f(v.CRC), true;
  if (name == u"Status") return f(v.Status), true;
  // Builds "Status_0" to "Status_7" and checks them one by one. Any of these names therefore costs
  // up to eight string builds.
  for (int n = 0; n < 8; ++n)
    if (name == QStringLiteral("Status_%1").arg(n)) return f(v.Status_[n]), true;
  if (name == u"ATT") return f(v.ATT), true;
  if (name == u"ATT_FFB") return f(v.ATT_FFB), true;
  if (name == u"Threshold") return f(v.Threshold), true;
  if (name == u"Shelf") return f(v.Shelf), true;
  // Here the text number is n + 1, so "M1" reaches M[0] and "M8" reaches M[7].
  for (int n = 0; n < 8; ++n)
    if (name == QStringLiteral("M%1").arg(n + 1)) return f(v.M[n]), true;
  if (name == u"Mode") return f(v.Mode), true;
  if (name == u"MassageN") return f(v.MassageN), true;
  if (name == u"MassageCount") return f(v.MassageCount), true;
  if (name == u"Delay1") return f(v.Delay1), true;
  if (name == u"Delay2") return f(v.Delay2), true;
  if (name == u"MassageTime") return f(v.MassageTime), true;
  if (name == u"StressTestTime") return f(v.StressTestTime), true;
  return false;
}

}  // namespace

ParamRecord::ParamRecord(QObject* parent) : QObject(parent) {}

const QList<FieldInfo>& ParamRecord::Fields() {
  // Built once, on the first call, as a function-local static. FindField hands out pointers into
  // this list, and they stay valid for the whole program.
  static const QList<FieldInfo> fields = [] {
    QList<FieldInfo> f;
    f.append({QStringLiteral("CRC"), 0, 0xFFFF, false, false});
    f.append({QStringLiteral("Status"), 0, 0xFF, false, false});
    for (int n = 0; n < 8; ++n) f.append({QStringLiteral("Status_%1").arg(n), 0, 1, true, true});
    // The seat keeps one byte for each of these; the two times are words.
    for (const char* name : {"ATT", "ATT_FFB", "Threshold", "Shelf"})
      f.append({QString::fromLatin1(name), 0, 0xFF, true, false});
    for (int n = 1; n <= 8; ++n) f.append({QStringLiteral("M%1").arg(n), 0, 0xFF, true, false});
    for (const char* name : {"Mode", "MassageN", "MassageCount", "Delay1", "Delay2"})
      f.append({QString::fromLatin1(name), 0, 0xFF, true, false});
    for (const char* name : {"MassageTime", "StressTestTime"})
      f.append({QString::fromLatin1(name), 0, 0xFFFF, true, false});
    return f;
  }();
  return fields;
}

const FieldInfo* ParamRecord::FindField(QStringView name) {
  for (const FieldInfo& f : Fields())
    if (f.name == name) return &f;
  return nullptr;
}

std::optional<int> ParamRecord::ValueOf(const ParamValues& values, QStringView name) {
  std::optional<int> out;
  // VisitField needs a mutable row, so the const input is read through a copy. A bool slot comes
  // out as 0 or 1.
  ParamValues copy = values;
  VisitField(copy, name, [&](auto& slot) { out = static_cast<int>(slot); });
  return out;
}

bool ParamRecord::SetValueOf(ParamValues& values, QStringView name, int value) {
  return VisitField(values, name, [&](auto& slot) {
    // Nothing clamps the value: storing 70000 into a uint16_t field keeps 4464, and any nonzero
    // value makes a Status_n true.
    slot = static_cast<std::remove_reference_t<decltype(slot)>>(value);
  });
}

std::optional<int> ParamRecord::Field(QStringView name) const {
  if (empty_) return std::nullopt;
  return ValueOf(values_, name);
}

bool ParamRecord::SetField(QStringView name, int value) {
  const FieldInfo* info = FindField(name);
  // Every check runs before anything is written, so a rejected call leaves the row as it was. For
  // example, Status_1 = 2 fails against the field's max of 1.
  if (empty_ || info == nullptr || !info->writable || value < info->min || value > info->max)
    return false;
  bool differs = false;
  VisitField(values_, name, [&](auto& slot) {
    using T = std::remove_reference_t<decltype(slot)>;
    const T next = static_cast<T>(value);
    differs = slot != next;
    slot = next;
  });
  // An accepted value equal to the stored one still returns true but emits nothing.
  if (differs) emit changed();
  return true;
}

void ParamRecord::Commit(const ParamValues& values) {
  empty_ = false;
  values_ = values;
  // Emits even when the new row equals the old one, so bound controls refresh after every read.
  emit changed();
}

}  // namespace tremmox::panel
