/*
 * Builds catalog units for translators out of a translation memory, and converts texts with format
 * runs to and from strings with placeholders. BuildCatalog reads the memory's entries first and
 * merges them into units, then reads their uses for order and context, and last works out the
 * marks, on which the placeholder text depends. MarkRuns writes placeholders and UnmarkUnitText
 * reads the catalog form back, checking it against the unit's source. Throughout, marks[d - 1]
 * describes run d, and run 0 has no mark. The language helpers read everything they need from the
 * engine's key.
 */
#include "engines/memory_catalog.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

#include "engines/memory_engine.h"
#include "engines/run_tree.h"
#include "outside/engine.h"

namespace engines {
namespace {

// The languages part of an engine's key (" from=en to=es"); empty when it names none, so that
// the engines that name none share their units, as they share a person's corrections.
std::string LanguagesOf(const std::string& engine) {
  // The part runs from " from=" to the end of the key, leading space included, so whatever follows
  // the languages there also tells units apart.
  const size_t from = engine.find(" from=");
  return from == std::string::npos ? std::string() : engine.substr(from);
}

// With a start position of 0, rfind tries only the beginning of the key, so this is a prefix test.
bool IsReviewedKey(const std::string& engine) { return engine.rfind("reviewed", 0) == 0; }

// Apertium names languages by three letters; PO and XLIFF files by two where there are two.
std::string ShortLanguage(const std::string& code) {
  static const std::map<std::string, std::string> kTwoLetters = {
      {"eng", "en"}, {"spa", "es"}, {"fra", "fr"}, {"cat", "ca"}, {"por", "pt"}, {"ita", "it"}, {"deu", "de"},
      {"glg", "gl"}, {"eus", "eu"}, {"oci", "oc"}, {"ron", "ro"}, {"nld", "nl"}, {"swe", "sv"}, {"dan", "da"},
      {"nob", "nb"}, {"nno", "nn"}, {"epo", "eo"}, {"arg", "an"}, {"rus", "ru"}, {"ukr", "uk"}, {"pol", "pl"},
      {"ces", "cs"}, {"slk", "sk"}, {"slv", "sl"}, {"hrv", "hr"}, {"srp", "sr"}, {"bul", "bg"}, {"mkd", "mk"},
      {"ell", "el"}, {"tur", "tr"}, {"ara", "ar"}, {"heb", "he"}, {"fin", "fi"}, {"est", "et"}, {"isl", "is"},
      {"gle", "ga"}, {"cym", "cy"}, {"bre", "br"}, {"kaz", "kk"}, {"tat", "tt"}, {"urd", "ur"}, {"hin", "hi"},
      {"ind", "id"}, {"msa", "ms"}, {"afr", "af"}, {"bel", "be"}, {"srd", "sc"}, {"cos", "co"}, {"mlt", "mt"}};
  // A code without a row comes back unchanged, so two-letter codes pass through and "ast" stays
  // "ast".
  auto found = kTwoLetters.find(code);
  return found == kTwoLetters.end() ? code : found->second;
}

// A short, stable name of a use for a context: the page's last two path steps and the element.
std::string UseName(const MemoryUse& use) {
  // "site/docs/a.html" is cut at its second slash from the end and gives "docs/a.html"; a path
  // with fewer steps stays whole. The test for cut > 0 keeps cut - 1 from wrapping round when the
  // only slash comes first.
  size_t cut = use.page.rfind('/');
  if (cut != std::string::npos && cut > 0) cut = use.page.rfind('/', cut - 1);
  std::string name = cut == std::string::npos ? use.page : use.page.substr(cut + 1);
  if (!use.element.empty()) name.append(":").append(use.element);
  return name;
}

// Entries with equal keys become one unit. The engine's name is left out on purpose of the merge:
// two engines with the same languages part share a unit for the same text and runs. The text goes
// in last, as raw UTF-16 bytes, so nothing it holds can be taken for an earlier field.
std::string GroupKey(const MemoryEntry& entry) {
  std::string key = LanguagesOf(entry.key.engine);
  key += '\x1f';
  key += entry.key.formatted ? '1' : '0';
  key += RunsText(entry.key.runs);
  key += '\x1f';
  key.append(reinterpret_cast<const char*>(entry.key.text.data()), entry.key.text.size() * sizeof(char16_t));
  return key;
}

// `form` is the opening part only; the number and the closing brace are added here, so "{/" with
// run 12 gives "{/12}".
void AppendMark(std::u16string& out, const char* form, size_t run) {
  for (const char* c = form; *c; ++c) out += static_cast<char16_t>(*c);
  for (char digit : std::to_string(run)) out += static_cast<char16_t>(digit);
  out += u'}';
}

}  // namespace

// An explicit " to=" wins over the pair in an Apertium key. The variant is joined with an
// underscore: "apertium:spa-eng_US" gives "en_US". A key that names no target gives an empty
// string.
std::string TargetLanguageOf(const std::string& engine) {
  if (size_t to = engine.find(" to="); to != std::string::npos) {
    const size_t end = engine.find(' ', to + 4);
    return engine.substr(to + 4, end == std::string::npos ? std::string::npos : end - to - 4);
  }
  if (engine.rfind("apertium:", 0) == 0) {
    std::string pair = engine.substr(9);
    const size_t dash = pair.find('-');
    if (dash == std::string::npos) return {};
    std::string target = pair.substr(dash + 1);
    std::string variant;
    if (size_t underscore = target.find('_'); underscore != std::string::npos) {
      variant = target.substr(underscore + 1);
      target = target.substr(0, underscore);
    }
    return ShortLanguage(target) + (variant.empty() ? "" : "_" + variant);
  }
  return {};
}

// Mirrors TargetLanguageOf for the side before the dash: "apertium:eng-spa" gives "en".
std::string SourceLanguageOf(const std::string& engine) {
  if (size_t from = engine.find(" from="); from != std::string::npos) {
    const size_t end = engine.find(' ', from + 6);
    return engine.substr(from + 6, end == std::string::npos ? std::string::npos : end - from - 6);
  }
  if (engine.rfind("apertium:", 0) == 0) {
    const std::string pair = engine.substr(9);
    const size_t dash = pair.find('-');
    return dash == std::string::npos ? std::string() : ShortLanguage(pair.substr(0, dash));
  }
  return {};
}

// U16_NEXT joins surrogate pairs and moves `i` on by one or two units, so letters outside the
// basic plane count as well. Text of digits, signs and spaces alone gives false.
bool HasLetter(std::u16string_view text) {
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    if (u_isalpha(c)) return true;
  }
  return false;
}

