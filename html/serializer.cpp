#include "html/serializer.h"

#include <algorithm>
#include <cstdio>

#include "html/tokenizer.h"
#include "platform/ascii.h"
#include "platform/bstr.h"

namespace html {

namespace {

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The cast through unsigned char matters where char is signed: a byte 0xE9 would otherwise widen
// to 0xFFE9. AppendName sends only pure ASCII here and decodes other names as UTF-8.
void AppendAscii(std::string_view text, std::u16string& out) {
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void AppendName(const std::string& name, std::u16string& out) {
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii)
    AppendAscii(name, out);
  else
    out += Utf8ToUtf16(name);
}

// Characters that the parser turns into U+FFFD (or, for CR, into a line feed) when they stand in
// the markup as they are, but keeps when they come as a character reference: control characters
// and noncharacters. Written as references, they survive a save and a reopen.
bool NeedsReference(std::u16string_view text, size_t at, char32_t& code) {
  const char16_t c = text[at];
  code = c;
  if (c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
    // The last two code points of every plane are noncharacters. For example, D83F DFFF gives
    // 0x10000 + 0xFC00 + 0x3FF = 0x1FFFF, whose low bits match the mask, so the pair needs a
    // reference. Other pairs return false and are copied half by half.
    code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[at + 1] - 0xDC00);
    return (code & 0xFFFE) == 0xFFFE;
  }
  // Tab, line feed and form feed survive parsing as they are. Zero is left out because a reference
  // to it is read as U+FFFD too, so writing one would gain nothing.
  if (c < 0x20) return c != u'\t' && c != u'\n' && c != u'\f' && c != 0;
  if (c == 0x7F) return true;
  // C1 controls that no windows-1252 character stands for (a reference to the others would read
  // as that character instead).
  if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return true;
  return (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF;
}

void AppendEscaped(std::u16string_view text, bool inAttribute, std::u16string& out) {
  for (size_t at = 0; at < text.size(); ++at) {
    const char16_t c = text[at];
    char32_t code = 0;
    if (c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != 0xA0 && NeedsReference(text, at, code)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "&#x%X;", static_cast<unsigned>(code));
      for (const char* p = buffer; *p; ++p) out.push_back(static_cast<char16_t>(*p));
      if (code > 0xFFFF) ++at;
      continue;
    }
    switch (c) {
      case 0:
        // The parser drops a NUL from text and reads one in a value as U+FFFD: write what it reads.
        if (inAttribute) out.push_back(u'\xFFFD');
        break;
      case u'&':
        out += u"&amp;";
        break;
      case 0xA0:
        out += u"&nbsp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        if (inAttribute)
          out += u"&quot;";
        else
          out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
}

bool IsRawTextParent(const Node* parent) {
  if (!parent || parent->type != NodeType::Element || parent->elementNamespace != Namespace::Html) return false;
  if (parent->tagName == "noscript") return parent->ownerDocument && parent->ownerDocument->scripting;
  return OneOf(parent->tagName, {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

bool HasAnyOf(std::u16string_view text, std::u16string_view characters) {
  return text.find_first_of(characters) != std::u16string_view::npos;
}

// What the tokenizer makes of CR, CR LF and NUL in raw text and comments (line feeds and U+FFFD):
// written so from the start, they read back as written.
std::u16string Normalised(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out.push_back(u'\n');
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out.push_back(text[i] == 0 ? u'\xFFFD' : text[i]);
    }
  }
  return out;
}

// True when the tokenizer, started in `state` after the start tag `tagName`, reads `text` back
// as characters and then stops at the end tag written after it, and not before.
bool ReadsBackAsRawText(std::u16string_view text, const std::string& tagName, TokenizerState state) {
  std::u16string markup(text);
  markup += u"</";
  AppendAscii(tagName, markup);
  markup.push_back(u'>');
  Tokenizer tokenizer(markup);
  tokenizer.SetState(state);
  tokenizer.SetLastStartTagName(tagName);
  std::u16string read;
  for (;;) {
    const Token& token = tokenizer.Next();
    if (token.kind != TokenKind::Characters) {
      if (token.kind != TokenKind::EndTag || token.name != tagName) return false;
      break;
    }
    read += token.data;
  }
  return read == text && tokenizer.Next().kind == TokenKind::EndOfFile;
}

bool ReadsBackAsComment(std::u16string_view data) {
  std::u16string markup = u"<!--";
  markup += data;
  markup += u"-->";
  Tokenizer tokenizer(markup);
  const Token& token = tokenizer.Next();
  if (token.kind != TokenKind::Comment || token.data != data) return false;
  return tokenizer.Next().kind == TokenKind::EndOfFile;
}

// Puts `breaker` after every '<' that starts `sequence` (ASCII, matched in any case).
std::u16string Broken(std::u16string_view text, std::string_view sequence, char16_t breaker) {
  std::u16string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] != u'<' || text.size() - i < sequence.size()) continue;
    bool match = true;
    for (size_t k = 0; k < sequence.size() && match; ++k) {
      const char16_t c = text[i + k];
      match = c < 0x80 && AsciiLower(static_cast<char>(c)) == sequence[k];
    }
    if (match) out.push_back(breaker);
  }
  return out;
}

std::u16string Replaced(std::u16string_view text, char16_t c, std::u16string_view by) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t each : text) {
    if (each == c)
      out += by;
    else
      out.push_back(each);
  }
  return out;
}

