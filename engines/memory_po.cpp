/*
 * Converts memory entries to PO text and back. Writing turns runs into marks inside the text and
 * quotes the result; reading goes line by line through PoReader, which gathers one PendingEntry at
 * a time and hands it to MakeMemoryEntry when the entry ends. The key's run values come back from
 * msgctxt, while the marks in msgstr say where the answer's runs stand. A line that cannot be
 * parsed stops the whole read, but an entry whose content does not fit is only skipped and
 * counted.
 */
#include "engines/memory_po.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace engines {
namespace {

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Three digits are written even for small values, so a digit that follows is not taken
        // into the escape: byte 1 before "7" becomes \0017, and Unquote stops after 001. Bytes
        // from 0x80 up pass through unchanged, which keeps UTF-8 text readable.
        if (static_cast<unsigned char>(c) < 0x20) {
          char octal[8];
          std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
          out += octal;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Reads one quoted PO string at the start of `line` (after blanks); false if it is not one.
bool Unquote(std::string_view line, std::string& out) {
  // Characters are appended to `out` without clearing it, which is how continuation lines grow one
  // string. On failure `out` may already hold part of the line.
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos || line[at] != '"') return false;
  ++at;
  for (; at < line.size(); ++at) {
    char c = line[at];
    // After the closing quote only blanks or a carriage return may follow; other trailing text
    // makes the line invalid.
    if (c == '"') return line.find_first_not_of(" \t\r", at + 1) == std::string_view::npos;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++at >= line.size()) return false;
    switch (char e = line[at]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
      case '"':
        out += e;
        break;
      default:
        if (e >= '0' && e <= '7') {
          int value = 0;
          // Takes up to three octal digits: \101 gives 1, 8, 65, which is "A". The loop ends one
          // past the last digit, so the step back below lets the outer loop's increment land on
          // the next character.
          for (int k = 0; k < 3 && at < line.size() && line[at] >= '0' && line[at] <= '7'; ++k)
            value = value * 8 + (line[at++] - '0');
          --at;
          out += static_cast<char>(value);
        } else {
          return false;
        }
    }
  }
  return false;
}

}  // namespace

// Walks the positions between the text's units and writes the marks due at each one before the
// unit that follows. Each run is first clamped to the text, so out-of-range values cannot put a
// mark outside it.
std::string MarkText(const std::u16string& text, const std::vector<RunValues>& runs) {
  const size_t length = text.size();
  auto clampRun = [&](const RunValues& run) {
    size_t begin = static_cast<size_t>(std::clamp<int64_t>(run.start, 0, static_cast<int64_t>(length)));
    // The sum is made in 64 bits so that a large start and length cannot overflow. With 5 units of
    // text, start 3 and length 10 give 3 to 5; a negative length gives an empty run at its start.
    size_t end =
        static_cast<size_t>(std::clamp<int64_t>(int64_t(run.start) + run.length, int64_t(begin), int64_t(length)));
    return std::pair<size_t, size_t>{begin, end};
  };
  std::vector<std::pair<size_t, size_t>> spans;
  for (const RunValues& run : runs) spans.push_back(clampRun(run));
  std::u16string out;
  auto mark = [&](const char* form, size_t d) { out += Utf8ToUtf16(std::string(form) + std::to_string(d) + "}"); };
  // Goes one position past the last unit, because runs that reach the end of the text close there.
  for (size_t p = 0; p <= length; ++p) {
    // Closes (inner first), then empty runs, then opens (outer first), so that nested runs nest.
    std::vector<size_t> closing, empty, opening;
    for (size_t d = 0; d < spans.size(); ++d) {
      auto [begin, end] = spans[d];
      if (begin == end) {
        if (begin == p) empty.push_back(d);
      } else if (end == p) {
        closing.push_back(d);
      } else if (begin == p) {
        opening.push_back(d);
      }
    }
    // The run that started last closes first, and of runs with the same span the higher index
    // closes first. This mirrors the opening order below: spans 0 to 11 and 4 to 11 end with
    // {/1}{/0}.
    std::sort(closing.begin(), closing.end(), [&](size_t a, size_t b) {
      return spans[a].first != spans[b].first ? spans[a].first > spans[b].first : a > b;
    });
    std::sort(opening.begin(), opening.end(), [&](size_t a, size_t b) {
      return spans[a].second != spans[b].second ? spans[a].second > spans[b].second : a < b;
    });
    for (size_t d : closing) mark("{/", d);
    // An empty run gets both marks together here; the sorted lists leave it out, since it would
    // otherwise count as opening and closing at one position.
    for (size_t d : empty) {
      mark("{", d);
      mark("{/", d);
    }
    for (size_t d : opening) mark("{", d);
    if (p == length) break;
    // Only the opening brace is doubled. A "}" outside a mark is plain text to UnmarkText and
    // needs no escape.
    if (text[p] == u'{') out += u'{';
    out += text[p];
  }
  return Utf16ToUtf8(out);
}