// Walks the positions of the text and writes the marks due at each one before its character. For
// "Hi all" with run 0 over everything and run 1 over "all", the catalog form is "Hi {1}all{/1}";
// another form also writes run 0: "{0}Hi {1}all{/1}{/0}".
std::string MarkRuns(const std::u16string& text, const std::vector<RunValues>& runs,
                     const std::vector<CatalogMark>& marks, MarkForm form) {
  const size_t length = text.size();
  std::vector<std::pair<size_t, size_t>> spans;
  for (const RunValues& run : runs) {
    // Runs are clamped to the text, so a bad start or length cannot lead outside it. The sum is
    // made in 64 bits so that it cannot overflow, and a negative length ends up as an empty run.
    size_t begin = static_cast<size_t>(std::clamp<int64_t>(run.start, 0, static_cast<int64_t>(length)));
    size_t end =
        static_cast<size_t>(std::clamp<int64_t>(int64_t(run.start) + run.length, int64_t(begin), int64_t(length)));
    spans.push_back({begin, end});
  }
  auto kept = [&](size_t d) { return d > 0 && d - 1 < marks.size() && marks[d - 1].kept; };
  const bool catalog = form == MarkForm::Catalog;
  // A run 0 that covers the whole text is left out of the catalog form; UnmarkUnitText puts it
  // back when it finds no {0}.
  const bool whole = catalog && !spans.empty() && spans[0].first == 0 && spans[0].second == length;
  std::u16string out;
  // The loop includes the position after the last character, where runs that reach the end are
  // closed.
  for (size_t p = 0; p <= length; ++p) {
    // Closes (inner first), then empty runs, then opens (outer first), so that nested runs nest.
    std::vector<size_t> closing, empty, opening;
    for (size_t d = whole ? 1 : 0; d < spans.size(); ++d) {
      auto [begin, end] = spans[d];
      // A kept run opens where it begins and stands there as one mark, {kd}.
      if (kept(d)) {
        if (begin == p) opening.push_back(d);
      } else if (begin == end) {
        if (begin == p) empty.push_back(d);
      } else if (end == p) {
        closing.push_back(d);
      } else if (begin == p) {
        opening.push_back(d);
      }
    }
    // The run that began last closes first, and among equal starts the higher number does. The
    // opening sort mirrors this, so runs 1 and 2 both over "ab" give "{1}{2}ab{/2}{/1}".
    std::sort(closing.begin(), closing.end(), [&](size_t a, size_t b) {
      return spans[a].first != spans[b].first ? spans[a].first > spans[b].first : a > b;
    });
    std::sort(opening.begin(), opening.end(), [&](size_t a, size_t b) {
      return spans[a].second != spans[b].second ? spans[a].second > spans[b].second : a < b;
    });
    for (size_t d : closing) AppendMark(out, "{/", d);
    for (size_t d : empty) {
      AppendMark(out, "{", d);
      AppendMark(out, "{/", d);
    }
    for (size_t d : opening) AppendMark(out, kept(d) ? "{k" : "{", d);
    if (p == length) break;
    bool hidden = false;
    // Characters under a kept run are not written, since {kd} stands for them; UnmarkUnitText
    // fills them in again from keptText.
    for (size_t d = 1; d < spans.size() && !hidden; ++d) hidden = kept(d) && spans[d].first <= p && p < spans[d].second;
    if (hidden) continue;
    // A carriage return as itself is what gettext warns of; it stands as {r}.
    if (catalog && text[p] == u'\r') {
      out += u"{r}";
      continue;
    }
    // Only the opening brace is doubled. A "}" needs no escape, because the reader looks for one
    // only after a single "{".
    if (text[p] == u'{') out += u'{';
    out += text[p];
  }
  return Utf16ToUtf8(out);
}

