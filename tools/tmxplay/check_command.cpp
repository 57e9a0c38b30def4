#include "tools/tmxplay/check_command.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/path_argument.h"
#include "tools/tmxplay/effect_file.h"
#include "tools/tmxplay/error_report.h"
#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/tremmox_object.h"
#include "tremmox/utf16.h"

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
  bool unregistered = false;
  const std::unique_ptr<TremmoxObject> object = TremmoxObject::Create(&error, &unregistered);
  if (object == nullptr && !unregistered) {
    std::cerr << "tmxplay check: " << error << std::endl;
    return kExitFailed;
  }
  if (object == nullptr) {
    std::cerr << "tmxplay check: the library is not registered; checking with the loader "
                 "built into tmxplay"
              << std::endl;
  }
  int status = kExitOk;
  for (const std::string& file : files) {
    std::u16string path;
    if (!Utf8ToUtf16(file, &path)) {
      std::cout << file << ": the file name is not valid UTF-8\n  rename the file" << std::endl;
      status = kExitFailed;
      continue;
    }
    // A file that cannot be opened fails with the system's reason.
    if (const std::string problem = tools::ReadProblem(file); !problem.empty()) {
      std::cout << problem << std::endl;
      status = kExitFailed;
      continue;
    }
    // Without the library the built-in reading decides. The library reports
    // no position; after it refused the file, the same reading finds it when
    // it agrees with the library on the fault.
    std::optional<EffectFile> local;
    if (object == nullptr) local = ReadEffectFile(file);
    const uint32_t code = object != nullptr ? LoadThroughLibrary(*object, path) : local->code;
    if (code == 0) {
      std::cout << file << ": OK" << std::endl;
      continue;
    }
    status = kExitFailed;
    if (!local) local = ReadEffectFile(file);
    const bool located = local->code == code && local->row > 0;
    std::cout << LoadErrorReport(file, located ? local->row : 0, located ? local->column : 0, code,
                                 ErrorText(code))
              << std::endl;
  }
  return status;
}

}  // namespace tremmox::tmxplay
