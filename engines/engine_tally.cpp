/*
 * Collects what happened to the texts of a run and words the closing message. Kept counts each
 * untranslated text and stores an excerpt with its reason while there is room, StoppedWorking
 * stores why the engine ended, and Summary builds its lines from both without changing them.
 */
#include "engines/engine_tally.h"

#include "platform/bstr.h"

namespace engines {
namespace {

// A short, one-line excerpt of a text for a message.
std::string Excerpt(std::u16string_view text) {
  constexpr size_t kMost = 40;
  std::u16string shown;
  bool blank = false;
  for (char16_t unit : text) {
    // Tested before a unit is added, so a text of exactly 40 units gets no dots.
    if (shown.size() >= kMost) {
      shown += u"...";
      break;
    }
    bool space = unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == 0xA0;
    // Drops leading blanks and shortens each later run of them to one space.
    if (space && (blank || shown.empty())) continue;
    shown.push_back(space ? u' ' : unit);
    blank = space;
  }
  // Never end between the two halves of a surrogate pair.
  if (!shown.empty() && shown.back() >= 0xD800 && shown.back() <= 0xDBFF) shown.pop_back();
  std::string quoted(1, '"');
  quoted += Utf16ToUtf8(shown);
  quoted += '"';
  return quoted;
}

}  // namespace

void EngineTally::Kept(std::u16string_view text, const std::string& reason) {
  ++kept_;
  if (reasons_.size() < kReasonsShown) reasons_.push_back(Excerpt(text) + ": " + reason);
}

void EngineTally::StoppedWorking(const std::string& why) {
  // An empty stopped_ means that the engine still works, so `why` must not be empty.
  if (stopped_.empty()) stopped_ = why;
}

std::vector<std::string> EngineTally::Summary() const {
  std::vector<std::string> lines;
  if (kept_ == 0 && stopped_.empty()) return lines;
  lines.push_back(std::to_string(kept_) + " of " + std::to_string(given_) + " text" + (given_ == 1 ? "" : "s") +
                  " given to the engine stayed untranslated (kept as they were)" + (kept_ > 0 ? ":" : "."));
  for (const std::string& reason : reasons_) lines.push_back("  " + reason);
  // With 5 texts kept and 3 reasons stored, the line says "... and 2 more".
  if (kept_ > static_cast<int>(reasons_.size())) {
    lines.push_back("  ... and " + std::to_string(kept_ - static_cast<int>(reasons_.size())) + " more");
  }
  if (!stopped_.empty()) {
    lines.push_back("the engine stopped working: " + stopped_ +
                    ". Every text after that was kept as it was; in structured mode the rest of each page was not "
                    "sent to the engine.");
  }
  return lines;
}

}  // namespace engines
