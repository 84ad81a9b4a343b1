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

std::string MarkText(const std::u16string& text, const std::vector<RunValues>& runs) {
  return MarkRuns(text, runs, {}, MarkForm::Editor);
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

std::string ShownPage(const std::string& page, const std::string& base) {
  std::string shown = page;
  if (!base.empty()) {
    const std::string folder = base.back() == '/' ? base : base + "/";
    if (page.rfind(folder, 0) == 0) shown = page.substr(folder.size());
  }
  std::string out;
  for (char c : shown) {
    if (c == ' ' || c == '%' || static_cast<unsigned char>(c) < 0x20) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> UnitNotes(const CatalogUnit& unit) {
  std::vector<std::string> notes;
  std::string placeholders;
  for (const CatalogMark& mark : unit.marks) {
    const std::string d = std::to_string(mark.run);
    if (!placeholders.empty()) placeholders += "; ";
    if (mark.kept) {
      std::string kept = Utf16ToUtf8(mark.keptText);
      for (char& c : kept) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      }
      if (kept.size() > 60) kept = kept.substr(0, 57) + "...";
      placeholders += "{k" + d + "}: kept " + (mark.meaning.empty() ? "" : mark.meaning + " ") + "\"" + kept +
                      "\", restored as it is";
    } else {
      placeholders += "{" + d + "}…{/" + d + "}: " + (mark.meaning.empty() ? "formatting" : mark.meaning);
    }
  }
  if (!placeholders.empty()) notes.push_back(placeholders);
  if (!unit.unknown.empty()) {
    std::string words = "unknown:";
    for (size_t k = 0; k < unit.unknown.size(); ++k) words += (k ? ", " : " ") + unit.unknown[k];
    notes.push_back(words);
  }
  const size_t places = unit.uses.size() + unit.usesLeftOut;
  if (places > kMostReferences) notes.push_back("and " + std::to_string(places - kMostReferences) + " more places");
  return notes;
}

namespace {

// A PO string, cut after each line break as gettext writes them.
std::string PoString(const char* keyword, const std::string& text) {
  const size_t firstBreak = text.find('\n');
  if (firstBreak == std::string::npos || firstBreak + 1 == text.size()) {
    return std::string(keyword) + " " + Quote(text) + "\n";
  }
  std::string out = std::string(keyword) + " \"\"\n";
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    out += Quote(text.substr(begin, end - begin)) + "\n";
    begin = end;
  }
  return out;
}

// The plural rule of a language, for the header.
std::string PluralForms(const std::string& language) {
  const std::string base = language.substr(0, language.find_first_of("_-"));
  if (base == "fr" || base == "oc" || base == "br" || language == "pt_BR") return "nplurals=2; plural=(n > 1);";
  if (base == "ja" || base == "zh" || base == "ko" || base == "vi" || base == "th" || base == "id" || base == "ms" ||
      base == "tr" || base == "kk" || base == "tt") {
    return "nplurals=1; plural=0;";
  }
  if (base == "ru" || base == "uk" || base == "be" || base == "sr" || base == "hr") {
    return "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
  }
  if (base == "pl") {
    return "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
  }
  if (base == "cs" || base == "sk") return "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;";
  return "nplurals=2; plural=(n != 1);";
}

}  // namespace

std::string WritePo(const std::vector<const CatalogUnit*>& units, const TranslationFileHeader& header,
                    const std::string& base) {
  const std::string language = header.language.empty() ? "en" : header.language;
  std::string out =
      "# Machine translations of orvhtml, for review. Edit a msgstr (keep each {1}…{/1} around the\n"
      "# words it formats, and each {k1} as it is) and remove the fuzzy flag; then: orvhtml memory import FILE\n"
      "msgid \"\"\n"
      "msgstr \"\"\n";
  const std::string fields[] = {
      "Project-Id-Version: " + header.project,
      "Report-Msgid-Bugs-To: \\n",
      "POT-Creation-Date: " + header.date,
      "PO-Revision-Date: " + header.date,
      "Last-Translator: orvhtml machine translation",
      "Language-Team: none",
      "Language: " + language,
      "MIME-Version: 1.0",
      "Content-Type: text/plain; charset=UTF-8",
      "Content-Transfer-Encoding: 8bit",
      "Plural-Forms: " + PluralForms(language),
      "X-Generator: orvhtml",
  };
  for (const std::string& field : fields) {
    if (field == "Report-Msgid-Bugs-To: \\n") continue;
    out += Quote(field + "\n") + "\n";
  }
  for (const CatalogUnit* unit : units) {
    out += "\n";
    for (const std::string& note : UnitNotes(*unit)) out += "#. " + note + "\n";
    std::string references;
    size_t lineLength = 0;
    for (size_t k = 0; k < unit->uses.size() && k < kMostReferences; ++k) {
      const MemoryUse& use = unit->uses[k];
      std::string reference = ShownPage(use.page, base);
      if (!use.element.empty()) reference += ":" + use.element;
      for (char& c : reference) {
        if (c == ' ' || c == '\t') c = '_';
      }
      // One line per reference beyond the first few keeps long lists readable.
      if (lineLength > 0 && lineLength + reference.size() > 76) {
        references += "\n";
        lineLength = 0;
      }
      references += lineLength == 0 ? "#: " + reference : " " + reference;
      lineLength += reference.size() + 3;
    }
    if (!references.empty()) out += references + "\n";
    if (!unit->Reviewed()) out += "#, fuzzy\n";
    if (!unit->context.empty()) out += PoString("msgctxt", unit->context);
    out += PoString("msgid", unit->Source());
    out += PoString("msgstr", unit->Target());
  }
  return out;
}

namespace {

// One entry of a PO file as it is read: its flag, its keywords and their strings.
struct PendingEntry {
  bool fuzzy = false;
  bool hasContext = false, hasId = false, hasString = false, hasPlural = false;
  std::string context, id, string;
  int line = 0;  // where it starts
};

// Reads a PO file a line at a time. An entry ends at a blank line, at a comment after its
// msgstr, and at a keyword it already has (or an msgctxt or msgid after its msgstr).
class PoReader {
 public:
  PoReader(std::vector<TranslatorEntry>& entries, std::string& language, std::string& error)
      : entries_(entries), language_(language), error_(error) {}

  // False at a line that ends the reading, with `error` set.
  bool ReadLine(std::string line, int number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) {
      FinishEntry();
      return true;
    }
    if (line[0] == '#') {
      if (entry_.hasString) FinishEntry();
      if (line.starts_with("#,") && line.find("fuzzy") != std::string::npos) entry_.fuzzy = true;
      continuing_ = nullptr;
      return true;
    }
    if (line.starts_with("msgid_plural ")) {
      entry_.hasPlural = true;
      continuing_ = &ignored_;
      ignored_.clear();
      return true;
    }
    if (line.starts_with("msgstr[")) {
      if (entry_.hasString && !entry_.hasPlural) FinishEntry();
      entry_.hasString = true;
      continuing_ = &ignored_;
      ignored_.clear();
      return true;
    }
    if (ReadKeyword(line, number, "msgctxt", &PendingEntry::hasContext, &PendingEntry::context) ||
        ReadKeyword(line, number, "msgid", &PendingEntry::hasId, &PendingEntry::id) ||
        ReadKeyword(line, number, "msgstr", &PendingEntry::hasString, &PendingEntry::string)) {
      return error_.empty();
    }
    const size_t first = line.find_first_not_of(" \t");
    if (line[first] == '"' && continuing_) {
      if (!Unquote(line, *continuing_)) {
        error_ = "line " + std::to_string(number) + ": an unfinished quoted string";
        return false;
      }
      return true;
    }
    error_ = "line " + std::to_string(number) + ": not a line of a PO file: " + line.substr(0, 60);
    return false;
  }

  // Takes the entry read so far; the header gives the file's language.
  void FinishEntry() {
    PendingEntry done = std::move(entry_);
    entry_ = {};
    continuing_ = nullptr;
    if (!done.hasId || !done.hasString) return;
    if (!done.hasContext && done.id.empty()) {
      for (size_t begin = 0; begin < done.string.size();) {
        size_t end = done.string.find('\n', begin);
        if (end == std::string::npos) end = done.string.size();
        std::string_view field(done.string.data() + begin, end - begin);
        if (field.starts_with("Language:")) {
          field.remove_prefix(9);
          while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
          while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
          language_ = std::string(field);
        }
        begin = end + 1;
      }
      return;
    }
    if (done.hasPlural) return;  // not one of ours
    TranslatorEntry entry;
    entry.line = done.line;
    entry.ready = !done.fuzzy;
    entry.hasContext = done.hasContext;
    entry.context = std::move(done.context);
    entry.source = std::move(done.id);
    entry.target = std::move(done.string);
    entries_.push_back(std::move(entry));
  }

 private:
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

  std::vector<TranslatorEntry>& entries_;
  std::string& language_;
  std::string& error_;
  PendingEntry entry_;
  std::string ignored_;
  std::string* continuing_ = nullptr;  // the string that a continuation line goes on
};

}  // namespace

bool ReadPo(const std::string& text, std::vector<TranslatorEntry>& entries, std::string& language, std::string& error) {
  entries.clear();
  language.clear();
  PoReader reader(entries, language, error);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    if (!reader.ReadLine(line, ++number)) return false;
  }
  reader.FinishEntry();
  return true;
}

}  // namespace engines
