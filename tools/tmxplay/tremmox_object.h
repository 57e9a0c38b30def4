// The library object tmxplay talks to: an ITremmox made through the
// activation call, released when the holder goes.
#ifndef TREMMOX_TOOLS_TMXPLAY_TREMMOX_OBJECT_H
#define TREMMOX_TOOLS_TMXPLAY_TREMMOX_OBJECT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tremmox/itremmox.h"

namespace tremmox::tmxplay {

class TremmoxObject {
 public:
  // Creates the object. On failure returns null and puts into *error a
  // message that says what to do (for an unregistered library: the tmregsvr
  // command that registers it).
  static std::unique_ptr<TremmoxObject> Create(std::string* error);
  ~TremmoxObject();
  TremmoxObject(const TremmoxObject&) = delete;
  TremmoxObject& operator=(const TremmoxObject&) = delete;

  ITremmox* operator->() const { return object_; }

  // The English text of an engine error code, as UTF-8.
  std::string ErrorText(uint32_t code) const;

 private:
  explicit TremmoxObject(ITremmox* object) : object_(object) {}
  ITremmox* object_;  // one reference, released by the destructor
};

// A UTF-8 path as the UTF-16 the library takes; nothing when it is not valid
// UTF-8.
std::optional<std::u16string> Utf8ToUtf16(const std::string& text);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_TREMMOX_OBJECT_H
