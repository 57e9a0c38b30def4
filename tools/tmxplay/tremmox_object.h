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
  // Creates the object. On failure returns null, sets *unregistered when
  // the cause is that the library is not registered, and puts into *error a
  // message that says what to do (for an unregistered library: the tmregsvr
  // command that registers it).
  static std::unique_ptr<TremmoxObject> Create(std::string* error, bool* unregistered = nullptr);
  ~TremmoxObject();
  TremmoxObject(const TremmoxObject&) = delete;
  TremmoxObject& operator=(const TremmoxObject&) = delete;

  ITremmox* operator->() const { return object_; }

 private:
  explicit TremmoxObject(ITremmox* object) : object_(object) {}
  ITremmox* object_;  // one reference, released by the destructor
};

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_TREMMOX_OBJECT_H
