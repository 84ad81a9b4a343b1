// The engine's COM classes for documents, windows and collections (internal to html/).
//
// Ownership: a window and every collection hold a reference to their document's object; a
// document object holds its Document node and the documents of its frames; a document knows its
// window only weakly (the window clears the link when it goes), so no cycle forms.
#pragma once

#include <vector>

#include "html/node.h"
#include "html/object_map.h"
#include "html/page_io.h"
#include "platform/com_object.h"

namespace html {

class HtmlWindow;

class HtmlDocument final : public ComObject<HtmlDocument, IHTMLDocument2> {
 public:
  explicit HtmlDocument(Document* document);
  ~HtmlDocument() override;

  HRESULT get_all(IHTMLElementCollection** all) override;
  HRESULT get_body(IHTMLElement** body) override;
  HRESULT get_frames(IHTMLFramesCollection2** frames) override;
  HRESULT get_parentWindow(IHTMLWindow2** window) override;
  HRESULT get_title(BSTR* title) override;

  void* QueryExtraInterface(REFIID riid);

  Document* document() const { return static_cast<Document*>(document_.Get()); }
  ComPtr<IHTMLWindow2> Window();

  // The document shown by a FRAME or IFRAME element of this document; an empty one is made for
  // a frame that has none.
  ComPtr<IHTMLDocument2> FrameDocument(Node* frameElement);
  void SetFrameDocument(Node* frameElement, ComPtr<IHTMLDocument2> frameDocument);
  // FRAME and IFRAME elements in document order.
  std::vector<Node*> FrameElements() const;
  // After one edit of the tree replaced `removed` frame elements by `inserted` ones (each list
  // in document order): every inserted frame takes over the document, and so the window, of
  // the first remaining removed frame with the same src and srcdoc. The removed frame loses
  // it. Inserted frames with no such predecessor keep having none (an empty page on first use).
  void HandOverFrameDocuments(const std::vector<NodeRef>& removed, const std::vector<NodeRef>& inserted);
  bool HasFrameDocuments() const { return !frames_.empty(); }

  ScrollRecord scroll;
  int scrollIntoViewCalls = 0;
  // The id attributes of the elements last scrolled into view, oldest first ("" for a range or
  // an element without one); at most kScrolledIdsKept.
  static constexpr size_t kScrolledIdsKept = 64;
  std::vector<std::u16string> scrolledIds;

 private:
  friend class HtmlWindow;
  NodeRef document_;
  HtmlWindow* window_ = nullptr;  // weak
  struct FrameLink {
    NodeRef element;
    ComPtr<IHTMLDocument2> document;
  };
  std::vector<FrameLink> frames_;
};

class HtmlWindow final : public ComObject<HtmlWindow, IHTMLWindow2> {
 public:
  explicit HtmlWindow(ComPtr<HtmlDocument> document) : document_(std::move(document)) {}
  ~HtmlWindow() override;

  HRESULT get_document(IHTMLDocument2** document) override;
  HRESULT get_frames(IHTMLFramesCollection2** frames) override;
  HRESULT scrollTo(LONG x, LONG y) override;

  void* QueryExtraInterface(REFIID riid);
  HtmlDocument* document() const { return document_.Get(); }

 private:
  ComPtr<HtmlDocument> document_;
};

class FramesCollection final : public ComObject<FramesCollection, IHTMLFramesCollection2> {
 public:
  explicit FramesCollection(ComPtr<HtmlDocument> document) : document_(std::move(document)) {}
  HRESULT item(VARIANT* index, VARIANT* result) override;
  HRESULT get_length(LONG* length) override;

 private:
  ComPtr<HtmlDocument> document_;
};

// `all` of a document (every element and comment below the root, in document order) or
// `children` of an element (its element and comment children). The list is cached until the
// document's elementsVersion changes.
class ElementCollection final : public ComObject<ElementCollection, IHTMLElementCollection> {
 public:
  enum class Scope { Descendants, Children };
  ElementCollection(Node* root, Scope scope);

  HRESULT get_length(LONG* length) override;
  HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override;

 private:
  const std::vector<Node*>& Items();

  ComPtr<IHTMLDocument2> documentObject_;  // keeps the nodes' document alive
  NodeRef root_;
  Scope scope_;
  std::vector<Node*> items_;
  uint64_t itemsVersion_ = 0;
};

// FRAME and IFRAME elements at or below each of `roots`, in order, each held once.
std::vector<NodeRef> FrameElementsWithin(const std::vector<Node*>& roots);

// Private identities through which an object is recognised as ours.
inline constexpr IID kElementObjectIid = {0x5E1A7C20, 0x3B44, 0x4C0E, {0x9A, 0x11, 0x6F, 0x20, 0x71, 0x0D, 0x44, 0x01}};
inline constexpr IID kDocumentObjectIid = {
    0x5E1A7C20, 0x3B44, 0x4C0E, {0x9A, 0x11, 0x6F, 0x20, 0x71, 0x0D, 0x44, 0x02}};
inline constexpr IID kWindowObjectIid = {0x5E1A7C20, 0x3B44, 0x4C0E, {0x9A, 0x11, 0x6F, 0x20, 0x71, 0x0D, 0x44, 0x03}};

HtmlDocument* DocumentImplementation(IUnknown* object);
HtmlWindow* WindowImplementation(IUnknown* object);

// Index from a collection's VARIANT (VT_UINT, VT_I4 and other integer types); false when it is
// not a number.
bool CollectionIndex(const VARIANT& value, LONG& index);

}  // namespace html
