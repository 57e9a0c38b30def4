#include "effectfile/document_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <tinyxml.h>

#include "effectfile/nesting_guard.h"
#include "tremmox/itremmox.h"

namespace tremmox::effectfile {
namespace {

// Zero bytes after the terminator of every text handed to the parser. The
// parser steps at most a few bytes past the terminator (a 4-byte character
// step, then an end marker of up to 3 bytes); 16 leaves room.
constexpr size_t kPadding = 16;

// True when `text` has more than `limit` '<' (nesting cannot exceed their
// number, so below that no scan is needed).
bool MoreAnglesThan(const char* text, size_t length, size_t limit) {
  size_t seen = 0;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '<', length - (p - text)))) != nullptr; ++p) {
    if (++seen > limit) return true;
  }
  return false;
}

// Parses the `length` bytes at `text`, which are followed by a terminator
// and, where the parser could step past it, by zero bytes.
uint32_t Parse(TiXmlDocument* doc, const char* text, size_t length, Positions positions) {
  if (MoreAnglesThan(text, length, kMaxNesting) && DeepestNesting(text, kMaxNesting) > kMaxNesting) {
    return kErrXmlGeneral;
  }
  // Tab size 0 turns the parser's row and column tracking off, about a
  // quarter of its time.
  if (positions == Positions::kSkip) doc->SetTabSize(0);
  doc->Parse(text, nullptr, TIXML_ENCODING_UNKNOWN);
  return doc->Error() ? static_cast<uint32_t>(doc->ErrorId()) : kErrNone;
}

// The parser steps over a UTF-8 sequence whole, from its lead byte (0xC2 to
// 0xF4, up to 4 bytes). Only a lead byte among the last three can carry it
// past the terminator; without one the text can be parsed where it is.
bool LeadByteNearEnd(const char* text, size_t length) {
  for (size_t i = length > 3 ? length - 3 : 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0xC2) return true;
  }
  return false;
}

// Reads the whole regular file at `path` into `out`. False when it cannot be
// opened, is not a regular file, or a read fails.
bool ReadRegularFile(const char* path, std::string* out) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out->clear();
    out->reserve(static_cast<size_t>(st.st_size) + kPadding);
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got > 0) {
        out->append(chunk, static_cast<size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

// CR LF and lone CR become LF; the text ends at its first zero byte.
void NormaliseLineEnds(std::string* text) {
  char* const begin = text->data();
  const char* p = begin;
  char* q = begin;
  while (*p != '\0') {
    if (*p == '\r') {
      *q++ = '\n';
      ++p;
      if (*p == '\n') ++p;
    } else {
      *q++ = *p++;
    }
  }
  text->resize(static_cast<size_t>(q - begin));
}

}  // namespace

uint32_t ParseDocumentText(TiXmlDocument* doc, const char* xml, Positions positions) {
  const size_t length = std::strlen(xml);
  if (!LeadByteNearEnd(xml, length)) return Parse(doc, xml, length, positions);
  std::string text;
  text.reserve(length + kPadding);
  text.assign(xml, length);
  text.append(kPadding, '\0');
  return Parse(doc, text.c_str(), length, positions);
}

uint32_t LoadDocumentFile(TiXmlDocument* doc, const char* path, Positions positions) {
  std::string text;
  if (!ReadRegularFile(path, &text)) return kErrXmlOpeningFile;
  if (text.empty()) return kErrXmlDocumentEmpty;
  NormaliseLineEnds(&text);  // std::string keeps a terminator after the data
  const size_t length = text.size();
  text.append(kPadding, '\0');
  doc->SetValue(path);
  return Parse(doc, text.c_str(), length, positions);
}

}  // namespace tremmox::effectfile