// A line feed right after these start tags is dropped by the parser; one more keeps it.
bool DropsLeadingNewline(const Node* element) {
  return element->elementNamespace == Namespace::Html && OneOf(element->tagName, {"pre", "textarea", "listing"});
}

// StartTag and HeadHasCharset both rely on this test, so a meta that stops the head from getting a
// new declaration is also one that gets rewritten.
bool IsCharsetMeta(const Node* element) {
  if (!element->IsHtmlElement("meta")) return false;
  if (element->FindAttribute("charset")) return true;
  const Attribute* equiv = element->FindAttribute("http-equiv");
  if (!equiv) return false;
  return EqualsIgnoringAsciiCase(equiv->value, u"content-type");
}

struct Writer {
  const SaveOptions* save = nullptr;
  bool charsetWritten = false;
  // A saved page ends at its PLAINTEXT's text: whatever follows would read back as more of it.
  bool stopped = false;

  void StartTag(const Node* element, std::u16string& out) {
    out.push_back(u'<');
    AppendName(element->tagName, out);
    const bool rewrite = save && save->rewriteCharset && IsCharsetMeta(element);
    for (const Attribute& attribute : element->attributes) {
      out.push_back(u' ');
      AppendName(attribute.name, out);
      out += u"=\"";
      if (rewrite && attribute.name == "charset") {
        out += u"utf-8";
      } else if (rewrite && attribute.name == "content") {
        out += u"text/html; charset=utf-8";
      } else {
        AppendEscaped(attribute.value, true, out);
      }
      out.push_back(u'"');
    }
    // A content-type pragma without content declares nothing: it is given the declaration.
    if (rewrite && !element->FindAttribute("charset") && !element->FindAttribute("content")) {
      out += u" content=\"text/html; charset=utf-8\"";
    }
    out.push_back(u'>');
    if (rewrite) charsetWritten = true;
    // With a first text of "\nabc" the output holds two line feeds: the parser drops the first and
    // the second remains as content. The added one belongs to the start tag, so AppendStartTag
    // gives it too.
    if (DropsLeadingNewline(element) && element->firstChild && element->firstChild->IsText() &&
        !element->firstChild->data.empty() && element->firstChild->data[0] == u'\n') {
      out.push_back(u'\n');
    }
  }

  void EndTag(const Node* element, std::u16string& out) {
    if (IsVoidElement(element) || stopped) return;
    out += u"</";
    AppendName(element->tagName, out);
    out.push_back(u'>');
  }

  // Everything of a node but an element's end tag; true when the walk should enter its children.
  bool Open(const Node* node, std::u16string& out) {
    switch (node->type) {
      case NodeType::Element:
        StartTag(node, out);
        if (save && save->rewriteCharset && node->IsHtmlElement("head") && !HeadHasCharset(node)) {
          out += u"<meta charset=\"utf-8\">";
          charsetWritten = true;
        }
        if (IsRawTextParent(node) && OnlyText(node)) {
          // The text as one: an end tag split over two text nodes is still found.
          out += RawTextAsWritten(MergedText(node), node);
          if (save && node->tagName == "plaintext") stopped = true;
          return false;
        }
        return !IsVoidElement(node);
      case NodeType::Text:
        AppendCharacterData(node->data, node->parent, out);
        return false;
      case NodeType::Comment:
        out += u"<!--";
        out += CommentDataAsWritten(node->data);
        out += u"-->";
        return false;
      case NodeType::Doctype:
        Doctype(node, out);
        return false;
      case NodeType::Document:
        return true;
    }
    return false;
  }

  static bool OnlyText(const Node* element) {
    for (const Node* child = element->firstChild; child; child = child->nextSibling) {
      if (!child->IsText()) return false;
    }
    return true;
  }

  static std::u16string MergedText(const Node* element) {
    std::u16string text;
    for (const Node* child = element->firstChild; child; child = child->nextSibling) text += child->data;
    return text;
  }

  static bool HeadHasCharset(const Node* head) {
    for (const Node* n = head->firstChild; n; n = n->NextInTree(head)) {
      if (n->IsElement() && IsCharsetMeta(n)) return true;
    }
    return false;
  }

