#include "tools/tmxplay/check_command.h"

#include <cstdint>
#include <iostream>

#include "tools/tmxplay/effect_file.h"
#include "tools/tmxplay/error_report.h"
#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/tremmox_object.h"

namespace tremmox::tmxplay {
namespace {

// Loads one file into a fresh effect; the code of the load (0 loaded).
uint32_t LoadThroughLibrary(const TremmoxObject& object, const std::u16string& path) {
  uint32_t effect = 0;
  if (FAILED(object->tmCreateEffect(&effect))) return kErrEffectNotFound;
  uint32_t code = 0;
  object->tmLoadEffectFromFile(effect, path.c_str(), &code);
  object->tmDeleteEffect(effect);
  return code;
}

}  // namespace

int RunCheck(const std::vector<std::string>& files) {
  std::string error;
  const auto object = TremmoxObject::Create(&error);
  if (object == nullptr) {
    std::cerr << "tmxplay check: " << error << std::endl;
    return kExitNoLibrary;
  }
  int status = kExitOk;
  for (const std::string& file : files) {
    const auto path = Utf8ToUtf16(file);
    if (!path) {
      std::cout << file << ": the file name is not valid UTF-8\n  rename the file" << std::endl;
      status = kExitFailed;
      continue;
    }
    const uint32_t code = LoadThroughLibrary(*object, *path);
    if (code == 0) {
      std::cout << file << ": OK" << std::endl;
      continue;
    }
    status = kExitFailed;
    // The library reports no position; reading the file again here finds it
    // when this reading agrees on the fault.
    const EffectFile local = ReadEffectFile(file);
    const bool located = local.code == code && local.row > 0;
    std::cout << LoadErrorReport(file, located ? local.row : 0, located ? local.column : 0, code,
                                 object->ErrorText(code))
              << std::endl;
  }
  return status;
}

}  // namespace tremmox::tmxplay
