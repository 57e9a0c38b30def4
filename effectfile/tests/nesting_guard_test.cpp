/*
 * Checks DeepestNesting against the depth of the tree TinyXML itself builds, on inputs where end
 * or start tags hide inside comments, CDATA, quoted values, declarations, entities or multi-byte
 * steps. It also checks that the scan stops just past its limit. Each case is given both to the
 * parser and to the scan, and the two must report the same depth.
 */
#include "effectfile/nesting_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <tinyxml.h>

namespace tremmox::effectfile {
namespace {

// How deep TinyXML really went: the deepest element of the tree it built
// (elements it began are linked even when it stopped at an error).
size_t TreeDepth(const TiXmlNode& node) {
  // An element child adds one level to its own subtree's depth, while comments, text and
  // declarations add none, so text-only input gives 0.
  size_t deepest = 0;
  for (const TiXmlNode* c = node.FirstChild(); c != nullptr; c = c->NextSibling()) {
    deepest = std::max(deepest, TreeDepth(*c) + (c->ToElement() != nullptr ? 1 : 0));
  }
  return deepest;
}

size_t ParserDepth(const std::string& text) {
  std::string padded = text;
  // Extra zero bytes after the text mean that any read a few bytes past its end still lands inside
  // the string's buffer.
  padded.append(16, '\0');
  TiXmlDocument doc;
  // With TIXML_ENCODING_UNKNOWN, a declaration's encoding or a byte order mark picks how bytes are
  // stepped. The legacy-encoding and byte-order-mark cases rely on this.
  doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  return TreeDepth(doc);
}

struct Case {
  const char* name;
  std::string text;
  size_t depth;
};

// Each case hides end tags (or start tags) where a plain tag count would see
// them; the scan must agree with the parser's own tree.
TEST(NestingGuard, AgreesWithTheParserWhereTagsHide) {
  // Elements begun before an error are counted. For example, "<a><b><c>" gives 3 and "<a x='1'
  // x='2'><b/></a>" stops at 1.
  const Case cases[] = {
      {"plain", "<a><b><c/></b><b><c><d/></c></b></a>", 4},
      {"end tags in a comment", "<a><!-- </a></a></a> --><b><c/></b></a>", 3},
      {"end tags in CDATA", "<a><![CDATA[</a></a>]]><b><c/></b></a>", 3},
      {"'/>' in a quoted value", "<a x=\"/>\"><b/></a>", 2},
      {"other quote inside a value", "<a x='\"'><b><c/></b></a>", 3},
      {"end tag in a declaration's value", "<a><?xml version=\"</a>\"?><b/></a>", 2},
      {"doctype inside an element", "<a><!DOCTYPE x><b/></a>", 2},
      {"entity for '<'", "<a>&#x3c;b&lt;<b/></a>", 2},
      {"UTF-8 step hides an end tag",
       "<?xml version=\"1.0\"?><a>\xC3</a><b></b></a>", 2},
      {"legacy encoding does not",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3</a><b></b></a>", 1},
      {"byte order mark selects UTF-8", "\xEF\xBB\xBF<a>\xC3</a><b></b></a>", 2},
      {"mismatched end tag stops", "<a></A><b><c/></b>", 1},
      {"white space before an end tag's '>'", "<a></a ><b><c/></b>", 2},
      {"an end tag longer than the name stops", "<a><b></bc><c><d/></c></b></a>", 2},
      {"repeated attribute stops", "<a x='1' x='2'><b/></a>", 1},
      {"unterminated", "<a><b><c>", 3},
      {"top-level end tag is skipped", "</a><a><b/></a>", 2},
      {"siblings at top level", "<a><b/></a><c><d><e/></d></c>", 3},
      {"nothing", "", 0},
      {"text only", "hello", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParserDepth(c.text), c.depth);
    // A limit of 1000 lies above every case's depth, so the limit never cuts a result here.
    EXPECT_EQ(DeepestNesting(c.text.c_str(), 1000), c.depth);
  }
}

TEST(NestingGuard, StopsJustPastTheLimit) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  // For 100000 unclosed tags the result is kMaxNesting + 1, so the scan reports one level past the
  // limit instead of the full depth.
  EXPECT_EQ(DeepestNesting(deep.c_str(), kMaxNesting), kMaxNesting + 1);
  std::string atLimit;
  for (size_t i = 0; i < kMaxNesting; ++i) atLimit += "<a>";
  for (size_t i = 0; i < kMaxNesting; ++i) atLimit += "</a>";
  // Nesting exactly at the limit reports the limit itself, not one more.
  EXPECT_EQ(DeepestNesting(atLimit.c_str(), kMaxNesting), kMaxNesting);
}

}  // namespace
}  // namespace tremmox::effectfile
