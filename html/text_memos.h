// The rendered texts that the text ranges of one document have read, kept so that another range
// with the same ends reads the text again without walking it: the structured mode reads each
// element's text several times (classifying, grouping, translating), each time through a new
// range.
//
// What is kept holds only while the document's version stays as it was: the first look after a
// change drops everything. The keys are compared, never followed, so a node removed since does
// no harm. Ownership: the document owns its TextMemos (Document::textMemos); a memo handed out
// is shared with the ranges that read it and lives as long as the last of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "html/element_texts.h"
#include "html/node.h"
#include "html/rendered_text.h"

namespace html {

// The text a range from `start` to `end` read, with where its non-blank characters stand.
struct TextMemo {
  uint64_t version = 0;
  Spot start;
  Spot end;
  std::u16string text;
  TextEdges edges;
};

class TextMemos {
 public:
  // The memo of a range of `owner` from `start` to `end` read at `version`, or null.
  std::shared_ptr<const TextMemo> Find(const Node* owner, const Spot& start, const Spot& end, uint64_t version);
  // Keeps `memo` (read over `owner`) for the next range with its ends; nothing when kept is off.
  void Keep(const Node* owner, std::shared_ptr<const TextMemo> memo);
  // Every element's text in `owner`, walked at `version` or before it: the kept walk while the
  // document has not changed since, and also after changes unless `walkWhenStale` (its answers
  // then hold only where ElementTexts::StillHolds says so). A new walk when none is kept, or when
  // asked for by `walkWhenStale`: a write-back changes the document at every step, and a walk of
  // the whole owner after each would cost the page every time. Null while kept is off.
  std::shared_ptr<const ElementTexts> ElementTextsOf(Node* owner, uint64_t version, bool walkWhenStale);
  // A change of the tree, about to be made (ElementTexts::NoteChange).
  void NoteChange(const Node* node, const Node* removed, uint64_t grownBy) {
    if (elementTexts_) elementTexts_->NoteChange(node, removed, grownBy);
  }
  // Whether a change is worth telling (a walk is kept).
  bool Listening() const { return elementTexts_ != nullptr; }
  // Off: nothing is kept or found, every range walks for itself (the way tests compare what the
  // memos give with a walk of its own). On by default.
  void SetKept(bool kept);
  bool kept() const { return kept_; }

 private:
  struct Key {
    const Node* owner;
    Spot start;
    Spot end;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  void Drop();

  bool kept_ = true;
  uint64_t version_ = 0;
  size_t units_ = 0;  // the code units of every kept text, which bound what is kept
  std::unordered_map<Key, std::shared_ptr<const TextMemo>, KeyHash> memos_;
  std::shared_ptr<ElementTexts> elementTexts_;
};

// The document's memos, made when first asked for.
TextMemos& TextMemosOf(Document* document);

}  // namespace html