// Strips the marks while building `text`, so the size of `text` at a mark is that run's position
// in UTF-16 units. Marks may cross without nesting; what is required is that each run opens once
// and then closes once. On failure `text` and `runs` hold partial results.
bool UnmarkText(const std::string& marked, size_t runCount, std::u16string& text, std::vector<RunValues>& runs,
                std::string& error) {
  std::u16string units = Utf8ToUtf16(marked);
  text.clear();
  runs.assign(runCount, RunValues{});
  std::vector<int> state(runCount, 0);  // 0 not seen, 1 open, 2 closed
  for (size_t i = 0; i < units.size();) {
    if (units[i] != u'{') {
      text += units[i++];
      continue;
    }
    if (i + 1 < units.size() && units[i + 1] == u'{') {
      text += u'{';
      i += 2;
      continue;
    }
    // With no "}" left, `inside` stays empty and the digits check below rejects it, so `close` is
    // never used as a position when nothing was found.
    size_t close = units.find(u'}', i);
    std::string inside =
        close == std::u16string::npos ? std::string() : Utf16ToUtf8(units.substr(i + 1, close - i - 1));
    bool closing = !inside.empty() && inside[0] == '/';
    std::string_view digits = std::string_view(inside).substr(closing ? 1 : 0);
    size_t d = 0;
    auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    // The number must fill the whole mark: {}, {1x} and {-1} all fail here, as does a number too
    // large for size_t.
    if (digits.empty() || problem != std::errc() || end != digits.data() + digits.size()) {
      error = "a \"{\" that is not a run mark (write a \"{\" of the text as \"{{\")";
      return false;
    }
    if (d >= runCount) {
      error = "mark {" + inside + "} names a run that was not sent (" + std::to_string(runCount) + " runs)";
      return false;
    }
    if (state[d] != (closing ? 1 : 0)) {
      error = "mark {" + inside + "} " + (closing ? "closes a run that is not open" : "opens a run a second time");
      return false;
    }
    state[d] = closing ? 2 : 1;
    if (closing) {
      // In "{0}the {1}red{/1} car{/0}" run 1 opens at size 4 and closes at 7, giving length 3; run
      // 0 opens at 0 and closes at 11.
      runs[d].length = static_cast<LONG>(text.size()) - runs[d].start;
    } else {
      runs[d].start = static_cast<LONG>(text.size());
    }
    i = close + 1;
  }
  for (size_t d = 0; d < runCount; ++d) {
    if (state[d] != 2) {
      error = "run " + std::to_string(d) + " has no " + (state[d] == 0 ? "marks {" : "closing mark {/") +
              std::to_string(d) + "}";
      return false;
    }
  }
  return true;
}