std::string MarkUnitText(const std::u16string& text, const std::vector<RunValues>& runs,
                         const std::vector<CatalogMark>& marks) {
  return MarkRuns(text, runs, marks, MarkForm::Catalog);
}

// Reads the marked string once from left to right, building the plain text; a run's start and
// length come from the size of that text when its marks are met. On false, `error` says why, and
// `text` and `runs` may be half filled.
bool UnmarkUnitText(const std::string& marked, const CatalogUnit& unit, std::u16string& text,
                    std::vector<RunValues>& runs, std::string& error) {
  const size_t runCount = unit.key.runs.size();
  const std::u16string units = Utf8ToUtf16(marked);
  auto kept = [&](size_t d) { return d > 0 && d - 1 < unit.marks.size() && unit.marks[d - 1].kept; };
  text.clear();
  // Starting from the source's runs carries over their other values, such as the style; only start
  // and length are set anew.
  runs = unit.key.runs;
  std::vector<int> state(runCount, 0);  // 0 not seen, 1 open, 2 closed
  for (size_t i = 0; i < units.size();) {
    if (units[i] != u'{') {
      text += units[i++];
      continue;
    }
    // The doubled brace must be tested before placeholders: "{{1}" is the literal text "{1}", not
    // run 1.
    if (i + 1 < units.size() && units[i + 1] == u'{') {
      text += u'{';
      i += 2;
      continue;
    }
    if (units.compare(i, 3, u"{r}") == 0) {
      text += u'\r';
      i += 3;
      continue;
    }
    const size_t close = units.find(u'}', i);
    // Without a closing brace the message quotes at most 12 units of what follows, not the whole
    // rest of the text.
    const std::string inside = close == std::u16string::npos ? Utf16ToUtf8(units.substr(i + 1, 12))
                                                             : Utf16ToUtf8(units.substr(i + 1, close - i - 1));
    const bool closing = !inside.empty() && inside[0] == '/';
    const bool keptMark = !inside.empty() && inside[0] == 'k';
    std::string_view digits = std::string_view(inside).substr(closing || keptMark ? 1 : 0);
    size_t d = 0;
    auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    // The whole inside must be a number after an optional "/" or "k": "{1a}", "{k}" and "{/k1}"
    // are all refused.
    if (close == std::u16string::npos || digits.empty() || problem != std::errc() ||
        end != digits.data() + digits.size()) {
      error = "\"{" + inside + (close == std::u16string::npos ? "" : "}") +
              "\" is not a placeholder (write a \"{\" of the text as \"{{\")";
      return false;
    }
    const std::string name = "{" + inside + "}";
    // This check has to come before `state` and `runs` are indexed with d. With three runs, {3} is
    // refused; {k0} is too, since run 0 is never kept.
    if (d >= runCount || (d == 0 && keptMark)) {
      error = "placeholder " + name + " is not in the source";
      return false;
    }
    // The form must agree with the unit's mark: {2} for a kept run is as wrong as {k2} for one
    // that is translated.
    if (kept(d) != keptMark) {
      error = keptMark ? "placeholder " + name + " is not in the source"
                       : "placeholder " + name + " is not in the source (this run is kept: write {k" +
                             std::to_string(d) + "})";
      return false;
    }
    if (keptMark) {
      // A kept run opens and closes in one step, going from 0 to 2, and its text comes from the
      // source's mark, so a translator can move it but not change it.
      if (state[d] != 0) {
        error = "placeholder " + name + " appears twice";
        return false;
      }
      state[d] = 2;
      runs[d].start = static_cast<LONG>(text.size());
      runs[d].length = static_cast<LONG>(unit.marks[d - 1].keptText.size());
      text += unit.marks[d - 1].keptText;
    } else if (closing) {
      if (state[d] != 1) {
        error = state[d] == 0 ? "placeholder " + name + " comes before {" + std::to_string(d) + "}"
                              : "placeholder " + name + " appears twice";
        return false;
      }
      state[d] = 2;
      // In "Hi {1}all{/1}" run 1 opens at size 3 and closes at size 6, which gives it length 3.
      runs[d].length = static_cast<LONG>(text.size()) - runs[d].start;
    } else {
      if (state[d] != 0) {
        error = "placeholder " + name + " appears twice";
        return false;
      }
      state[d] = 1;
      runs[d].start = static_cast<LONG>(text.size());
    }
    i = close + 1;
  }
  for (size_t d = 0; d < runCount; ++d) {
    // A missing {0} means that run 0 covers the whole translation. If {0} was opened but not
    // closed, the state is 1 and the error below applies.
    if (d == 0 && state[0] == 0) {
      runs[0].start = 0;
      runs[0].length = static_cast<LONG>(text.size());
      continue;
    }
    // Placeholders may stand in a different order from the source's, as word order changes; what
    // counts is that each run was closed.
    if (state[d] == 2) continue;
    const std::string number = std::to_string(d);
    error = kept(d)         ? "placeholder {k" + number + "} is missing"
            : state[d] == 0 ? "placeholder {" + number + "}…{/" + number + "} is missing"
                            : "placeholder {/" + number + "} is missing";
    return false;
  }
  // Placeholders that cross would split a formatted part, and the write-back would lose text;
  // where the source's own runs keep apart or nest, so must the translation's.
  if (!CheckRunTree(unit.key.runs, unit.key.text.size(), unit.key.runs).empty()) return true;
  // Run 0 is left out, and each pair is tried both ways round. "{1}ab{2}cd{/1}ef{/2}" gives run 1
  // from 0 to 4 and run 2 from 2 to 6, and 0 < 2 < 4 < 6 is a crossing. Equal starts or equal ends
  // count as nesting.
  for (size_t a = 1; a < runCount; ++a) {
    for (size_t b = 1; b < runCount; ++b) {
      const LONG aEnd = runs[a].start + runs[a].length, bEnd = runs[b].start + runs[b].length;
      if (runs[a].start < runs[b].start && runs[b].start < aEnd && aEnd < bEnd) {
        const auto name = [&](size_t d) {
          // Appended: gcc 12 wrongly warns (-Wrestrict) on "{" + std::string&&.
          const std::string number = std::to_string(d);
          std::string shown = kept(d) ? "{k" : "{";
          shown += number;
          shown += "}";
          if (!kept(d)) {
            shown += "…{/";
            shown += number;
            shown += "}";
          }
          return shown;
        };
        error =
            "placeholders " + name(a) + " and " + name(b) + " cross (nest one inside the other, or keep them apart)";
        return false;
      }
    }
  }
  return true;
}

