#include "html/save_check.h"

#include "html/parser.h"
#include "html/serializer.h"
#include "html/tree_compare.h"
#include "platform/ascii.h"

namespace html {

namespace {

// Each round removes or unwraps one element; a page that needs more is not a page to save.
constexpr int kRounds = 16;

bool IsForeignRoot(const Node* node) {
  return (node->elementNamespace == Namespace::Svg && node->tagName == "svg") ||
         (node->elementNamespace == Namespace::MathMl && node->tagName == "math");
}

// A FORM in a FORM, or a SELECT in a SELECT: read again, the inner one's start tag is dropped.
bool IsNestedForm(const Node* node) {
  const bool form = node->IsHtmlElement("form");
  if (!form && !node->IsHtmlElement("select")) return false;
  for (const Node* up = node->parent; up; up = up->parent) {
    if (up->IsHtmlElement(form ? "form" : "select")) return true;
  }
  return false;
}

bool IsRawTextElement(const Node* node) {
  if (node->elementNamespace != Namespace::Html) return false;
  for (const char* name : {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext", "noscript"}) {
    if (node->tagName == name) return true;
  }
  return false;
}

bool IsCulprit(const Node* node) {
  return node->IsElement() && (IsForeignRoot(node) || IsNestedForm(node) || IsRawTextElement(node));
}

// The element to neutralise for a difference at `at`: the nearest enclosing one, else the
// nearest before it in document order (what the parser read before a node decides how it reads
// the node), else the nearest after it.
Node* Culprit(const Node* at) {
  for (const Node* node = at; node; node = node->parent) {
    if (IsCulprit(node)) return const_cast<Node*>(node);
  }
  for (const Node* node = at; node; node = node->PreviousInTree()) {
    if (IsCulprit(node)) return const_cast<Node*>(node);
  }
  // Else the nearest after it: a text that reads back merged with the one after an element that
  // is not read back (a FORM in a FORM) differs before that element.
  for (const Node* node = at->NextInTree(); node; node = node->NextInTree()) {
    if (IsCulprit(node)) return const_cast<Node*>(node);
  }
  return nullptr;
}

std::string Shown(const Node* element) {
  std::string name = element->tagName;
  for (char& c : name) c = AsciiUpper(c);
  return name;
}

std::string Neutralise(Document* document, Node* element) {
  NodeRef hold(element);
  if (IsNestedForm(element)) {
    while (Node* child = element->firstChild) document->InsertBefore(element->parent, child, element);
    document->RemoveChild(element);
    return "a " + Shown(element) + " inside another " + Shown(element) +
           " was unwrapped (its content kept): read again, it would have changed the page";
  }
  document->RemoveChild(element);
  return "a " + Shown(element) + " element was removed with its content: read again, it would have changed the page";
}

// A NOSCRIPT inside a NOSCRIPT (the parser makes one only without scripts): read by a browser
// that runs them, the inner one's end tag ends the outer one's text, and what follows it is
// markup. Both hide and show their content together, so the inner one is unwrapped.
bool IsNestedNoscript(const Node* node) {
  if (!node->IsHtmlElement("noscript")) return false;
  for (const Node* up = node->parent; up; up = up->parent) {
    if (up->IsHtmlElement("noscript")) return true;
  }
  return false;
}

void UnwrapNestedNoscripts(Document* document, std::vector<std::string>& notes) {
  std::vector<NodeRef> nested;
  for (Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if (IsNestedNoscript(node)) nested.emplace_back(node);
  }
  for (const NodeRef& held : nested) {
    Node* element = held.Get();
    while (Node* child = element->firstChild) document->InsertBefore(element->parent, child, element);
    document->RemoveChild(element);
  }
  if (!nested.empty()) {
    notes.push_back(
        "a NOSCRIPT inside another NOSCRIPT was unwrapped (its content kept): read by a browser that "
        "runs scripts, its end would have ended the outer one");
  }
}

// A FORM in a FORM, or a SELECT in a SELECT, with no TEMPLATE between them never reads back:
// the inner one's start tag is dropped (in a TEMPLATE's content the parser keeps no form). So
// each is unwrapped before the first round, however many there are, as the rounds would unwrap
// them one by one: seventeen FORMs that misnested end tags nest ran out of rounds, and the page
// was refused.
bool IsNestedFormOutsideTemplate(const Node* node) {
  const bool form = node->IsHtmlElement("form");
  if (!form && !node->IsHtmlElement("select")) return false;
  for (const Node* up = node->parent; up && !up->IsHtmlElement("template"); up = up->parent) {
    if (up->IsHtmlElement(form ? "form" : "select")) return true;
  }
  return false;
}

void UnwrapNestedForms(Document* document, std::vector<std::string>& notes) {
  std::vector<NodeRef> nested;
  for (Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if (IsNestedFormOutsideTemplate(node)) nested.emplace_back(node);
  }
  bool formSaid = false, selectSaid = false;
  for (const NodeRef& held : nested) {
    Node* element = held.Get();
    bool& said = element->IsHtmlElement("form") ? formSaid : selectSaid;
    const std::string note = Neutralise(document, element);
    if (!said) notes.push_back(note);
    said = true;
  }
}

bool IsRawTextToWrite(const Node* node) {
  return node->elementNamespace == Namespace::Html && IsRawTextElement(node) &&
         (node->tagName != "noscript" || node->ownerDocument->scripting);
}

// Raw text and comments that the serializer cannot write as they are (html/serializer.h) take,
// in the tree, the text it writes: so the tree we keep is the tree saved. Gives the first
// PLAINTEXT element, or null.
Node* TakeWrittenText(Document* document) {
  Node* plaintext = nullptr;
  for (Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if (node->type == NodeType::Comment) {
      std::u16string written = CommentDataAsWritten(node->data);
      if (written != node->data) document->ReplaceData(node, 0, static_cast<uint32_t>(node->data.size()), written);
      continue;
    }
    if (!node->IsElement() || !IsRawTextToWrite(node)) continue;
    if (!plaintext && node->tagName == "plaintext") plaintext = node;
    if (!node->firstChild) continue;
    Node* first = node->firstChild;
    std::u16string written;
    if (first == node->lastChild) {
      if (!first->IsText()) continue;
      written = RawTextAsWritten(first->data, node);
      if (written == first->data) continue;
    } else {
      std::u16string text;
      bool onlyText = true;
      for (const Node* child = first; child && onlyText; child = child->nextSibling) {
        onlyText = child->IsText();
        text += child->data;
      }
      if (!onlyText) continue;
      written = RawTextAsWritten(text, node);
      while (node->firstChild != node->lastChild) document->RemoveChild(node->lastChild);
    }
    document->ReplaceData(first, 0, static_cast<uint32_t>(first->data.size()), written);
  }
  return plaintext;
}

bool InSelectedContent(const Node* node) {
  for (const Node* up = node->parent; up; up = up->parent) {
    if (up->IsHtmlElement("selectedcontent")) return true;
  }
  return false;
}

// A SELECTEDCONTENT holds the parser's copy of its selected option, and the comparison passes
// over it; but an OPTION or SELECT in it (where the parser put markup, or copied an option's
// SELECT) would not read back: a SELECT there ends the SELECT around it, and an OPTION there,
// once read, is replaced by the copy of itself. They are unwrapped, their content kept.
bool UnwrapControlsInSelectedContent(Document* document) {
  std::vector<NodeRef> controls;
  for (Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if ((node->IsHtmlElement("option") || node->IsHtmlElement("select")) && InSelectedContent(node)) {
      controls.emplace_back(node);
    }
  }
  for (const NodeRef& held : controls) {
    Node* element = held.Get();
    while (Node* child = element->firstChild) document->InsertBefore(element->parent, child, element);
    document->RemoveChild(element);
  }
  return !controls.empty();
}

// A SELECTEDCONTENT that an option fills takes that option's copy now, as reading the page
// would make it: the tree kept is the tree read back (the copy that the page held may no longer
// be the option's: a translated or neutralised option, markup that reads back otherwise).
void FillSelectedContents(Document* document) {
  std::vector<std::pair<NodeRef, NodeRef>> fills;
  for (Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if (!node->IsHtmlElement("selectedcontent")) continue;
    if (const Node* option = OptionThatFills(node))
      fills.emplace_back(NodeRef(node), NodeRef(const_cast<Node*>(option)));
  }
  for (const auto& [held, from] : fills) {
    Node* selectedContent = held.Get();
    const Node* option = from.Get();
    if (option->Contains(selectedContent)) continue;
    while (Node* child = selectedContent->firstChild) document->RemoveChild(child);
    document->AppendCopiesOfChildren(option, selectedContent);
  }
}

// A saved page ends with the text of its first PLAINTEXT: one more (an edit's, or the copy of an
// option's that a SELECTEDCONTENT holds, which comes first in the page) would end it early, and
// what stands after it would be lost. Every PLAINTEXT but the first outside a SELECTEDCONTENT is
// unwrapped, its text kept (a SELECTEDCONTENT's copy is made again from its option when the page
// is read, so unwrapping one there loses nothing and is not said).
void KeepOnePlaintext(Document* document, std::vector<std::string>& notes) {
  std::vector<NodeRef> others;
  bool kept = false;
  bool said = false;
  for (Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if (!node->IsHtmlElement("plaintext")) continue;
    const bool copy = InSelectedContent(node);
    if (!copy && !kept) {
      kept = true;
      continue;
    }
    others.emplace_back(node);
    if (!copy && !said) {
      notes.push_back("a PLAINTEXT after the first was unwrapped (its text kept): a saved page ends with the first");
      said = true;
    }
  }
  for (const NodeRef& held : others) {
    Node* element = held.Get();
    while (Node* child = element->firstChild) document->InsertBefore(element->parent, child, element);
    document->RemoveChild(element);
  }
}

// A saved page ends with its PLAINTEXT's text. What the tree holds after it (a table the
// PLAINTEXT was put in front of, what an edit appended) would be lost: the PLAINTEXT goes to
// the end of its TEMPLATE or of the body instead, and only what stands after that is given up.
void PutPlaintextLast(Document* document, Node* plaintext) {
  if (!plaintext || !plaintext->NextSkippingChildren(document)) return;
  NodeRef hold(plaintext);
  // Its TEMPLATE's content when it is in one (the parser put it there), else the body.
  Node* end = document->Body();
  for (Node* up = plaintext->parent; up; up = up->parent) {
    if (up->IsHtmlElement("template")) {
      end = up;
      break;
    }
  }
  if (end && end->Contains(plaintext)) document->AppendChild(end, plaintext);
  // The body stays, empty (the parser makes one at the end of the page anyway).
  Node* body = document->Body();
  for (Node* next = plaintext->NextSkippingChildren(document); next;) {
    if (next == body) {
      while (body->firstChild) document->RemoveChild(body->firstChild);
      next = body->NextSkippingChildren(document);
      continue;
    }
    Node* after = next->NextSkippingChildren(document);
    document->RemoveChild(next);
    next = after;
  }
}

}  // namespace

bool MayReadBackOtherwise(const Document* document) {
  for (const Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if (!node->IsElement()) continue;
    if (node->elementNamespace != Namespace::Html || IsNestedForm(node) || IsNestedNoscript(node)) return true;
    if (node->IsHtmlElement("option") && InSelectedContent(node)) return true;
  }
  return false;
}

CheckedSave SerializeDocumentChecked(Document* document, const SaveOptions& options) {
  CheckedSave result;
  UnwrapNestedNoscripts(document, result.notes);
  UnwrapNestedForms(document, result.notes);
  // Each SELECTEDCONTENT as reading the page fills it, again after each neutralising (which may
  // change the option it copies): with no control in it, and no PLAINTEXT but the first.
  bool controlsSaid = false;
  auto settle = [&] {
    if (UnwrapControlsInSelectedContent(document) && !controlsSaid) {
      result.notes.push_back(
          "an OPTION or SELECT inside a SELECTEDCONTENT was unwrapped (its content kept): read again, the copy of "
          "the selected option would have replaced it");
      controlsSaid = true;
    }
    FillSelectedContents(document);
    UnwrapControlsInSelectedContent(document);
    KeepOnePlaintext(document, result.notes);
  };
  settle();
  PutPlaintextLast(document, TakeWrittenText(document));
  CompareOptions compare;
  compare.charsetRewritten = options.rewriteCharset;
  compare.readWithScripting = true;
  compare.heldWithScripting = document->scripting;
  for (int round = 0; round < kRounds; ++round) {
    result.text = SerializeDocumentText(document, options);
    NodeRef readBack(new Document());
    std::string error;
    ParseOptions parse;
    parse.scripting = true;
    ParseDocumentText(result.text, static_cast<Document*>(readBack.Get()), error, parse);
    const TreeComparison comparison = CompareTrees(document, readBack.Get(), compare);
    if (comparison.match != TreeMatch::Different) {
      result.ok = true;
      return result;
    }
    Node* culprit = comparison.at ? Culprit(comparison.at) : nullptr;
    if (!culprit) break;
    result.notes.push_back(Neutralise(document, culprit));
    settle();
  }
  result.text.clear();
  result.error = "its markup would not read back as the page it is (parsed again, it builds other elements)";
  return result;
}

}  // namespace html