  static void Doctype(const Node* node, std::u16string& out) {
    out += u"<!DOCTYPE ";
    AppendName(node->tagName, out);
    const Attribute* publicId = node->FindAttribute("public");
    const Attribute* systemId = node->FindAttribute("system");
    if (publicId) {
      out += u" PUBLIC \"";
      out += publicId->value;
      out.push_back(u'"');
      if (systemId) {
        out += u" \"";
        out += systemId->value;
        out.push_back(u'"');
      }
    } else if (systemId) {
      out += u" SYSTEM \"";
      out += systemId->value;
      out.push_back(u'"');
    }
    out.push_back(u'>');
  }

  // Serializes the descendants of `root` (and `root` itself when `includeRoot`), iteratively.
  void Walk(const Node* root, bool includeRoot, std::u16string& out) {
    if (includeRoot && !Open(root, out)) {
      if (root->IsElement()) EndTag(root, out);
      return;
    }
    if (root->type == NodeType::Element && IsVoidElement(root)) return;
    const Node* node = root->firstChild;
    while (node && !stopped) {
      if (Open(node, out) && node->firstChild) {
        node = node->firstChild;
        continue;
      }
      if (node->IsElement()) EndTag(node, out);
      // Climb to the next node, closing the elements that end here.
      while (node != root && !node->nextSibling) {
        node = node->parent;
        if (node == root) break;
        if (node->IsElement()) EndTag(node, out);
      }
      if (node == root) break;
      node = node->nextSibling;
    }
    if (includeRoot && root->IsElement()) EndTag(root, out);
  }
};

}  // namespace

bool IsVoidElement(const Node* element) {
  return element->type == NodeType::Element && element->elementNamespace == Namespace::Html &&
         OneOf(element->tagName, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                                  "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// A fresh Writer has no save options, so charset declarations come out unchanged here and in the
// node and children serializers below.
void AppendStartTag(const Node* element, std::u16string& out) { Writer().StartTag(element, out); }
void AppendEndTag(const Node* element, std::u16string& out) { Writer().EndTag(element, out); }

void AppendCharacterData(std::u16string_view data, const Node* parent, std::u16string& out) {
  if (IsRawTextParent(parent))
    out += RawTextAsWritten(data, parent);
  else
    AppendEscaped(data, false, out);
}

std::u16string RawTextAsWritten(std::u16string_view text, const Node* element) {
  if (!HasAnyOf(text, std::u16string_view(u"<\r\0", 3))) return std::u16string(text);
  const std::string& tag = element->tagName;
  if (tag == "plaintext") return Normalised(text);
  const TokenizerState state = tag == "script" ? TokenizerState::ScriptData : TokenizerState::Rawtext;
  if (ReadsBackAsRawText(text, tag, state)) return std::u16string(text);
  std::u16string written = Normalised(text);
  if (ReadsBackAsRawText(written, tag, state)) return written;
  // Scripts and style sheets read "<\/" as "</" inside their strings; the text of the other
  // elements is shown or ignored, and a zero-width space keeps it looking as it was.
  const bool code = tag == "script" || tag == "style";
  const char16_t breaker = code ? u'\\' : u'\x200B';
  written = Broken(written, "</" + tag, breaker);
  if (ReadsBackAsRawText(written, tag, state)) return written;
  if (code) {
    written = Broken(written, "<!--", breaker);
    if (ReadsBackAsRawText(written, tag, state)) return written;
  }
  return Broken(written, "<", breaker);
}

std::u16string CommentDataAsWritten(std::u16string_view data) {
  if (!HasAnyOf(data, std::u16string_view(u"-<>\r\0", 5)) || ReadsBackAsComment(data)) return std::u16string(data);
  std::u16string written = Normalised(data);
  if (ReadsBackAsComment(written)) return written;
  written = Replaced(written, u'>', u"&gt;");
  if (ReadsBackAsComment(written)) return written;
  written = Replaced(written, u'<', u"&lt;");
  if (ReadsBackAsComment(written)) return written;
  return std::u16string();
}

void SerializeNodeTo(const Node* node, std::u16string& out) { Writer().Walk(node, true, out); }
void SerializeChildrenTo(const Node* node, std::u16string& out) { Writer().Walk(node, false, out); }

std::u16string SerializeNode(const Node* node) {
  std::u16string out;
  SerializeNodeTo(node, out);
  return out;
}

std::u16string SerializeChildren(const Node* node) {
  std::u16string out;
  SerializeChildrenTo(node, out);
  return out;
}

std::u16string SerializeDocumentText(const Document* document, const SaveOptions& options) {
  Writer writer;
  writer.save = &options;
  std::u16string out;
  writer.Walk(document, false, out);
  // Can be decided only after the walk, since a meta outside the head also sets the flag when it
  // is rewritten.
  if (options.rewriteCharset && !writer.charsetWritten) {
    // No head to carry it (a document without one): the declaration goes first.
    out.insert(0, u"<meta charset=\"utf-8\">");
  }
  return out;
}

}  // namespace html
