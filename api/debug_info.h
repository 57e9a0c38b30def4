// CDebugInfo: the optional diagnostic log of the library, one per process.
//
// Off by default. Switched on by the value "DebugInfo" of the key
// HKEY_LOCAL_MACHINE "Software\Korvane\tmApi" in the registry store, while
// that key's last-write time is at most ten days old: "MessageBox" (any case)
// shows each message in a modal notice captioned "Tremmox API"; any other
// non-empty text names the log file, which gets one line per message. The
// settings are read once, when the log is first used; no failure is ever
// reported, and no interface result depends on the log.
#ifndef TREMMOX_API_DEBUG_INFO_H
#define TREMMOX_API_DEBUG_INFO_H

#include <cstdint>
#include <string>

namespace tremmox::platform {
class RegistryStore;
}

namespace tremmox::api {

enum DebugMode : int32_t { DebugOff = 0, DebugMessageBox = 1, DebugFile = 2 };

// 10 days in 100-ns units: the oldest last-write time that still counts.
constexpr uint64_t kDebugInfoMaxAge = 8640000000000ull;
// Size of the value's buffer, terminating zero included.
constexpr size_t kDebugInfoPathBytes = 512;

class CDebugInfo {
 public:
  CDebugInfo() = default;

  // Reads the settings from `store` as of the time `now` (100-ns units since
  // 1601, UTC). Called once per object.
  void Init(const platform::RegistryStore& store, uint64_t now);

  // Writes the message as the mode says; does nothing while the log is off.
  // Takes no lock: lines of threads that write at once may mix.
  void Trace(const char* message) const;

  // Appends "<date time>  <pid>  <tid> <message>\n" to the log file; a file
  // that cannot be opened drops the line.
  void AppendLine(const char* message) const;

  DebugMode mode() const { return mode_; }
  const std::string& path() const { return path_; }

 private:
  DebugMode mode_ = DebugOff;
  std::string path_;
};

// The process's log, created and initialised from the environment's registry
// store on first use; concurrent first callers wait for one initialisation.
const CDebugInfo& GetDebugInfo();

// Formats the line prefix: "YYYY-MM-DD hh:mm:ss.mmm  %8X  %8X ".
std::string FormatLogPrefix(int year, int month, int day, int hour, int minute, int second,
                            int millisecond, uint32_t processId, uint32_t threadId);

}  // namespace tremmox::api

#endif  // TREMMOX_API_DEBUG_INFO_H
