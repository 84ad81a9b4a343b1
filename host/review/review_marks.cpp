/*
 * Puts numbered marks around texts and later turns them into HTML attributes. MarkedText writes
 * the marks as private use characters; TagMarkedPage reads them back from the serialised UTF-8 in
 * one pass. The pass copies the page without the marks it reads and keeps a stack of open elements
 * and spans, while the tags and attributes to add are collected as inserts with their positions.
 * They are merged only at the end, because whether a text can have a span is known only at its
 * closing mark.
 */
#include "host/review/review_marks.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/ascii.h"

namespace review {
namespace {

constexpr char16_t kOpen = 0xE000;
constexpr char16_t kEnd = 0xE001;
constexpr char16_t kClose = 0xE002;
constexpr char16_t kDigitZero = 0xE010;

// In UTF-8 every mark is three bytes: EE 80 and a third byte from 0x80.
constexpr unsigned char kLead = 0xEE, kSecond = 0x80;
// These are the third bytes of the characters above: U+E000 is EE 80 80, and the digit 7, U+E017,
// is EE 80 97.
constexpr unsigned char kOpenByte = 0x80, kEndByte = 0x81, kCloseByte = 0x82, kDigitByte = 0x90;

std::u16string Digits(int id) {
  std::u16string digits;
  for (char c : std::to_string(id)) digits += static_cast<char16_t>(kDigitZero + (c - '0'));
  return digits;
}

// Compares exactly, so the caller lowers the name first. A void element has no end tag and must
// not stay on the stack.
bool IsVoid(std::string_view name) {
  static const std::string_view kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                           "input", "link", "meta", "param", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// Tags inside these elements are read as text, so a span there would show up as letters.
bool IsRawText(std::string_view name) {
  static const std::string_view kRaw[] = {"script", "style",   "title",    "textarea", "xmp",
                                          "iframe", "noembed", "noframes", "noscript", "plaintext"};
  return std::find(std::begin(kRaw), std::end(kRaw), name) != std::end(kRaw);
}

// Good for one Run, which uses up its state. It holds views of the page and the prefix, so both
// must outlive it.
class Tagger {
 public:
  Tagger(std::string_view html, std::string_view prefix) : in_(html), prefix_(prefix) {
    out_.reserve(html.size() + html.size() / 8);
  }

  std::string Run() {
    while (at_ < in_.size()) {
      if (AtMark()) {
        TextMark();
      } else if (in_[at_] == '<') {
        Markup();
      } else {
        out_ += in_[at_++];
      }
    }
    // The insert is emptied, not erased, because the other open texts refer to their inserts by
    // index.
    for (auto& [id, open] : opens_) inserts_[open.insert].text.clear();  // never closed: no span
    return Assemble();
  }

 private:
  // Stays in elements_ after its end tag, so indexes remain valid and a number can still be given
  // to it.
  struct Element {
    std::string name;
    size_t attributesAt = 0;  // where data-orv attributes go: just after the name
    std::string ids, attributeIds;
  };
  struct Entry {
    int element = -1;  // -1 for a span of ours
    int markId = -1;
  };
  // Remembers where a text began: its opening span's insert, to be emptied if the span cannot
  // stand, and the elements around it, to find a holder.
  struct Open {
    size_t insert = 0;
    std::vector<int> elements;  // the open elements where it opened
  };
  // `at` is an offset in out_, which holds no inserted text, so later inserts never shift it.
  struct Insert {
    size_t at;
    std::string text;
  };

  bool AtMark() const {
    return at_ + 2 < in_.size() && static_cast<unsigned char>(in_[at_]) == kLead &&
           static_cast<unsigned char>(in_[at_ + 1]) == kSecond;
  }
  // Reads one mark; false (and the bytes dropped) for one that does not read.
  bool ReadMark(bool& opening, int& id) {
    // Reads the kind, then digits up to the end mark. For text 12 the third bytes are 80, 91, 92,
    // 81, giving 1 and then 1 * 10 + 2. A mark without digits, or one broken off by an ordinary
    // character, gives false.
    const unsigned char kind = static_cast<unsigned char>(in_[at_ + 2]);
    at_ += 3;
    opening = kind == kOpenByte;
    id = 0;
    bool digits = false;
    while (AtMark()) {
      const unsigned char third = static_cast<unsigned char>(in_[at_ + 2]);
      at_ += 3;
      if (third == kEndByte) return (kind == kOpenByte || kind == kCloseByte) && digits;
      if (third < kDigitByte || third > kDigitByte + 9) return false;
      id = id * 10 + (third - kDigitByte);
      digits = true;
    }
    return false;
  }

  std::string SpanFor(int id) const {
    std::string span = "<span data-orv=\"";
    span += prefix_;
    span += std::to_string(id);
    span += "\">";
    return span;
  }

  std::vector<int> OpenElements() const {
    std::vector<int> elements;
    for (const Entry& entry : stack_) {
      if (entry.element >= 0) elements.push_back(entry.element);
    }
    return elements;
  }

  void AddId(std::string& list, int id) {
    if (!list.empty()) list += ' ';
    list += prefix_;
    list += std::to_string(id);
  }

  void TextMark() {
    bool opening = false;
    int id = 0;
    if (!ReadMark(opening, id)) return;
    if (opening) {
      // The index is taken before the push, so it names the insert added on the next line.
      Open open{inserts_.size(), OpenElements()};
      // Inside svg or math an HTML span cannot stand. The empty insert keeps the index valid, and
      // with no stack entry the closing mark falls through to the search for a holder.
      inserts_.push_back({out_.size(), foreign_ > 0 ? "" : SpanFor(id)});
      if (foreign_ == 0) stack_.push_back({-1, id});
      opens_[id] = std::move(open);
      return;
    }
    auto found = opens_.find(id);
    // A closing mark whose text was never opened is dropped.
    if (found == opens_.end()) return;
    Open open = std::move(found->second);
    opens_.erase(found);
    // The span is on top of the stack only if everything opened within the text was closed again;
    // only then do the two tags nest properly.
    if (!stack_.empty() && stack_.back().element < 0 && stack_.back().markId == id) {
      stack_.pop_back();
      inserts_.push_back({out_.size(), "</span>"});
      return;
    }
    inserts_[open.insert].text.clear();
    // The given-up span must leave the stack too, or a later end tag would still meet it.
    stack_.erase(std::remove_if(stack_.begin(), stack_.end(),
                                [&](const Entry& entry) { return entry.element < 0 && entry.markId == id; }),
                 stack_.end());
    // The nearest element that holds the whole text.
    const std::vector<int> now = OpenElements();
    int holder = -1;
    // Follows the two element lists while they agree and keeps the last common one. Opened in {0,
    // 1, 2} and closed in {0, 1, 4}, the text goes to element 1. With nothing in common there is
    // no holder and the number is not written.
    for (size_t k = 0; k < now.size() && k < open.elements.size() && now[k] == open.elements[k]; ++k) holder = now[k];
    if (holder >= 0) AddId(elements_[holder].ids, id);
  }

  // Copies up to and with `end`, or to the end of the page.
  void CopyThrough(std::string_view end) {
    size_t stop = in_.find(end, at_);
    stop = stop == std::string_view::npos ? in_.size() : stop + end.size();
    out_.append(in_.substr(at_, stop - at_));
    at_ = stop;
  }

  std::string ReadName() {
    std::string name;
    while (at_ < in_.size() && !IsAsciiWhitespace(in_[at_]) && in_[at_] != '>' && in_[at_] != '/') {
      name += in_[at_++];
    }
    return name;
  }

  // Copies a tag's attributes through its '>', the marks in their values taken out and their
  // numbers given to `element`; true when the tag closes itself ("/>").
  bool CopyAttributes(int element) {
    char quote = 0;
    bool selfClosing = false;
    while (at_ < in_.size()) {
      if (AtMark()) {
        bool opening = false;
        int id = 0;
        // Only opening marks count, or each text would be listed twice. End tags pass -1, so their
        // marks are dropped.
        if (ReadMark(opening, id) && opening && element >= 0) AddId(elements_[element].attributeIds, id);
        continue;
      }
      const char c = in_[at_++];
      out_ += c;
      // Inside quotes a '>' does not end the tag and a '/' does not count as self-closing.
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      } else if (!IsAsciiWhitespace(c)) {
        // Holds whether the last character outside quotes that was not a space was a slash, so
        // "<br / >" counts too.
        selfClosing = c == '/';
      }
    }
    return selfClosing;
  }

  void Markup() {
    if (in_.substr(at_, 4) == "<!--") return CopyThrough("-->");
    if (in_.substr(at_, 2) == "<!" || in_.substr(at_, 2) == "<?") return CopyThrough(">");
    if (in_.substr(at_, 2) == "</") {
      out_ += "</";
      at_ += 2;
      const std::string name = AsciiLowered(ReadName());
      out_ += name;
      CopyAttributes(-1);
      EndTag(name);
      return;
    }
    out_ += '<';
    ++at_;
    std::string name = ReadName();
    out_ += name;
    name = AsciiLowered(name);
    const int element = static_cast<int>(elements_.size());
    // Recorded before the attributes are read and also for void elements, so a text in the alt of
    // an img still gets its element. The offset is the one just behind the name.
    elements_.push_back({name, out_.size(), {}, {}});
    const bool selfClosing = CopyAttributes(element);
    if (selfClosing || IsVoid(name)) return;
    stack_.push_back({element, -1});
    if (name == "svg" || name == "math") ++foreign_;
    // The element is already on the stack, so the end tag at which RawText stops is handled by the
    // normal path.
    if (IsRawText(name) && foreign_ == 0) RawText(element, name);
  }

  // The content of a raw text element, up to its end tag, with the marks taken out.
  void RawText(int element, const std::string& name) {
    const std::string end = "</" + name;
    while (at_ < in_.size()) {
      if (in_[at_] == '<' && at_ + end.size() <= in_.size() && StartsWithIgnoringAsciiCase(in_.substr(at_), end)) {
        // Leaves at_ on the '<', so that Run reads the end tag next.
        return;
      }
      if (AtMark()) {
        bool opening = false;
        int id = 0;
        if (ReadMark(opening, id) && opening) AddId(elements_[element].attributeIds, id);
        continue;
      }
      out_ += in_[at_++];
    }
  }

  // Closes the nearest open element of that name and everything above it. An end tag that matches
  // nothing leaves the stack as it is.
  void EndTag(const std::string& name) {
    auto match = std::find_if(stack_.rbegin(), stack_.rend(), [&](const Entry& entry) {
      return entry.element >= 0 && elements_[entry.element].name == name;
    });
    if (match == stack_.rend()) return;
    // The index of the match: with three entries and the match at the bottom, rend - match is 1
    // and keep is 0.
    const size_t keep = static_cast<size_t>(stack_.rend() - match) - 1;
    for (size_t k = keep; k < stack_.size(); ++k) {
      const Entry& entry = stack_[k];
      if (entry.element >= 0) {
        const std::string& closed = elements_[entry.element].name;
        if (closed == "svg" || closed == "math") --foreign_;
      } else if (auto open = opens_.find(entry.markId); open != opens_.end()) {
        // Its span would be closed here by the parser: it gets the holding element instead.
        inserts_[open->second.insert].text.clear();
      }
    }
    stack_.resize(keep);
  }

  std::string Assemble() {
    for (const Element& element : elements_) {
      std::string attributes;
      if (!element.ids.empty()) attributes += " data-orv=\"" + element.ids + "\"";
      if (!element.attributeIds.empty()) attributes += " data-orv-attr=\"" + element.attributeIds + "\"";
      if (!attributes.empty()) inserts_.push_back({element.attributesAt, attributes});
    }
    // Stable, because inserts at the same offset must keep the order they were made in: an empty
    // text's opening span comes before its closing one.
    std::stable_sort(inserts_.begin(), inserts_.end(), [](const Insert& a, const Insert& b) { return a.at < b.at; });
    std::string result;
    result.reserve(out_.size() + inserts_.size() * 24);
    size_t copied = 0;
    for (const Insert& insert : inserts_) {
      // Relies on the sorted order: insert.at is never below `copied`.
      result.append(out_, copied, insert.at - copied);
      result += insert.text;
      copied = insert.at;
    }
    result.append(out_, copied, std::string::npos);
    return result;
  }

  std::string_view in_;
  std::string_view prefix_;
  size_t at_ = 0;
  std::string out_;
  std::vector<Element> elements_;
  std::vector<Entry> stack_;
  std::unordered_map<int, Open> opens_;
  std::vector<Insert> inserts_;
  int foreign_ = 0;
};

}  // namespace

std::u16string MarkedText(int id, std::u16string_view text) {
  const std::u16string digits = Digits(id);
  std::u16string marked;
  // Four units for the two openers and two end marks, plus the digits twice: text 12 around three
  // letters takes 3 + 4 + 4 = 11.
  marked.reserve(text.size() + 2 * digits.size() + 4);
  marked += kOpen;
  marked += digits;
  marked += kEnd;
  marked += text;
  marked += kClose;
  marked += digits;
  marked += kEnd;
  return marked;
}

size_t OpeningMarkLength(int id) { return Digits(id).size() + 2; }

std::string TagMarkedPage(std::string_view html, std::string_view prefix) { return Tagger(html, prefix).Run(); }

}  // namespace review
