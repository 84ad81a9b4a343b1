// The element objects: every element and comment node gets one object that answers
// IHTMLElement and the interfaces of its kind (internal to html/; others use object_map.h).
#pragma once

#include "html/node.h"
#include "outside/document.h"
#include "platform/com_ptr.h"

namespace html {

// IHTMLElement for every element (and comment). The class that a node gets adds its kind
// interfaces; each object holds its node and its document's object.
class ElementCore : public IHTMLElement {
 public:
  HRESULT get_tagName(BSTR* tag) override;
  HRESULT get_children(IDispatch** children) override;
  HRESULT get_title(BSTR* title) override;
  HRESULT put_title(BSTR title) override;
  HRESULT contains(IHTMLElement* child, VARIANT_BOOL* result) override;
  HRESULT get_innerHTML(BSTR* html) override;
  HRESULT put_innerHTML(BSTR html) override;
  HRESULT get_innerText(BSTR* text) override;
  HRESULT insertAdjacentText(BSTR where, BSTR text) override;
  HRESULT get_outerHTML(BSTR* html) override;
  HRESULT put_outerHTML(BSTR html) override;
  HRESULT scrollIntoView(VARIANT start) override;
  HRESULT get_parentElement(IHTMLElement** parent) override;
  HRESULT getAttribute(BSTR name, BSTR* value) override;
  HRESULT setAttribute(BSTR name, BSTR value) override;
  HRESULT removeAttribute(BSTR name, VARIANT_BOOL* removed) override;

  Node* node() const { return node_.Get(); }

 protected:
  ElementCore() = default;
  virtual ~ElementCore();
  void Bind(Node* node);

 private:
  ComPtr<IHTMLDocument2> documentObject_;  // released after node_
  NodeRef node_;
};

// Makes the object of an element or comment node (the caller checks that none exists).
ComPtr<IHTMLElement> MakeElementObject(Node* node);

// Attribute helpers shared by the kind interfaces: a null BSTR when the attribute is absent.
HRESULT GetAttributeValue(const Node* node, std::string_view name, BSTR* value);
HRESULT SetAttributeValue(Node* node, std::string_view name, BSTR value);
// The text of a node's descendants (text nodes only), as textContent reads it.
std::u16string TextContent(const Node* node);
// Replaces an element's children by one text node (none for empty text).
void ReplaceChildrenWithText(Node* element, std::u16string_view text);

}  // namespace html
