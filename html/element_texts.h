// Where every element's rendered text stands inside one owner's rendered text, found by one walk
// of the owner: what a range moved onto the element reads, without the blanks at either end, as
// offsets into the owner's text and as places in the tree.
//
// A range reading one element's text walks the element's content; asked for every element, those
// walks pass a node once per ancestor, which costs the square of the depth on nested pages. One
// walk of the owner passes each node once and gives every element's answer. It holds as a whole
// while the document's version stays as it was (the document's memos keep it,
// html/text_memos.h); after changes to the tree, which the document reports to it, an element's
// answer still holds while nothing inside the element changed and it was not moved.
//
// Ownership: the walk keeps the owner's text and, per element, a record with places in the tree;
// the places are compared and handed out, never followed, once the document has changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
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
  uint64_t startStep = 0;   // the walk's steps at the element's start and at its end
  uint64_t endStep = 0;
};

class ElementTexts {
 public:
  // Walks `owner`'s content once (read at `version`).
  static std::shared_ptr<ElementTexts> Walk(Node* owner, uint64_t version);

  // The span of an element the walk passed (an element inside content that gives no characters,
  // or outside the owner, was not passed), or null.
  const ElementTextSpan* Find(const Node* element) const;
  // A change of the tree after the walk: the data of a text or comment `node`, or the children
  // of `node` (`removed` the child taken out, or null). Told before the change is made.
  // `grownBy`: how many rendered units the change may add at most (the code units of text put
  // in, two for every node put in).
  void NoteChange(const Node* node, const Node* removed, uint64_t grownBy);
  // How many rendered units the changes since the walk may have added, at most.
  uint64_t grown() const { return grown_; }
  // Whether nothing was changed since the walk.
  bool unchanged() const { return changed_.empty() && removed_.empty(); }
  // Whether a span of this walk is still the element's answer after the changes noted: nothing
  // inside the element changed, and neither it nor an element around it was taken out. The
  // element's text and places are then as they were; only the units before its start may differ,
  // by no more than the slack the bound keeps.
  bool StillHolds(const ElementTextSpan& span) const;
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
  std::unordered_map<const Node*, uint64_t> textSteps_;  // the step that entered each text node passed
  std::set<uint64_t> changed_;                           // the steps of the nodes changed since
  std::map<uint64_t, uint64_t> removed_;  // the steps from start to end of the elements taken out (disjoint)
  uint64_t grown_ = 0;
  friend class SpanWalk;
};

}  // namespace html
