// Effect text and effect files into a parsed TinyXML document.
//
// TinyXML 2.6 is used as it is, with two guards around it:
//  - in UTF-8 mode it steps over a whole multi-byte character even when the
//    text ends inside it, and then reads on past the terminator, parsing
//    whatever memory follows as part of the document; so a text that ends
//    within reach of such a step is parsed from a private copy followed by
//    zero bytes, never from the caller's buffer;
//  - it parses and frees elements recursively, so a document nested deeper
//    than kMaxNesting is refused before parsing, with code 1 ("Error loading
//    effect XML file"), instead of overflowing the stack.
// Codes are the parser's error numbers (1 to 14), passed on unchanged.
// Memory exhaustion surfaces as std::bad_alloc (from the copy or from TinyXML).
#ifndef TREMMOX_EFFECTFILE_DOCUMENT_INPUT_H
#define TREMMOX_EFFECTFILE_DOCUMENT_INPUT_H

#include <cstdint>

class TiXmlDocument;

namespace tremmox::effectfile {

// Whether the parser tracks the row and column of every node and error. The
// loader reports no positions and skips them: tracking costs about a quarter
// of the parse time. Tools that show where a fault is keep them.
enum class Positions { kTrack, kSkip };

// Parses the zero-terminated `xml` into `doc` (unknown encoding, no previous
// position). Returns 0, or the parser's error number; `doc` then holds the
// parser's error and, with Positions::kTrack, its row and column (when the
// parser knows them). A document refused for its nesting leaves `doc` empty.
uint32_t ParseDocumentText(TiXmlDocument* doc, const char* xml,
                           Positions positions = Positions::kTrack);

// Reads the file at the UTF-8 `path` whole and parses it into `doc` as
// TinyXML's LoadFile does: line ends normalised (CR LF and lone CR become LF)
// and the text taken up to its first zero byte. Returns 0; 2 when the file
// cannot be opened or read or is not a regular file (a directory, a FIFO or a
// device would otherwise block or make the parser allocate without bound);
// 12 when it is empty; or the parser's error number as ParseDocumentText.
// Does not block beyond the file reads.
uint32_t LoadDocumentFile(TiXmlDocument* doc, const char* path,
                          Positions positions = Positions::kTrack);

}  // namespace tremmox::effectfile

#endif  // TREMMOX_EFFECTFILE_DOCUMENT_INPUT_H
