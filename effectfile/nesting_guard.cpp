#include "effectfile/nesting_guard.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tremmox::effectfile {
namespace {

// Every helper returns the position after what it read, or null where the
// parser stops (an error, or the end of the text): a stop anywhere ends the
// whole parse, so the scan ends there too.

// The parser's character classes, taken from <cctype> once per scan (so in
// the locale the parser runs in) instead of a call per character.
struct CharClasses {
  bool space[256];  // isspace, or '\n' / '\r'
  bool alpha[256];  // a name may start with it: letters; bytes from 127 up
  bool alnum[256];  // letters, digits; bytes from 127 up
  CharClasses() {
    for (int c = 0; c < 256; ++c) {
      space[c] = std::isspace(c) != 0 || c == '\n' || c == '\r';
      alpha[c] = c < 127 ? std::isalpha(c) != 0 : true;
      alnum[c] = c < 127 ? std::isalnum(c) != 0 : true;
    }
  }
};

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of the UTF-8 sequence that a lead byte announces, as the parser's
// table has it: invalid lead bytes count as one byte.
int Utf8Length(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

bool StartsWith(const char* p, const char* tag) {
  for (; *tag != '\0'; ++p, ++tag) {
    if (*p != *tag) return false;  // also stops at the terminator
  }
  return true;
}
bool StartsWithNoCase(const char* p, const char* tag) {
  for (; *tag != '\0'; ++p, ++tag) {
    if (*p == '\0' || std::tolower(*p) != std::tolower(*tag)) return false;
  }
  return true;
}

class Scanner {
 public:
  Scanner(const char* text, size_t limit) : text_(text), limit_(limit) {}

  bool IsSpace(char c) const { return classes_.space[static_cast<unsigned char>(c)]; }
  bool IsAlpha(unsigned char c) const { return classes_.alpha[c]; }
  bool IsAlphaNum(unsigned char c) const { return classes_.alnum[c]; }

  size_t Run() {
    const char* p = text_;
    if (*p == '\0') return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) encoding_ = Encoding::kUtf8;
    p = SkipSpace(p);
    while (p != nullptr && *p == '<') {
      p = Node(p, /*topLevel=*/true);
      if (p != nullptr) p = SkipSpace(p);
    }
    return deepest_;
  }

 private:
  enum class Encoding { kUnknown, kUtf8, kLegacy };
  enum class Kind { kDeclaration, kComment, kCdata, kUnknown, kElement };

  const char* SkipSpace(const char* p) const {
    if (encoding_ == Encoding::kUtf8) {
      for (;;) {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        // Byte order marks and two non-characters count as white space.
        if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && u[2] == 0xBE) ||
                             (u[1] == 0xBF && u[2] == 0xBF))) {
          p += 3;
        } else if (*p != '\0' && IsSpace(*p)) {
          ++p;
        } else {
          return p;
        }
      }
    }
    while (*p != '\0' && IsSpace(*p)) ++p;
    return p;
  }

  // In the parser's order: "<?xml" (any case), "<!--", "<![CDATA[", "<!",
  // then a name start; the second character decides most of it at once.
  Kind Identify(const char* p) const {
    const auto next = static_cast<unsigned char>(p[1]);
    if (next == '?') return StartsWithNoCase(p, "<?xml") ? Kind::kDeclaration : Kind::kUnknown;
    if (next == '!') {
      if (StartsWith(p, "<!--")) return Kind::kComment;
      if (StartsWith(p, "<![CDATA[")) return Kind::kCdata;
      return Kind::kUnknown;
    }
    if (IsAlpha(next) || next == '_') return Kind::kElement;
    return Kind::kUnknown;
  }

  const char* ReadName(const char* p) const {
    const auto first = static_cast<unsigned char>(*p);
    if (first == 0 || !(IsAlpha(first) || first == '_')) return nullptr;
    for (;;) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == 0 || !(IsAlphaNum(c) || c == '_' || c == '-' || c == '.' || c == ':')) return p;
      ++p;
    }
  }

  // An entity reference at p ('&'); appends its character to `out`.
  static const char* Entity(const char* p, std::string* out) {
    if (p[1] == '#' && p[2] != '\0') {
      const bool hex = p[2] == 'x';
      if (hex && p[3] == '\0') return nullptr;
      const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
      if (semicolon == nullptr) return nullptr;
      unsigned long code = 0;
      unsigned weight = 1;
      for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
        if (hex ? !IsHexDigit(*q) : !(*q >= '0' && *q <= '9')) return nullptr;
        const unsigned digit = *q <= '9' ? *q - '0' : (*q | 0x20) - 'a' + 10;
        code += weight * digit;
        weight *= hex ? 16 : 10;
      }
      if (out != nullptr) out->push_back(static_cast<char>(code));
      return semicolon + 1;
    }
    static constexpr struct {
      const char* text;
      char value;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& named : kNamed) {
      if (StartsWith(p, named.text)) {
        if (out != nullptr) out->push_back(named.value);
        return p + std::strlen(named.text);
      }
    }
    if (out != nullptr) out->push_back('&');
    return p + 1;
  }

  // One character of text or of an attribute value. The decoded text is only
  // wanted for a declaration's encoding, which is read while the encoding is
  // still unknown, so multi-byte characters need no decoding.
  const char* Char(const char* p, std::string* out) const {
    const int length = encoding_ == Encoding::kUtf8 ? Utf8Length(*p) : 1;
    if (length == 1) {
      if (*p == '&') return Entity(p, out);
      if (out != nullptr) out->push_back(*p);
      return p + 1;
    }
    // The parser steps over the whole sequence even when the text ends inside
    // it; past the terminator it stops.
    for (int i = 1; i < length; ++i) {
      if (p[i] == '\0') return nullptr;
    }
    return p + length;
  }

  // An attribute at p; its name goes to lastName_, its value, decoded, to
  // `value` when asked for.
  const char* Attribute(const char* p, std::string* value) {
    p = SkipSpace(p);
    if (*p == '\0') return nullptr;
    const char* nameEnd = ReadName(p);
    if (nameEnd == nullptr || *nameEnd == '\0') return nullptr;
    lastName_ = std::string_view(p, static_cast<size_t>(nameEnd - p));
    p = SkipSpace(nameEnd);
    if (*p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (*p == '\0') return nullptr;
    if (*p == '\'' || *p == '"') {
      const char quote = *p++;
      while (*p != '\0' && *p != quote) {
        // Plain one-byte characters need no decoding when nobody wants them.
        if (value == nullptr && *p != '&' &&
            (encoding_ != Encoding::kUtf8 || static_cast<unsigned char>(*p) < 0xC2)) {
          ++p;
          continue;
        }
        p = Char(p, value);
        if (p == nullptr) return nullptr;
      }
      return *p == quote ? p + 1 : nullptr;
    }
    // An unquoted value runs to white space, '/' or '>'; a quote inside it is
    // an error.
    while (*p != '\0' && !IsSpace(*p) && *p != '/' && *p != '>') {
      if (*p == '\'' || *p == '"') return nullptr;
      if (value != nullptr) value->push_back(*p);
      ++p;
    }
    return p;
  }

  // A declaration at p ("<?xml", any case). At the top level, while the
  // encoding is unknown, its "encoding" attribute settles it.
  const char* Declaration(const char* p, bool topLevel) {
    std::string encoding;
    std::string* wanted = topLevel && encoding_ == Encoding::kUnknown ? &encoding : nullptr;
    const char* end = nullptr;
    p += 5;
    while (*p != '\0') {
      if (*p == '>') {
        end = p + 1;
        break;
      }
      p = SkipSpace(p);
      if (*p == '\0') break;
      if (StartsWithNoCase(p, "version") || StartsWithNoCase(p, "standalone")) {
        p = Attribute(p, nullptr);
      } else if (StartsWithNoCase(p, "encoding")) {
        if (wanted != nullptr) wanted->clear();
        p = Attribute(p, wanted);
      } else {
        while (*p != '\0' && *p != '>' && !IsSpace(*p)) ++p;
      }
      if (p == nullptr) break;
    }
    if (wanted != nullptr) {
      const char* name = encoding.c_str();  // up to a decoded zero, as the parser reads it
      encoding_ = *name == '\0' || StartsWithNoCase(name, "UTF-8") || StartsWithNoCase(name, "UTF8")
                      ? Encoding::kUtf8
                      : Encoding::kLegacy;
    }
    return end;
  }

  // Text inside an element, up to the next '<'.
  const char* Text(const char* p) const {
    while (*p != '\0' && *p != '<') {
      if (*p != '&' && (encoding_ != Encoding::kUtf8 || static_cast<unsigned char>(*p) < 0xC2)) {
        ++p;
        continue;
      }
      p = Char(p, nullptr);
      if (p == nullptr) return nullptr;
    }
    return *p == '<' ? p : nullptr;
  }

  // A node at p ('<') other than an end tag.
  const char* Node(const char* p, bool topLevel) {
    switch (Identify(p)) {
      case Kind::kDeclaration:
        return Declaration(p, topLevel);
      case Kind::kComment: {
        const char* end = std::strstr(p + 4, "-->");
        return end == nullptr ? nullptr : end + 3;
      }
      case Kind::kCdata: {
        const char* end = std::strstr(p + 9, "]]>");
        return end == nullptr ? nullptr : end + 3;
      }
      case Kind::kUnknown: {
        const char* end = std::strchr(p + 1, '>');
        return end == nullptr ? nullptr : end + 1;
      }
      case Kind::kElement:
        return Element(p);
    }
    return nullptr;
  }

  // Start tag at p; returns the position after it, or null. Counts the level.
  // Sets *open when the element has content (it was not "<name/>").
  const char* StartTag(const char* p, bool* open) {
    if (++depth_ > deepest_) deepest_ = depth_;
    if (deepest_ > limit_) return nullptr;
    p = SkipSpace(p + 1);
    const char* nameEnd = ReadName(p);
    if (nameEnd == nullptr || *nameEnd == '\0') return nullptr;
    const std::string_view name(p, static_cast<size_t>(nameEnd - p));
    p = nameEnd;
    attributes_.clear();
    for (;;) {
      p = SkipSpace(p);
      if (*p == '\0') return nullptr;
      if (*p == '/') {
        if (p[1] != '>') return nullptr;
        --depth_;
        *open = false;
        return p + 2;
      }
      if (*p == '>') {
        open_.push_back(name);
        *open = true;
        return p + 1;
      }
      p = Attribute(p, nullptr);
      if (p == nullptr || *p == '\0') return nullptr;
      // A repeated attribute name ends the parse (without an error number).
      for (const std::string_view seen : attributes_) {
        if (seen == lastName_) return nullptr;
      }
      attributes_.push_back(lastName_);
    }
  }

  // An element at p and everything inside it, without recursion: open_
  // holds the names of the elements whose end tags are still due.
  const char* Element(const char* p) {
    open_.clear();
    bool open = false;
    p = StartTag(p, &open);
    while (p != nullptr && !open_.empty()) {
      p = SkipSpace(p);
      if (*p == '\0') return nullptr;
      if (*p != '<') {
        p = Text(p);
      } else if (p[1] == '/') {
        // "</name", white space, ">" ends the element; anything else stops.
        const std::string_view name = open_.back();
        if (std::strncmp(p + 2, name.data(), name.size()) != 0) return nullptr;
        p = SkipSpace(p + 2 + name.size());
        if (*p != '>') return nullptr;
        ++p;
        open_.pop_back();
        --depth_;
      } else if (Identify(p) == Kind::kElement) {
        p = StartTag(p, &open);
      } else {
        p = Node(p, /*topLevel=*/false);
      }
    }
    return p;
  }

  const char* const text_;
  const size_t limit_;
  const CharClasses classes_;
  Encoding encoding_ = Encoding::kUnknown;
  size_t depth_ = 0;
  size_t deepest_ = 0;
  std::vector<std::string_view> open_;
  std::vector<std::string_view> attributes_;
  std::string_view lastName_;  // of the attribute read last
};

}  // namespace

size_t DeepestNesting(const char* text, size_t limit) {
  return Scanner(text, limit).Run();
}

}  // namespace tremmox::effectfile
