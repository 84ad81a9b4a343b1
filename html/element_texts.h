// Where every element's rendered text stands inside one owner's rendered text, found by one walk
// of the owner: what a range moved onto the element reads, without the blanks at either end, as
// offsets into the owner's text and as places in the tree.
//
// A range reading one element's text walks the element's content; asked for every element, those
// walks pass a node once per ancestor, which costs the square of the depth on nested pages. One
// walk of the owner passes each node once and gives every element's answer. It holds while the
// document's version stays as it was (the document's memos keep it, html/text_memos.h).
//
// Ownership: the walk keeps the owner's text and, per element, a record with places in the tree;
// the places are compared and handed out, never followed, once the document has changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "html/node.h"
#include "html/rendered_text.h"

namespace html {

// One element's text without blanks at either end (the blank rule of TextEdges).
struct ElementTextSpan {
  bool found = false;       // false: the element's text is empty or only blanks
  size_t first = 0;         // the text's first unit, an offset in the owner's text
  size_t end = 0;           // and one past its last
  Spot firstBefore;         // the place before its first character
  Spot lastAfter;           // and after its last
  uint64_t unitsBound = 0;  // no fewer rendered units than a stream from the element's start passes through the last
};

class ElementTexts {
 public:
  // Walks `owner`'s content once (read at `version`).
  static std::shared_ptr<const ElementTexts> Walk(Node* owner, uint64_t version);

  // The span of an element the walk passed (an element inside content that gives no characters,
  // or outside the owner, was not passed), or null.
  const ElementTextSpan* Find(const Node* element) const;
  // The text of a span that was found.
  std::u16string_view TextOf(const ElementTextSpan& span) const {
    return std::u16string_view(text_).substr(span.first, span.end - span.first);
  }
  const std::u16string& text() const { return text_; }  // as RenderedText reads the whole owner
  const Node* owner() const { return owner_; }
  uint64_t version() const { return version_; }

 private:
  const Node* owner_ = nullptr;
  uint64_t version_ = 0;
  std::u16string text_;
  std::unordered_map<const Node*, ElementTextSpan> spans_;
};

}  // namespace html
