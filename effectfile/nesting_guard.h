// A guard against documents nested so deeply that parsing them would exhaust
// the stack. TinyXML parses and frees elements recursively, about 270 bytes
// of stack per level; some 30000 levels overflow a default 8 MB stack, and a
// host's worker thread may have far less. A few kilobytes of "<a><a><a>..."
// would crash the host program.
//
// DeepestNesting follows TinyXML 2.6's own reading rules (names, attributes
// with their quotes and entities, comments, CDATA, declarations with their
// encoding, the UTF-8 byte steps) without building anything, and reports how
// deep the parser's element recursion would go on the same text, up to the
// point where the parser would stop at an error.
#ifndef TREMMOX_EFFECTFILE_NESTING_GUARD_H
#define TREMMOX_EFFECTFILE_NESTING_GUARD_H

#include <cstddef>

namespace tremmox::effectfile {

// The deepest element nesting an effect document may have. An effect needs
// three levels (root, vibration, point); the rest is room for whatever a
// "sound" element holds.
inline constexpr size_t kMaxNesting = 256;

// The deepest element nesting TinyXML reaches when it parses the zero-
// terminated `text` with unknown encoding (the document counts as level 0, the
// root element as 1). Stops as soon as the nesting exceeds `limit` and then
// returns limit + 1.
//
// Reads nothing past the terminator. Pure; thread-safe as long as nobody
// changes the C locale meanwhile (white space and letters are classified
// with the same <cctype> calls as the parser's).
size_t DeepestNesting(const char* text, size_t limit);

}  // namespace tremmox::effectfile

#endif  // TREMMOX_EFFECTFILE_NESTING_GUARD_H
