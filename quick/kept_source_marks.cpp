/*
 * Gathers the outcomes of text runs per open element and passes them to the parent on closing, so
 * an element is judged by all the text inside it. Marks are collected as offsets into the growing
 * result and written only in Finish, after the last element has closed.
 */
#include "quick/kept_source_marks.h"

#include "quick/markup_tag.h"

void KeptSourceMarks::Step(std::u16string_view markup, size_t resultOffset) {
  ParsedTag tag;
  if (markup.empty() || !ParseTag(markup, tag)) return;
  if (tag.end) {
    for (size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].name != tag.name) continue;
      while (open_.size() >= k) Close();
      break;
    }
    return;
  }
  if (IsVoidElement(tag.name) || tag.selfClosing) return;
  const bool parentInherits = open_.empty() ? bodyInheritsRoot_ : open_.back().inheritsRoot;
  // The offset is just past the tag name: a p tag at offset 10 has nameEnd 2, so the attributes go
  // in at 12, before any others.
  open_.push_back(
      {std::move(tag.name), resultOffset + tag.nameEnd, tag.hasDir, parentInherits && !tag.hasLang, marks_.size(), {}});
}

void KeptSourceMarks::Run(RunOutcome outcome) {
  Outcomes& outcomes = open_.empty() ? body_ : open_.back().outcomes;
  if (outcome == RunOutcome::Translated) outcomes.translated = true;
  if (outcome == RunOutcome::KeptSource) outcomes.keptSource = true;
}

void KeptSourceMarks::Close() {
  OpenElement element = std::move(open_.back());
  open_.pop_back();
  if (element.outcomes.Qualifies() && element.inheritsRoot) {
    // It stands for the marks inside it.
    marks_.resize(element.firstMark);
    marks_.push_back({element.nameEnd, !element.hasDir});
  }
  Outcomes& parent = open_.empty() ? body_ : open_.back().outcomes;
  // One translated run thus disqualifies every ancestor, while a sibling that qualified keeps its
  // mark.
  parent.translated = parent.translated || element.outcomes.translated;
  parent.keptSource = parent.keptSource || element.outcomes.keptSource;
}

bool KeptSourceMarks::Finish(std::u16string& result) {
  while (!open_.empty()) Close();
  if (body_.Qualifies() && bodyInheritsRoot_) return true;
  // Marks stand in ascending order, so inserting from the last one back leaves the earlier offsets
  // valid.
  for (size_t k = marks_.size(); k > 0; --k) {
    const Mark& mark = marks_[k - 1];
    if (mark.at > result.size()) continue;
    std::u16string inserted = attributes_;
    if (mark.withDirection) inserted += direction_;
    result.insert(mark.at, inserted);
  }
  return false;
}
