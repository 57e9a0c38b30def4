#include "tools/tmxplay/tremmox_object.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "effectfile/utf16_path.h"
#include "platform/registry/registry_store.h"
#include "tremmox/activation.h"

namespace tremmox::tmxplay {
namespace {

namespace fs = std::filesystem;

// This program's folder; the build and an installation keep the library in
// ../lib beside it and tmregsvr beside it.
fs::path ProgramDir() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

std::string HexResult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

std::unique_ptr<TremmoxObject> TremmoxObject::Create(std::string* error) {
  void* object = nullptr;
  const HRESULT hr =
      CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER, IID_ITremmox, &object);
  if (SUCCEEDED(hr) && object != nullptr) {
    return std::unique_ptr<TremmoxObject>(new TremmoxObject(static_cast<ITremmox*>(object)));
  }
  if (hr == REGDB_E_CLASSNOTREG) {
    const fs::path dir = ProgramDir();
    fs::path library = dir / ".." / "lib" / "libtmApi.so";
    std::error_code ignored;
    library = fs::exists(library, ignored) ? fs::canonical(library, ignored) : "libtmApi.so";
    const fs::path tmregsvr = dir / "tmregsvr";
    *error = "the Tremmox library (tmApi) is not registered in the registry store " +
             platform::RegistryStore::DefaultRoot().string() +
             ", or its registered library cannot be loaded.\nRegister it with:\n  " +
             (fs::exists(tmregsvr, ignored) ? tmregsvr.string() : std::string("tmregsvr")) +
             " " + library.string() +
             "\n(set TREMMOX_REGISTRY_DIR, or pass --root to tmregsvr, to use another store)";
  } else {
    *error = "the Tremmox library could not create its object (result " + HexResult(hr) +
             "); check that libtmApi.so is intact and registered with tmregsvr";
  }
  return nullptr;
}

TremmoxObject::~TremmoxObject() { object_->Release(); }

std::string TremmoxObject::ErrorText(uint32_t code) const {
  char16_t text[kErrorTextUnits] = {};
  if (FAILED(object_->tmGetErrorDescriptionByCode(code, 1033, text))) return {};
  char utf8[4 * kErrorTextUnits];  // at most 3 bytes per unit, and a terminator
  return effectfile::Utf16PathToUtf8(text, utf8, sizeof utf8) ? std::string(utf8) : std::string();
}

std::optional<std::u16string> Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  while (*p != 0) {
    uint32_t c = *p;
    int more = 0;
    if (c < 0x80) {
      more = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      c &= 0x1F;
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      c &= 0x0F;
      more = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      c &= 0x07;
      more = 3;
    } else {
      return std::nullopt;
    }
    ++p;
    for (int i = 0; i < more; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (*p & 0x3F);
    }
    const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < smallest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace tremmox::tmxplay
