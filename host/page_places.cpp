/*
 * Finds where on a page the texts asked of the engine stand, and names each place by a short
 * element path. The constructor reads the documents once and files their elements by a hash of
 * their text and attributes; Uses looks the asked texts up there, and searches inside longer texts
 * when the hash finds nothing. The index holds the texts as they stand when it is built, so it has
 * to be built before the page is translated. Elements are kept in document order, so an element's
 * descendants are the indices after it up to its `last`, on which the searches rely.
 */
#include "host/page_places.h"

#include <algorithm>
#include <unordered_set>

#include "platform/bstr.h"
#include "platform/variant.h"

namespace host {
namespace {

// The attributes whose texts the component translates, in the order a text is looked for.
constexpr const char* kTextAttributes[] = {"alt", "title", "value", "placeholder", "aria-label", "label"};

// Steps of an element path shown below its anchor (the nearest element with an id, or body).
constexpr size_t kShownSteps = 3;

// The no-break space counts as a blank, so a text matches whether its words are joined by that or
// by a plain space.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0xA0; }

std::string Lower(std::u16string_view text) {
  std::string out = Utf16ToUtf8(text);
  // Changes ASCII letters only, which leaves the bytes of longer UTF-8 characters whole.
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::u16string Attribute(IHTMLElement* element, const char* name) {
  Bstr value;
  Bstr attribute(name);
  // A failed read looks like an empty attribute; PlaceKey gives 0 for both, so neither is filed.
  if (FAILED(element->getAttribute(attribute.Get(), value.Out()))) return {};
  return value.Str();
}

// Ids and the like go into references, which are cut at blanks: keep them short and unbroken.
std::string Unbroken(std::string text, size_t most) {
  if (text.size() > most) {
    // Steps back to the start of a UTF-8 character: with a limit of 40 and a two-byte character at
    // bytes 39 and 40, the cut falls at 39. The dots come on top of the limit.
    size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text.append("...");
  }
  for (char& c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
  }
  return text;
}

}  // namespace

// Blanks are dropped and not merged, so "Hello  world" and "Hello world" both become "Helloworld",
// however the source was wrapped.
std::u16string Packed(std::u16string_view text) {
  std::u16string packed;
  for (char16_t c : text) {
    if (!IsBlank(c)) packed += c;
  }
  return packed;
}

// Gives 0 for a text of blanks only, which callers take as "no text". Each UTF-16 unit is hashed
// as two bytes, the low one first.
uint64_t PlaceKey(std::u16string_view text) {
  // FNV-1a over the characters that are not blanks.
  uint64_t hash = 1469598103934665603ull;
  bool any = false;
  for (char16_t c : text) {
    if (IsBlank(c)) continue;
    any = true;
    hash = (hash ^ (c & 0xFF)) * 1099511628211ull;
    hash = (hash ^ (c >> 8)) * 1099511628211ull;
  }
  return any ? hash : 0;
}

// Expects the tag in lower case, as ReadDocument stores it. The link target is cut because it may
// be of any length.
std::string MarkOf(const std::string& tag, const std::string& href) {
  if (tag == "a" && !href.empty()) return std::string("link to ").append(Unbroken(href, 80));
  if (tag == "a") return "link";
  if (tag == "b" || tag == "strong") return "bold";
  if (tag == "i" || tag == "em" || tag == "cite" || tag == "var") return "italic";
  if (tag == "code" || tag == "tt" || tag == "kbd" || tag == "samp") return "code";
  if (tag == "u" || tag == "ins") return "underlined";
  if (tag == "sup") return "superscript";
  if (tag == "sub") return "subscript";
  return std::string("<").append(tag).append(">");
}

PagePlaces::PagePlaces(const html::OpenedPage& page) {
  if (page.documents.empty()) {
    ReadDocument(page.top.Get(), "");
    return;
  }
  for (const html::OpenedDocument& document : page.documents) {
    // The first document gets no prefix; a frame's paths start with its file, as in
    // "f/menu.html#body/p".
    ReadDocument(document.document.Get(), &document == &page.documents.front() ? "" : document.relativePath + "#");
  }
}

void PagePlaces::ReadDocument(IHTMLDocument2* document, const std::string& prefix) {
  ComPtr<IHTMLElementCollection> all;
  LONG length = 0;
  if (!document || FAILED(document->get_all(all.Out())) || !all || FAILED(all->get_length(&length))) return;
  const int documentIndex = static_cast<int>(documents_.size());
  documents_.push_back(prefix);
  const size_t first = elements_.size();
  // COM gives one object the same IUnknown pointer each time, so it can serve as a key. A parent
  // comes before its children in the collection and is therefore already listed when they look for
  // it.
  std::unordered_map<IUnknown*, int> indexOf;
  std::unordered_map<std::string, int> seenSteps;  // parent index and tag -> how many so far
  for (LONG i = 0; i < length; ++i) {
    Variant index = Variant::UInt(UINT(i));
    Variant empty;
    ComPtr<IDispatch> item;
    Element element;
    if (FAILED(all->item(*index.Get(), *empty.Get(), item.Out())) || !item || !item.As(element.object)) continue;
    Bstr tag;
    // "!" is the tag name of a comment, which has no place in a path.
    if (FAILED(element.object->get_tagName(tag.Out())) || tag.View() == u"!") continue;
    element.tag = Lower(tag.View());
    element.document = documentIndex;
    ComPtr<IHTMLElement> parent;
    if (SUCCEEDED(element.object->get_parentElement(parent.Out())) && parent) {
      ComPtr<IUnknown> identity;
      if (parent.As(identity)) {
        auto found = indexOf.find(identity.Get());
        if (found != indexOf.end()) element.parent = found->second;
      }
    }
    // Counted per parent and tag: the first p below a div is "p", the third "p[3]", unless it has
    // an id, which is shown instead.
    const int count = ++seenSteps[std::to_string(element.parent) + " " + element.tag];
    const std::string id = Utf16ToUtf8(Attribute(element.object.Get(), "id"));
    element.step = element.tag;
    if (!id.empty()) {
      element.step.append("#").append(Unbroken(id, 40));
    } else if (count > 1) {
      element.step.append("[").append(std::to_string(count)).append("]");
    }
    if (element.tag == "a") element.href = Utf16ToUtf8(Attribute(element.object.Get(), "href"));
    Bstr text;
    if (SUCCEEDED(element.object->get_innerText(text.Out()))) {
      element.textKey = PlaceKey(text.View());
      // A text over the limit keeps only its hash, so it can be found whole but not searched for
      // parts.
      if (text.Length() <= kLongestSearched) element.packed = Packed(text.View());
    }
    const int at = static_cast<int>(elements_.size());
    element.last = at;
    ComPtr<IUnknown> identity;
    if (element.object.As(identity)) indexOf[identity.Get()] = at;
    for (const char* name : kTextAttributes) {
      if (uint64_t key = PlaceKey(Attribute(element.object.Get(), name)); key != 0) byText_[key].push_back({at, name});
    }
    // The null name marks the element's own text, as against one of its attributes.
    if (element.textKey != 0) byText_[element.textKey].push_back({at, nullptr});
    elements_.push_back(std::move(element));
  }
  // Going backwards, an element's `last` is final before it is passed to its parent. For body 0,
  // div 1, p 2 inside the div and p 3 inside the body, the div ends at 2 and the body at 3.
  for (size_t i = elements_.size(); i-- > first;) {
    const int parent = elements_[i].parent;
    if (parent >= 0) elements_[size_t(parent)].last = std::max(elements_[size_t(parent)].last, elements_[i].last);
  }
}

// Climbs to the nearest element with an id, or to body, and then writes the steps from there down.
// For body, div, ul, li, a, b it gives "body/../li/a/b": the anchor, one "../" for all that is
// left out, and the last three steps.
std::string PagePlaces::PathOf(int element) const {
  std::vector<const std::string*> steps;
  int at = element;
  for (; at >= 0; at = elements_[size_t(at)].parent) {
    const Element& here = elements_[size_t(at)];
    if (here.tag == "html") break;
    steps.push_back(&here.step);
    if (here.tag == "body" || here.step.find('#') != std::string::npos) break;
  }
  std::string path = documents_[size_t(elements_[size_t(element)].document)];
  // The anchor, then the last few steps below it.
  for (size_t k = steps.size(); k-- > 0;) {
    const bool anchor = k + 1 == steps.size();
    if (!anchor && k >= kShownSteps) {
      if (k + 2 == steps.size()) path += "../";
      continue;
    }
    path += *steps[k];
    if (k > 0) path += "/";
  }
  return path;
}

// Gives one mark for each run after the first, empty when no element fits. A run fits the first
// descendant of the same text that no earlier run took, so "x" in bold followed by "x" in italics
// gives "bold" and then "italic".
std::vector<std::string> PagePlaces::MarksOf(int element, const engines::MemoryKey& key) const {
  std::vector<std::string> marks;
  const Element& block = elements_[size_t(element)];
  std::unordered_set<int> taken;
  for (size_t d = 1; d < key.runs.size(); ++d) {
    const engines::RunValues& run = key.runs[d];
    std::string mark;
    if (run.start >= 0 && run.length > 0 && size_t(run.start) + size_t(run.length) <= key.text.size()) {
      const uint64_t wanted = PlaceKey(std::u16string_view(key.text).substr(size_t(run.start), size_t(run.length)));
      for (int inner = element + 1; wanted != 0 && inner <= block.last; ++inner) {
        if (elements_[size_t(inner)].textKey == wanted && !taken.count(inner)) {
          taken.insert(inner);
          mark = MarkOf(elements_[size_t(inner)].tag, elements_[size_t(inner)].href);
          break;
        }
      }
    }
    marks.push_back(mark);
  }
  return marks;
}

// Once an element holds the text, only its descendants are tried, and a match among them takes its
// place. This ends at the deepest holder along the first match, or at -1. The text must not be
// empty, since an empty one is found everywhere.
int PagePlaces::DeepestHolding(const std::u16string& packed) const {
  int holder = -1;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (holder >= 0 && int(i) > elements_[size_t(holder)].last) break;
    if (elements_[i].packed.find(packed) != std::u16string::npos) holder = int(i);
  }
  return holder;
}

// Each asked text gives at least one use, numbered from 1 in the order of asking, even when its
// element is not found. The engine is taken from the first key.
engines::MemoryPageUses PagePlaces::Uses(const std::string& page, const std::vector<engines::MemoryKey>& asked) const {
  engines::MemoryPageUses uses;
  uses.page = page;
  uses.engine = asked.empty() ? std::string() : asked[0].engine;
  int64_t place = 0;
  size_t searches = 0;
  for (const engines::MemoryKey& key : asked) {
    ++place;
    std::vector<Found> deepest;
    if (auto found = byText_.find(PlaceKey(key.text)); found != byText_.end()) {
      // An element's text found inside an element of the same text stands for it.
      std::unordered_set<int> outer;
      // For a div that holds only a p with "Hi", both carry that text; the div is an ancestor of
      // the p and drops out.
      for (const Found& candidate : found->second) {
        if (candidate.attribute) continue;
        for (int up = elements_[size_t(candidate.element)].parent; up >= 0; up = elements_[size_t(up)].parent)
          outer.insert(up);
      }
      for (const Found& candidate : found->second) {
        if (deepest.size() == kMostPlaces) break;
        if (candidate.attribute || !outer.count(candidate.element)) deepest.push_back(candidate);
      }
    }
    // A text that is part of an element's text (cut at a line break): the deepest element that
    // holds it, where it first stands.
    if (deepest.empty() && searches < kMostSearches) {
      ++searches;
      const std::u16string packed = Packed(key.text);
      if (int holder = packed.empty() ? -1 : DeepestHolding(packed); holder >= 0) deepest.push_back({holder, nullptr});
    }
    if (deepest.empty()) {
      engines::MemoryUse use;
      use.page = page;
      use.place = place;
      uses.uses.push_back({key, std::move(use)});
      continue;
    }
    for (const Found& found : deepest) {
      engines::MemoryUse use;
      use.page = page;
      use.place = place;
      int element = found.element;
      if (key.formatted && !found.attribute) {
        // Elements of the same text inside one another: the text's own is the deepest in which
        // every run finds its element (a formatted part can hold the whole text).
        use.marks = MarksOf(element, key);
        for (int up = elements_[size_t(element)].parent;
             up >= 0 && elements_[size_t(up)].textKey == elements_[size_t(found.element)].textKey;
             up = elements_[size_t(up)].parent) {
          if (std::none_of(use.marks.begin(), use.marks.end(), [](const std::string& mark) { return mark.empty(); }))
            break;
          std::vector<std::string> marks = MarksOf(up, key);
          auto named = [](const std::vector<std::string>& some) {
            return std::count_if(some.begin(), some.end(), [](const std::string& mark) { return !mark.empty(); });
          };
          // Only more named runs move the place outwards, so a tie keeps the deeper element. For a
          // p that holds only a bold "Hello", the b finds no element for the run, the p finds the
          // b, and the p is taken with the mark "bold".
          if (named(marks) > named(use.marks)) {
            use.marks = std::move(marks);
            element = up;
          }
        }
      }
      // An attribute's text is shown behind the element, as in "body/img@alt".
      use.element = PathOf(element) + (found.attribute ? std::string("@") + found.attribute : "");
      uses.uses.push_back({key, std::move(use)});
    }
  }
  return uses;
}

}  // namespace host
