// Which elements of the body's markup kept their source text because the engine did not
// translate it, so that the page can say their language (jobs/page_language.h).
//
// An element qualifies when at least one run of its text kept its source and none was
// translated: its whole text is in the source's language. An element whose text is only partly
// untranslated is left to the target's language: most of what it says is translated, and a
// wrapper around the untranslated run would add an element the page does not have. Of the
// elements that qualify, only the outermost get the attributes, inserted into their start tags
// as the result is built; an element with a lang of its own (or inside one) is left alone.
//
// The marks keep copies of what they need; the result string is the caller's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What became of one text run of the body pass: not sent (blank, raw or kept by the rules) or
// in no language, translated, or left as it was by the engine.
enum class RunOutcome { Untouched, Translated, KeptSource };

class KeptSourceMarks {
 public:
  // `attributes`: what a qualifying start tag receives (` lang="en"`); `direction`: the dir
  // attribute added where the tag has none (empty for none). `bodyInheritsRoot`: whether the
  // body's children take their language from the root.
  KeptSourceMarks(std::u16string attributes, std::u16string direction, bool bodyInheritsRoot)
      : attributes_(std::move(attributes)), direction_(std::move(direction)), bodyInheritsRoot_(bodyInheritsRoot) {}

  // Takes the next markup part, which the result holds from `resultOffset` on.
  void Step(std::u16string_view markup, size_t resultOffset);
  // What became of the text run after the markup parts taken so far.
  void Run(RunOutcome outcome);
  // Closes what is still open and writes the attributes into `result`. True when the body
  // itself qualifies: then nothing is written, and the caller marks the body.
  bool Finish(std::u16string& result);

 private:
  struct Outcomes {
    bool translated = false;
    bool keptSource = false;
    bool Qualifies() const { return keptSource && !translated; }
  };
  struct OpenElement {
    std::u16string name;
    size_t nameEnd;  // in the result
    bool hasDir;
    bool inheritsRoot;  // no lang on it or above it inside the body
    size_t firstMark;   // marks_ from here on lie inside it
    Outcomes outcomes;
  };
  struct Mark {
    size_t at;
    bool withDirection;
  };
  void Close();

  std::u16string attributes_;
  std::u16string direction_;
  bool bodyInheritsRoot_;
  std::vector<OpenElement> open_;
  Outcomes body_;
  std::vector<Mark> marks_;
};