std::string WritePo(const std::vector<MemoryEntry>& entries) {
  std::string out =
      "# Translation memory of orvhtml. Review an entry by editing its msgstr (keep the {d} and {/d}\n"
      "# marks around the words of each run) and removing its fuzzy flag; then: orvhtml memory import FILE\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n";
  for (const MemoryEntry& entry : entries) {
    const auto& key = entry.key;
    out += "\n";
    if (!entry.answer.reviewed) out += "#, fuzzy\n";
    // The engine name goes last because it may hold a "|" itself; the reader splits at the first
    // two bars only.
    out += "msgctxt " +
           Quote(std::string(key.formatted ? "formatted" : "plain") + "|" + RunsText(key.runs) + "|" + key.engine) +
           "\n";
    out += "msgid " + Quote(MarkText(key.text, key.runs)) + "\n";
    out += "msgstr " + Quote(MarkText(entry.answer.text, entry.answer.runs)) + "\n";
  }
  return out;
}

namespace {

// One entry of a PO file as it is read: its flag, its keywords and their strings.
struct PendingEntry {
  bool fuzzy = false;
  // These tell a keyword with an empty string from one that is absent; the header, for example,
  // has a msgid that is empty.
  bool hasContext = false, hasId = false, hasString = false;
  std::string context, id, string;
  int line = 0;  // where it starts
};

// The memory entry that a PO entry with msgctxt, msgid and a translated msgstr stands for;
// false with the reason when its context or its marks say it is none.
bool MakeMemoryEntry(const PendingEntry& done, MemoryEntry& made, std::string& why) {
  // For "plain||pseudo" the bars are at 5 and 6, so the runs text is empty and the engine is what
  // follows position 6.
  size_t first = done.context.find('|');
  size_t second = first == std::string::npos ? first : done.context.find('|', first + 1);
  std::string kind = done.context.substr(0, first);
  // The order of these tests matters: a missing second bar must be caught before `first` and
  // `second` are used to cut the string, and the runs must be parsed before the last test looks at
  // them.
  if (second == std::string::npos || (kind != "plain" && kind != "formatted") ||
      !ParseRunsText(done.context.substr(first + 1, second - first - 1), made.key.runs) ||
      (kind == "plain") != made.key.runs.empty()) {
    why = "msgctxt is not \"plain||ENGINE\" or \"formatted|RUNS|ENGINE\"";
    return false;
  }
  made.key.formatted = kind == "formatted";
  made.key.engine = done.context.substr(second + 1);
  // Receives the positions marked in msgid, which are then dropped. The key keeps the values from
  // msgctxt, since MarkText clamps runs and its marks cannot give back an out-of-range value.
  std::vector<RunValues> marked;
  std::string problem;
  if (!UnmarkText(done.id, made.key.runs.size(), made.key.text, marked, problem)) {
    why = "msgid: " + problem;
    return false;
  }
  if (!UnmarkText(done.string, made.key.runs.size(), made.answer.text, made.answer.runs, problem)) {
    why = "msgstr: " + problem;
    return false;
  }
  // The answer's runs carry the values sent but where they now stand.
  for (size_t d = 0; d < made.answer.runs.size(); ++d) {
    RunValues placed = made.key.runs[d];
    placed.start = made.answer.runs[d].start;
    placed.length = made.answer.runs[d].length;
    made.answer.runs[d] = placed;
  }
  made.answer.reviewed = !done.fuzzy;
  return true;
}

// Reads a PO file a line at a time. An entry ends at a blank line, at a comment after its
// msgstr, and at a keyword it already has (or an msgctxt or msgid after its msgstr).
class PoReader {
 public:
  PoReader(std::vector<MemoryEntry>& entries, int& skipped, std::string& problem, std::string& error)
      : entries_(entries), skipped_(skipped), problem_(problem), error_(error) {}