std::string CatalogUnit::Source() const { return MarkUnitText(key.text, key.runs, marks); }
// Uses the source's marks, so a kept run shows as the same {kd} on both sides, whatever the answer
// holds there.
std::string CatalogUnit::Target() const { return MarkUnitText(answer.text, answer.runs, marks); }
std::string CatalogUnit::ReviewedEngine() const { return ReviewedIdentity(languages); }

// On false, `error` comes from the memory and `units` may hold a part of the catalog, so it should
// not be used.
bool BuildCatalog(TranslationMemory& memory, std::vector<CatalogUnit>& units, std::string& error) {
  units.clear();
  std::unordered_map<std::string, size_t> unitOf;
  std::unordered_map<int64_t, size_t> unitOfId;
  bool ok = memory.ForEach(
      [&](const MemoryEntry& entry) {
        // The map holds an index and not a pointer, because the vector moves its units as it
        // grows.
        auto [at, added] = unitOf.try_emplace(GroupKey(entry), units.size());
        if (added) {
          units.emplace_back();
          units.back().key = entry.key;
          units.back().answer = entry.answer;
          units.back().languages = LanguagesOf(entry.key.engine);
          units.back().target = TargetLanguageOf(entry.key.engine);
        }
        CatalogUnit& unit = units[at->second];
        const bool correction = IsReviewedKey(entry.key.engine) || entry.answer.reviewed;
        // A correction replaces an answer that is not flagged as reviewed; once a flagged one is
        // in place, later entries leave it alone. Without any correction the first entry's answer
        // stays.
        if (correction && !unit.answer.reviewed) unit.answer = entry.answer;
        // The unit should name a real engine: the first key that is not a reviewed one takes the
        // place of a reviewed key.
        if (IsReviewedKey(unit.key.engine) && !IsReviewedKey(entry.key.engine)) unit.key.engine = entry.key.engine;
        // Entries without a languages part can share a unit though only some of their keys reveal
        // a target, as "apertium:eng-spa" does, so a later entry may supply it.
        if (unit.target.empty()) unit.target = TargetLanguageOf(entry.key.engine);
        for (const std::string& word : entry.unknown) {
          if (std::find(unit.unknown.begin(), unit.unknown.end(), word) == unit.unknown.end())
            unit.unknown.push_back(word);
        }
        unit.ids.push_back(entry.id);
        // Each merged entry's id leads to the same unit, so a use recorded for any of them reaches
        // it.
        unitOfId[entry.id] = at->second;
      },
      error);
  if (!ok) return false;
  // Stands for "no use seen yet"; ranks count up from 0 and mark the order of first use.
  const int64_t unused = std::numeric_limits<int64_t>::max();
  for (CatalogUnit& unit : units) unit.order = unused;
  int64_t rank = 0;
  ok = memory.ForEachUse(
      [&](int64_t entry, const MemoryUse& use) {
        auto found = unitOfId.find(entry);
        if (found == unitOfId.end()) return;
        CatalogUnit& unit = units[found->second];
        // The rank is given before the search for duplicates, at the first use met. A repeated
        // page and element is then dropped, and the earlier use stays with its marks.
        if (unit.order == unused) unit.order = rank++;
        for (const MemoryUse& known : unit.uses) {
          if (known.page == use.page && known.element == use.element) return;
        }
        unit.uses.push_back(use);
      },
      error);
  if (!ok) return false;
  // Units used nowhere keep the memory's order after the others.
  int64_t next = rank;
  for (CatalogUnit& unit : units) {
    if (unit.order == unused) unit.order = next++;
  }
  // Removing and sorting units makes the indexes in unitOf and unitOfId stale, so both maps must
  // not be used from here on. Each unit has its own order number, so the sort has no ties to
  // settle.
  std::erase_if(units, [](const CatalogUnit& unit) { return !HasLetter(unit.key.text); });
  std::sort(units.begin(), units.end(), [](const CatalogUnit& a, const CatalogUnit& b) { return a.order < b.order; });
  for (CatalogUnit& unit : units) {
    // Every run after run 0 gets a mark, kept or not; skipping one would shift the d - 1 indexing
    // that the placeholder functions rely on.
    for (size_t d = 1; d < unit.key.runs.size(); ++d) {
      const RunValues& run = unit.key.runs[d];
      CatalogMark mark;
      mark.run = d;
      // Guards the substr below. A run that is empty or reaches outside the text is not treated as
      // kept, even with the keep style, and so gets ordinary placeholders.
      const bool inside =
          run.start >= 0 && run.length > 0 && size_t(run.start) + size_t(run.length) <= unit.key.text.size();
      mark.kept = (run.style & kRunStyleKeep) != 0 && inside;
      if (mark.kept) mark.keptText = unit.key.text.substr(size_t(run.start), size_t(run.length));
      // The first use that has a meaning for this run supplies it; later uses are not compared.
      for (const MemoryUse& use : unit.uses) {
        if (d - 1 < use.marks.size() && !use.marks[d - 1].empty()) {
          mark.meaning = use.marks[d - 1];
          break;
        }
      }
      unit.marks.push_back(std::move(mark));
    }
  }
  // A context only where two units that go to the same file (of one target language) have the
  // same source.
  std::map<std::pair<std::string, std::string>, std::vector<size_t>> bySource;
  // Source() reads the marks, so this has to follow the loop that fills them. Different units can
  // look alike here: a plain "Home" and a formatted one with only run 0 over the whole text both
  // give "Home".
  for (size_t k = 0; k < units.size(); ++k) bySource[{units[k].target, units[k].Source()}].push_back(k);
  for (auto& [source, same] : bySource) {
    if (same.size() < 2) continue;
    std::map<std::string, int> taken;
    for (size_t k : same) {
      CatalogUnit& unit = units[k];
      std::string name = unit.uses.empty() ? (unit.key.formatted ? "formatted" : "plain") : UseName(unit.uses[0]);
      // The count starts afresh for each group of equal sources. A second unit named
      // "docs/a.html:p" becomes "docs/a.html:p (2)", while the first keeps the bare name.
      if (int count = ++taken[name]; count > 1) name += " (" + std::to_string(count) + ")";
      unit.context = name;
    }
  }
  return true;
}

}  // namespace engines
