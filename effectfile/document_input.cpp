#include "effectfile/document_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Parses `text`, which is followed by kPadding zero bytes.
uint32_t ParsePadded(TiXmlDocument* doc, const std::string& text) {
  const char* begin = text.c_str();
  const size_t length = text.size() - kPadding;
  // Nesting cannot exceed the number of '<'; most documents end the check here.
  if (static_cast<size_t>(std::count(begin, begin + length, '<')) > kMaxNesting &&
      DeepestNesting(begin, kMaxNesting) > kMaxNesting) {
    return kErrXmlGeneral;
  }
  doc->Parse(begin, nullptr, TIXML_ENCODING_UNKNOWN);
  return doc->Error() ? static_cast<uint32_t>(doc->ErrorId()) : kErrNone;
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

uint32_t ParseDocumentText(TiXmlDocument* doc, const char* xml) {
  const size_t length = std::strlen(xml);
  std::string text;
  text.reserve(length + kPadding);
  text.assign(xml, length);
  text.append(kPadding, '\0');
  return ParsePadded(doc, text);
}

uint32_t LoadDocumentFile(TiXmlDocument* doc, const char* path) {
  std::string text;
  if (!ReadRegularFile(path, &text)) return kErrXmlOpeningFile;
  if (text.empty()) return kErrXmlDocumentEmpty;
  NormaliseLineEnds(&text);  // std::string keeps a terminator after the data
  text.append(kPadding, '\0');
  doc->SetValue(path);
  return ParsePadded(doc, text);
}

}  // namespace tremmox::effectfile
