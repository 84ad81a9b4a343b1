#include "html/element_texts.h"

#include <iterator>
#include <vector>

namespace html {

// Follows one forward stream over the owner: the elements it stands in, and for each the first
// and the last character that is not blank. A character belongs to every element open when the
// stream hands it out (a character is handed out at the step that passes it).
class SpanWalk final : public StepObserver {
 public:
  explicit SpanWalk(Node* owner, ElementTexts& texts) : spans_(texts.spans_), textSteps_(texts.textSteps_) {
    Open(owner);
  }

  void Stepped(const Atom& atom, uint64_t step) override {
    step_ = step;
    Node* entered = atom.after.node;
    if (entered && entered != atom.before.node && atom.before.child == entered) {
      if (entered->IsElement())
        Open(entered);
      else if (entered->type == NodeType::Text)
        textSteps_[entered] = step;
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
    span->startStep = step_;
    open_.push_back(OpenElement{element, span, units_});
  }

  void Close() {
    const OpenElement& closing = open_.back();
    ElementTextSpan& span = *closing.span;
    // The step that leaves the element is the one after its end.
    span.endStep = closing.element == open_.front().element ? step_ : step_ - 1;
    if (span.found) {
      span.end = last_.end;
      span.lastAfter = last_.after;
      // A stream of the element's own may hand out a break or a space more at its start than
      // this one did after it (one that this stream had placed before the element), and one
      // more once what stands before the element has changed: the bound keeps three.
      span.unitsBound = last_.units - closing.unitsAtStart + 3;
    }
    open_.pop_back();
    if (firstMissing_ > open_.size()) firstMissing_ = open_.size();
  }

  std::unordered_map<const Node*, ElementTextSpan>& spans_;
  std::unordered_map<const Node*, uint64_t>& textSteps_;
  uint64_t step_ = 0;
  std::vector<OpenElement> open_;
  size_t firstMissing_ = 0;  // the open elements from here on have no character yet
  Last last_;
  uint64_t units_ = 0;
};

std::shared_ptr<ElementTexts> ElementTexts::Walk(Node* owner, uint64_t version) {
  auto walked = std::make_shared<ElementTexts>();
  walked->owner_ = owner;
  walked->version_ = version;
  std::u16string& text = walked->text_;
  SpanWalk spans(owner, *walked);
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

void ElementTexts::NoteChange(const Node* node, const Node* removed, uint64_t grownBy) {
  grown_ += grownBy;
  // The change counts at the nearest node the walk passed, the node itself or one around it: a
  // node made since stands inside one, and content the walk skipped inside its element. A
  // change in a tree that the walk never reached (a detached one) changes nothing it read.
  for (const Node* at = node; at; at = at->parent) {
    if (at->IsElement()) {
      if (const ElementTextSpan* span = Find(at)) {
        changed_.insert(span->startStep);
        break;
      }
    } else if (at->type == NodeType::Text) {
      auto found = textSteps_.find(at);
      if (found != textSteps_.end()) {
        changed_.insert(found->second);
        break;
      }
    }
  }
  const ElementTextSpan* gone = removed && removed->IsElement() ? Find(removed) : nullptr;
  if (!gone) return;
  // Kept disjoint: an element taken out inside one taken out before adds nothing, and one
  // around others takes their place.
  const uint64_t start = gone->startStep;
  const uint64_t end = gone->endStep;
  auto after = removed_.upper_bound(start);
  if (after != removed_.begin() && std::prev(after)->second >= start) return;
  while (after != removed_.end() && after->first <= end) after = removed_.erase(after);
  removed_.emplace(start, end);
}

bool ElementTexts::StillHolds(const ElementTextSpan& span) const {
  auto changed = changed_.lower_bound(span.startStep);
  if (changed != changed_.end() && *changed <= span.endStep) return false;
  auto around = removed_.upper_bound(span.startStep);
  return around == removed_.begin() || std::prev(around)->second < span.startStep;
}

}  // namespace html
