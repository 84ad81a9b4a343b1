/*
 * Reads a glossary into source and target terms for one language pair, and gives a set of terms a
 * short identity. The whole file is loaded, and its first character that is not blank decides the
 * reader: "<" leads to the TBX one, anything else to the CSV or TSV one. Both readers append to
 * the caller's list and describe a failure in a bare phrase, to which ReadGlossaryFile adds the
 * path and, for tables, the line. Terms for other languages are left out without an error, so a
 * successful read may give an empty list.
 */
#include "host/glossary_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engines/engine_choice.h"
#include "platform/ascii.h"

namespace host {
namespace {

std::string Trimmed(std::string_view text) {
  while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiWhitespace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The primary language subtag, lower-cased: "pt-BR" gives "pt".
std::string Primary(std::string_view tag) { return AsciiLowered(tag.substr(0, tag.find_first_of("-_"))); }

// Whether a pair column names the run's languages; false with `problem` for one it cannot read.
bool PairMatches(const std::string& pair, const std::string& from, const std::string& to, bool& matches,
                 std::string& problem) {
  // A ">" takes precedence over the Apertium form, since the tags beside it may hold hyphens of
  // their own: "pt-BR>es" splits into pt-BR and es.
  std::string source, target;
  if (const size_t arrow = pair.find('>'); arrow != std::string::npos) {
    source = Trimmed(std::string_view(pair).substr(0, arrow));
    target = Trimmed(std::string_view(pair).substr(arrow + 1));
  } else {
    auto [a, b] = engines::ApertiumPairLanguages(pair);
    source = a;
    target = b;
  }
  if (source.empty() || target.empty()) {
    problem = "the pair \"" + pair + "\" names no two languages (en-es, eng-spa or pt-BR>es)";
    return false;
  }
  // Only primary languages are compared, so a row for pt-BR>es serves a run from pt to es. When
  // the run lacks a language, a row that names a pair never matches.
  matches = !from.empty() && !to.empty() && Primary(source) == Primary(from) && Primary(target) == Primary(to);
  return true;
}

// An empty value means no, so a row without the column heeds case. False is for a word outside
// both lists, and leaves `flag` untouched.
bool ReadFlag(const std::string& value, bool& flag) {
  const std::string lower = AsciiLowered(Trimmed(value));
  if (lower.empty() || lower == "0" || lower == "no" || lower == "false") {
    flag = false;
  } else if (lower == "1" || lower == "yes" || lower == "true" || lower == "i" || lower == "ignore-case") {
    flag = true;
  } else {
    return false;
  }
  return true;
}

// One record of CSV or TSV from `at` on; false at the end. A quoted field may hold the
// separator, doubled quotes and line ends.
bool NextRecord(std::string_view bytes, size_t& at, char separator, std::vector<std::string>& fields, int& line,
                bool& quotedLineEnd) {
  // `at` is carried from call to call and ends just past the record's line end. A file that ends
  // in a line end therefore gives no extra empty record, and a last line without one is still
  // read.
  fields.clear();
  quotedLineEnd = false;
  if (at >= bytes.size()) return false;
  std::string field;
  bool quoted = false, wasQuoted = false;
  for (; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (quoted) {
      // A doubled quote stands for one: the field "a ""b""" is read as a "b". Any other quote
      // closes the quoted part.
      if (c == '"' && at + 1 < bytes.size() && bytes[at + 1] == '"') {
        field += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') quotedLineEnd = true;
        field += c;
      }
    } else if (c == '"' && Trimmed(field).empty() && !wasQuoted) {
      // A quote opens a quoted field only where nothing but blanks came before it; those blanks
      // are dropped. Elsewhere, as in 5" pipe, it is an ordinary character.
      quoted = wasQuoted = true;
      field.clear();
    } else if (c == separator) {
      // Blanks inside quotes belong to the field, so only a field that was never quoted is
      // trimmed.
      fields.push_back(wasQuoted ? field : Trimmed(field));
      field.clear();
      wasQuoted = false;
    } else if (c == '\n') {
      ++at;
      break;
    } else if (c != '\r') {
      // Carriage returns outside quotes are skipped, so files with CRLF line ends read the same.
      field += c;
    }
  }
  fields.push_back(wasQuoted ? field : Trimmed(field));
  // Counts records. Blank and comment lines count too, since each comes back as a record before
  // ReadTable skips it.
  ++line;
  return true;
}

bool ReadTable(std::string_view bytes, const std::string& from, const std::string& to, std::vector<GlossaryTerm>& terms,
               std::string& problem, int& line) {
  const size_t firstEnd = bytes.find('\n');
  // The first line alone decides for the whole file: a tab anywhere in it makes the file TSV,
  // otherwise commas separate. With no line end the search covers all the bytes.
  const char separator = bytes.substr(0, firstEnd).find('\t') != std::string_view::npos ? '\t' : ',';
  int sourceColumn = 0, targetColumn = 1, pairColumn = 2, caseColumn = 3;
  size_t at = 0;
  std::vector<std::string> fields;
  bool quotedLineEnd = false;
  bool first = true;
  while (NextRecord(bytes, at, separator, fields, line, quotedLineEnd)) {
    if (fields.size() == 1 && fields[0].empty()) continue;
    if (fields[0].starts_with("#")) continue;
    // A heading is recognised by "source" in its first field, and only before the first row of
    // terms; blank lines and comments may stand above it.
    if (first && AsciiLowered(fields[0]) == "source") {
      first = false;
      // With a heading, the columns go by name alone. One it does not mention keeps -1 and reads
      // as empty in every row.
      sourceColumn = targetColumn = pairColumn = caseColumn = -1;
      for (size_t k = 0; k < fields.size(); ++k) {
        const std::string name = AsciiLowered(fields[k]);
        int* column = name == "source"                                 ? &sourceColumn
                      : name == "target"                               ? &targetColumn
                      : name == "pair"                                 ? &pairColumn
                      : name == "ignore-case" || name == "ignore case" ? &caseColumn
                                                                       : nullptr;
        if (!column) {
          problem = "unknown column \"" + fields[k] + "\" (the columns are source, target, pair and ignore-case)";
          return false;
        }
        *column = int(k);
      }
      if (targetColumn < 0) {
        problem = "the columns name no target";
        return false;
      }
      continue;
    }
    first = false;
    // A fifth field can come from an unquoted separator inside a term, which shifts the columns
    // after it, so the row is refused rather than cut to four.
    if (fields.size() > 4 && sourceColumn == 0 && caseColumn == 3) {
      problem = "more than four columns (source, target, pair, ignore-case)";
      return false;
    }
    // A column that is absent, or beyond the end of a short row, reads as empty. "cat,gato" is
    // thus a full row: no pair, case heeded.
    auto field = [&](int column) {
      return column >= 0 && size_t(column) < fields.size() ? fields[size_t(column)] : "";
    };
    GlossaryTerm term;
    const std::string source = field(sourceColumn);
    if (Trimmed(source).empty()) {
      problem = "a term without its source";
      return false;
    }
    // The line-end flag covers the whole record, so a quoted line end in the pair or ignore-case
    // column is refused as well.
    if (quotedLineEnd || source.find('\t') != std::string::npos ||
        field(targetColumn).find('\t') != std::string::npos) {
      problem = "a term holds a line end or a tab";
      return false;
    }
    if (!ReadFlag(field(caseColumn), term.ignoreCase)) {
      problem = "the ignore-case column holds \"" + field(caseColumn) + "\" (yes or no, 1 or 0, true or false)";
      return false;
    }
    // A row without a pair applies to every run, hence the true to start with.
    bool matches = true;
    if (const std::string pair = Trimmed(field(pairColumn));
        !pair.empty() && !PairMatches(pair, from, to, matches, problem)) {
      return false;
    }
    // The row is passed over only after its checks, so an unreadable flag is an error even in a
    // row for another pair.
    if (!matches) continue;
    term.source = Utf8ToUtf16(source);
    term.target = Utf8ToUtf16(field(targetColumn));
    terms.push_back(std::move(term));
  }
  return true;
}

// The text of an XML element's content: markup dropped, the five entities and character
// references decoded.
std::string XmlText(std::string_view content) {
  std::string text;
  for (size_t i = 0; i < content.size(); ++i) {
    // `i` is set to the closing bracket and the loop steps past it. A tag that never closes ends
    // the text there.
    if (content[i] == '<') {
      const size_t close = content.find('>', i);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (content[i] == '&') {
      const size_t semicolon = content.find(';', i);
      // Without a semicolon the name is empty and nothing decodes, so the ampersand stays as plain
      // text.
      const std::string_view name = content.substr(i + 1, semicolon == std::string_view::npos ? 0 : semicolon - i - 1);
      std::string decoded;
      if (name == "amp")
        decoded = "&";
      else if (name == "lt")
        decoded = "<";
      else if (name == "gt")
        decoded = ">";
      else if (name == "quot")
        decoded = "\"";
      else if (name == "apos")
        decoded = "'";
      else if (name.starts_with("#")) {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const unsigned long code = std::strtoul(std::string(name.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
        // Codes from 0x10000 up need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
        // bits give 0xD83D and whose lower ten give 0xDE00. Zero and values past the Unicode range
        // are not decoded.
        if (code > 0 && code < 0x110000)
          decoded = Utf16ToUtf8(code < 0x10000 ? std::u16string(1, char16_t(code))
                                               : std::u16string{char16_t(0xD800 + ((code - 0x10000) >> 10)),
                                                                char16_t(0xDC00 + ((code - 0x10000) & 0x3FF))});
      }
      // For an unknown reference only the ampersand is added and `i` stays, so the characters
      // after it follow in the next passes and "&foo;" comes out unchanged.
      if (decoded.empty()) {
        text += '&';
      } else {
        text += decoded;
        i = semicolon;
      }
    } else {
      text += content[i];
    }
  }
  return Trimmed(text);
}

// The language of the element whose start tag is `tag`: its xml:lang (or lang).
std::string LanguageOf(std::string_view tag) {
  // An element without either attribute gives an empty language, which matches neither side of the
  // run, as ReadTbx demands both.
  for (std::string_view name : {"xml:lang=", "lang="}) {
    const size_t at = tag.find(name);
    if (at == std::string_view::npos || at + name.size() >= tag.size()) continue;
    const char quote = tag[at + name.size()];
    const size_t end = tag.find(quote, at + name.size() + 1);
    if (end != std::string_view::npos) return std::string(tag.substr(at + name.size() + 1, end - at - name.size() - 1));
  }
  return {};
}

// Each element named `name` in `text`, start tag and content.
std::vector<std::pair<std::string_view, std::string_view>> Elements(std::string_view text, std::string_view name) {
  // The views point into `text`, so its bytes must outlive the result.
  std::vector<std::pair<std::string_view, std::string_view>> found;
  std::string open(1, '<');
  open.append(name);
  std::string close("</");
  close.append(name).push_back('>');
  for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
    const size_t after = at + open.size();
    // The character after the name has to end it: a search for "term" also hits "<termEntry",
    // which is passed over here.
    if (after >= text.size() || !(text[after] == '>' || IsAsciiWhitespace(text[after]))) continue;
    const size_t tagEnd = text.find('>', after);
    if (tagEnd == std::string_view::npos) break;
    // Content runs to the first closing tag of that name. An element left open ends the search,
    // and those found before it are still returned.
    const size_t end = text.find(close, tagEnd);
    if (end == std::string_view::npos) break;
    found.emplace_back(text.substr(at, tagEnd - at + 1), text.substr(tagEnd + 1, end - tagEnd - 1));
  }
  return found;
}

bool ReadTbx(std::string_view bytes, const std::string& from, const std::string& to, std::vector<GlossaryTerm>& terms,
             std::string& problem) {
  if (bytes.find("<martif") == std::string_view::npos && bytes.find("<tbx") == std::string_view::npos) {
    problem = "an XML file that is no TBX (no martif or tbx element)";
    return false;
  }
  // Tables can do without the run's languages, but here they alone tell which terms are sources
  // and which are targets.
  if (from.empty() || to.empty()) {
    problem = "a TBX glossary needs the run's languages: give --from and --to (or an apertium:PAIR engine)";
    return false;
  }
  // Two sets of element names are understood: termEntry with langSet, and conceptEntry with
  // langSec. The second of each is tried when the first finds nothing, for the language sections
  // entry by entry.
  auto entries = Elements(bytes, "termEntry");
  if (entries.empty()) entries = Elements(bytes, "conceptEntry");
  for (const auto& [tag, entry] : entries) {
    std::vector<std::string> sources;
    std::string target;
    auto sets = Elements(entry, "langSet");
    if (sets.empty()) sets = Elements(entry, "langSec");
    for (const auto& [setTag, set] : sets) {
      const std::string language = Primary(LanguageOf(setTag));
      for (const auto& [termTag, term] : Elements(set, "term")) {
        const std::string text = XmlText(term);
        // Empty terms and those with a tab or a line end are skipped one by one, whereas a table
        // holding such a term is refused.
        if (text.empty() || text.find_first_of("\t\n") != std::string::npos) continue;
        if (language == Primary(from)) sources.push_back(text);
        // The first target term wins, while all the source terms are kept: car and automobile
        // against coche and auto give car to coche and automobile to coche.
        if (language == Primary(to) && target.empty()) target = text;
      }
    }
    // An entry without a term in the target language adds nothing.
    if (target.empty()) continue;
    for (const std::string& source : sources) terms.push_back({Utf8ToUtf16(source), Utf8ToUtf16(target), false});
  }
  return true;
}

}  // namespace

bool ReadGlossaryFile(const std::string& path, const std::string& from, const std::string& to,
                      std::vector<GlossaryTerm>& terms, std::string& error) {
  // Emptied first, then filled as the reader goes. After a failure it may hold the terms read
  // before the fault, so it counts only when true is returned.
  terms.clear();
  std::error_code code;
  // Tested before opening, because a directory can open as a stream on Linux; it also lets the
  // message tell a missing path from one that is no file.
  if (!std::filesystem::is_regular_file(path, code)) {
    error = "the glossary " + path + (std::filesystem::exists(path, code) ? " is not a file" : " does not exist");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    error = "cannot read the glossary " + path;
    return false;
  }
  // Left in place, the byte order mark would hide a leading "<" or become part of the first field,
  // and a heading would not be recognised.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  std::string problem;
  int line = 0;
  // An empty or blank file goes to the table reader, which finds no rows and succeeds with no
  // terms.
  const bool read = first != std::string::npos && bytes[first] == '<'
                        ? ReadTbx(bytes, from, to, terms, problem)
                        : ReadTable(bytes, from, to, terms, problem, line);
  if (!read) {
    // The line is still 0 after the TBX reader, which does not count lines, so its messages carry
    // none.
    error = "the glossary " + path + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + problem;
    return false;
  }
  return true;
}

// Hashes the same text that WriteExtensionSettings puts in the glossary file, so equal terms give
// an equal identity wherever they were read from. No terms give an empty string.
std::string GlossaryIdentity(const std::vector<GlossaryTerm>& terms) {
  if (terms.empty()) return {};
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : FormatGlossaryTerms(terms)) {
    hash ^= c;
    // The product wraps at 64 bits, which is defined for an unsigned type.
    hash *= 1099511628211ull;
  }
  // Sixteen hexadecimal digits and the closing null. Small values are padded with zeros, so an
  // identity that is not empty is 26 characters long.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("+glossary:") + digits;
}

}  // namespace host