  // False at a line that ends the reading, with `error` set.
  bool ReadLine(std::string line, int number) {
    // Lines are split at the newline alone, so a file with CRLF line ends leaves a carriage return
    // here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) {
      FinishEntry();
      return true;
    }
    if (line[0] == '#') {
      // A comment after a msgstr belongs to the next entry. Finishing first keeps its fuzzy flag
      // from landing on the entry just read.
      if (entry_.hasString) FinishEntry();
      if (line.starts_with("#,") && line.find("fuzzy") != std::string::npos) entry_.fuzzy = true;
      continuing_ = nullptr;
      return true;
    }
    if (ReadKeyword(line, number, "msgctxt", &PendingEntry::hasContext, &PendingEntry::context) ||
        ReadKeyword(line, number, "msgid", &PendingEntry::hasId, &PendingEntry::id) ||
        ReadKeyword(line, number, "msgstr", &PendingEntry::hasString, &PendingEntry::string)) {
      // ReadKeyword is true for a line with its keyword even when the string is bad, so the error
      // text decides whether reading goes on.
      return error_.empty();
    }
    if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] == '"' &&
        continuing_) {
      if (!Unquote(line, *continuing_)) {
        error_ = "line " + std::to_string(number) + ": an unfinished quoted string";
        return false;
      }
      return true;
    }
    error_ = "line " + std::to_string(number) + ": not a line of a PO file: " + line.substr(0, 60);
    return false;
  }

  // Takes the entry read so far: the header and untranslated entries are passed over, and one
  // that is no memory entry is skipped and counted.
  void FinishEntry() {
    // The entry is moved out and the state reset before any return, so each way out leaves the
    // reader ready for the next entry. A call with nothing gathered, as at repeated blank lines,
    // does nothing. An entry lacking msgid or msgstr is dropped without being counted.
    PendingEntry done = std::move(entry_);
    entry_ = {};
    continuing_ = nullptr;
    if (!done.hasId || !done.hasString) return;
    if (!done.hasContext) {
      if (!done.id.empty()) Skip(done.line, "no msgctxt: not an entry of a translation memory");
      return;  // the header
    }
    if (done.string.empty()) return;  // untranslated
    MemoryEntry made;
    if (std::string why; !MakeMemoryEntry(done, made, why)) {
      Skip(done.line, why);
      return;
    }
    entries_.push_back(std::move(made));
  }

 private:
  void Skip(int line, const std::string& why) {
    ++skipped_;
    if (problem_.empty()) problem_ = "line " + std::to_string(line) + ": " + why;
  }

  // A line of `word` and its quoted string; false when the line is not one. The string's
  // continuation lines that follow go on it.
  bool ReadKeyword(const std::string& line, int number, std::string_view word, bool PendingEntry::*has,
                   std::string PendingEntry::*value) {
    // The space is part of the match, so "msgid" does not accept a line that starts with
    // "msgid_plural".
    if (!line.starts_with(std::string(word) + " ")) return false;
    // Lets entries follow each other without a blank line: a msgid after a msgstr closes the old
    // entry. This must come before the line number is set, since finishing resets it.
    if (entry_.*has || (entry_.hasString && word != "msgstr")) FinishEntry();
    if (entry_.line == 0) entry_.line = number;
    entry_.*has = true;
    // Points into entry_ itself, so it holds only until FinishEntry empties the entry and sets it
    // to null.
    continuing_ = &(entry_.*value);
    continuing_->clear();
    if (!Unquote(std::string_view(line).substr(word.size() + 1), *continuing_)) {
      error_ = "line " + std::to_string(number) + ": a quoted string must follow " + std::string(word);
    }
    return true;
  }

  std::vector<MemoryEntry>& entries_;
  int& skipped_;
  std::string& problem_;
  std::string& error_;
  PendingEntry entry_;
  std::string* continuing_ = nullptr;  // the string that a continuation line goes on
};

}  // namespace

// `problem` and `error` are not cleared here and must come in empty: text left in `error` would
// stop the read at the first keyword line, and old text in `problem` would hide the first reason.
// On false, `entries` keeps what was finished before the bad line.
bool ReadPo(const std::string& text, std::vector<MemoryEntry>& entries, int& skipped, std::string& problem,
            std::string& error) {
  entries.clear();
  skipped = 0;
  PoReader reader(entries, skipped, problem, error);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    if (!reader.ReadLine(line, ++number)) return false;
  }
  // The last entry may have no blank line after it, so the end of the text has to finish it.
  reader.FinishEntry();
  return true;
}

}  // namespace engines
