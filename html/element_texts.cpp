#include "html/element_texts.h"

#include <vector>

namespace html {

namespace {

// Follows one forward stream over the owner: the elements it stands in, and for each the first
// and the last character that is not blank. A character belongs to every element open when the
// stream hands it out (a character is handed out at the step that passes it).
class SpanWalk final : public StepObserver {
 public:
  SpanWalk(Node* owner, std::unordered_map<const Node*, ElementTextSpan>& spans) : spans_(spans) { Open(owner); }

  void Stepped(const Atom& atom) override {
    Node* entered = atom.after.node;
    if (entered && entered != atom.before.node && entered->IsElement() && atom.before.child == entered) {
      Open(entered);
    } else if (atom.before.node && atom.before.node->IsElement() && !atom.before.child &&
               atom.after.node == atom.before.node->parent && !open_.empty() &&
               open_.back().element == atom.before.node) {
      Close();
    }
  }

  // A character that is not blank, at `offset` of the text, with the units handed out so far
  // (itself included).
  void NonBlank(const Spot& before, const Spot& after, size_t offset, uint64_t units) {
    for (size_t i = firstMissing_; i < open_.size(); ++i) {
      ElementTextSpan& span = *open_[i].span;
      span.found = true;
      span.first = offset;
      span.firstBefore = before;
    }
    firstMissing_ = open_.size();
    last_ = Last{true, offset + 1, after, units};
  }

  void Counted(uint64_t units) { units_ = units; }

  void Finish() {
    while (!open_.empty()) Close();
  }

 private:
  struct OpenElement {
    const Node* element;
    ElementTextSpan* span;
    uint64_t unitsAtStart;
  };
  struct Last {
    bool found = false;
    size_t end = 0;
    Spot after;
    uint64_t units = 0;
  };

  void Open(const Node* element) {
    ElementTextSpan* span = &spans_[element];
    open_.push_back(OpenElement{element, span, units_});
  }

  void Close() {
    const OpenElement& closing = open_.back();
    ElementTextSpan& span = *closing.span;
    if (span.found) {
      span.end = last_.end;
      span.lastAfter = last_.after;
      // A stream of the element's own may hand out one break or space more at its start than
      // this one did after it (one that this stream had placed before the element).
      span.unitsBound = last_.units - closing.unitsAtStart + 1;
    }
    open_.pop_back();
    if (firstMissing_ > open_.size()) firstMissing_ = open_.size();
  }

  std::unordered_map<const Node*, ElementTextSpan>& spans_;
  std::vector<OpenElement> open_;
  size_t firstMissing_ = 0;  // the open elements from here on have no character yet
  Last last_;
  uint64_t units_ = 0;
};

}  // namespace

std::shared_ptr<const ElementTexts> ElementTexts::Walk(Node* owner, uint64_t version) {
  auto walked = std::make_shared<ElementTexts>();
  walked->owner_ = owner;
  walked->version_ = version;
  std::u16string& text = walked->text_;
  SpanWalk spans(owner, walked->spans_);
  // The same reading as RenderedText over the whole owner.
  UnitStream stream(owner, OwnerStart(owner), UnitStream::Direction::Forward);
  stream.Observe(&spans);
  Unit unit;
  bool first = true;
  bool endsWithSoftBreak = false;
  uint64_t units = 0;
  for (;;) {
    std::u16string_view run;
    Node* node = nullptr;
    uint32_t offset = 0;
    if (stream.NextCharacterRun(UINT32_MAX, run, node, offset)) {
      const size_t at = text.size();
      text += run;
      first = endsWithSoftBreak = false;
      size_t head = 0;
      while (head < run.size() && IsBlankForTrimming(run[head])) ++head;
      if (head < run.size()) {
        size_t tail = run.size();
        while (IsBlankForTrimming(run[tail - 1])) --tail;
        // Only the run's first and last characters that are not blank can be an element's edge:
        // no element opens or closes inside one text node.
        spans.NonBlank(Spot{node, nullptr, uint32_t(offset + head)}, Spot{node, nullptr, uint32_t(offset + head + 1)},
                       at + head, units + head + 1);
        if (tail - 1 > head) {
          spans.NonBlank(Spot{node, nullptr, uint32_t(offset + tail - 1)}, Spot{node, nullptr, uint32_t(offset + tail)},
                         at + tail - 1, units + tail);
        }
      }
      units += run.size();
      spans.Counted(units);
      continue;
    }
    if (!stream.Next(unit)) break;
    ++units;
    spans.Counted(units);
    const bool leading = first;
    first = false;
    if (unit.kind == UnitKind::SoftBreak && leading) continue;
    if (unit.IsBreak()) {
      text += u"\r\n";
    } else {
      if (!IsBlankForTrimming(unit.character)) spans.NonBlank(unit.before, unit.after, text.size(), units);
      text += unit.character;
    }
    endsWithSoftBreak = unit.kind == UnitKind::SoftBreak;
  }
  if (endsWithSoftBreak) text.resize(text.size() - 2);
  spans.Finish();
  return walked;
}

const ElementTextSpan* ElementTexts::Find(const Node* element) const {
  auto found = spans_.find(element);
  return found == spans_.end() ? nullptr : &found->second;
}

}  // namespace html
