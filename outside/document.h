// The document object model contract: the operations through which the component reads and
// changes a page. The HTML engine (html/) implements them; the component sees pages only here.
//
// Conventions: a get_ method that gives an interface or a BSTR hands the caller a reference or
// a string to release or free; S_OK with a null result means "nothing there" (an absent
// attribute, an index past the end). Input pointers and strings are borrowed for the call.
// Collections are indexed from 0 through item(index, empty): the first VARIANT holds the index
// as VT_UINT or VT_I4, the second is VT_EMPTY.
#pragma once

#include "platform/bstr.h"
#include "platform/unknown.h"
#include "platform/variant.h"

struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLFramesCollection2;
struct IHTMLWindow2;
struct IHTMLTxtRange;

struct IHTMLDocument2 : IDispatch {
  static constexpr IID iid = {0x9383E8DC, 0xD966, 0x4A51, {0x83, 0xB0, 0x30, 0xAA, 0x62, 0xA2, 0x92, 0x88}};
  virtual HRESULT get_all(IHTMLElementCollection** all) = 0;
  virtual HRESULT get_body(IHTMLElement** body) = 0;  // null when the document has none
  virtual HRESULT get_frames(IHTMLFramesCollection2** frames) = 0;
  virtual HRESULT get_parentWindow(IHTMLWindow2** window) = 0;
  virtual HRESULT get_title(BSTR* title) = 0;
};

// The frames of a document, in document order; item gives a VARIANT holding the frame's window
// as VT_DISPATCH (VT_EMPTY past the end).
struct IHTMLFramesCollection2 : IDispatch {
  static constexpr IID iid = {0xA889D7A6, 0x7257, 0x417D, {0xA9, 0x9F, 0xD2, 0x60, 0x49, 0xA8, 0x9E, 0x37}};
  virtual HRESULT item(VARIANT* index, VARIANT* result) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
};

struct IHTMLWindow2 : IDispatch {
  static constexpr IID iid = {0xC964FB07, 0x08BA, 0x40B6, {0x87, 0x67, 0x87, 0x53, 0x44, 0x8B, 0xE0, 0x4E}};
  virtual HRESULT get_document(IHTMLDocument2** document) = 0;
  virtual HRESULT get_frames(IHTMLFramesCollection2** frames) = 0;
  virtual HRESULT scrollTo(LONG x, LONG y) = 0;
};

// Live: it reflects every change of the tree.
struct IHTMLElementCollection : IDispatch {
  static constexpr IID iid = {0x2686F57D, 0xB010, 0x4019, {0xBC, 0x73, 0xFB, 0xEB, 0x77, 0xB4, 0x98, 0x60}};
  virtual HRESULT get_length(LONG* length) = 0;
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
};

struct IHTMLElement : IDispatch {
  static constexpr IID iid = {0x7C0B27BB, 0x6366, 0x46F5, {0xA7, 0x61, 0xD7, 0x35, 0x41, 0x4F, 0x96, 0x15}};
  virtual HRESULT get_tagName(BSTR* tag) = 0;              // upper case; "!" for a comment
  virtual HRESULT get_children(IDispatch** children) = 0;  // an IHTMLElementCollection
  virtual HRESULT get_title(BSTR* title) = 0;              // null when the attribute is absent
  virtual HRESULT put_title(BSTR title) = 0;
  virtual HRESULT contains(IHTMLElement* child, VARIANT_BOOL* result) = 0;  // true for itself
  virtual HRESULT get_innerHTML(BSTR* html) = 0;
  virtual HRESULT put_innerHTML(BSTR html) = 0;
  virtual HRESULT get_innerText(BSTR* text) = 0;
  // where: "BeforeBegin", "AfterBegin", "BeforeEnd" or "AfterEnd", in any case; plain text.
  virtual HRESULT insertAdjacentText(BSTR where, BSTR text) = 0;
  virtual HRESULT get_outerHTML(BSTR* html) = 0;
  // Replaces the element by the parsed nodes; the element stays alive, detached.
  virtual HRESULT put_outerHTML(BSTR html) = 0;
  virtual HRESULT scrollIntoView(VARIANT start) = 0;
  virtual HRESULT get_parentElement(IHTMLElement** parent) = 0;
  virtual HRESULT getAttribute(BSTR name, BSTR* value) = 0;  // null when absent
  virtual HRESULT setAttribute(BSTR name, BSTR value) = 0;
  // removed (may be null): whether the element had the attribute.
  virtual HRESULT removeAttribute(BSTR name, VARIANT_BOOL* removed) = 0;
};

// A range over the rendered text of the element that created it.
struct IHTMLTxtRange : IDispatch {
  static constexpr IID iid = {0x208C1561, 0x0455, 0x4F58, {0x88, 0xD3, 0x2C, 0x5B, 0xD1, 0x0C, 0x07, 0xFC}};
  virtual HRESULT get_htmlText(BSTR* html) = 0;
  virtual HRESULT put_text(BSTR text) = 0;
  virtual HRESULT get_text(BSTR* text) = 0;
  virtual HRESULT parentElement(IHTMLElement** parent) = 0;
  virtual HRESULT duplicate(IHTMLTxtRange** copy) = 0;
  virtual HRESULT inRange(IHTMLTxtRange* other, VARIANT_BOOL* result) = 0;
  virtual HRESULT isEqual(IHTMLTxtRange* other, VARIANT_BOOL* result) = 0;
  virtual HRESULT scrollIntoView(VARIANT_BOOL start) = 0;
  virtual HRESULT collapse(VARIANT_BOOL start) = 0;
  // unit: "Character" in any case (E_INVALIDARG otherwise); moved: how far it went.
  virtual HRESULT moveStart(BSTR unit, LONG count, LONG* moved) = 0;
  virtual HRESULT moveEnd(BSTR unit, LONG count, LONG* moved) = 0;
  virtual HRESULT moveToElementText(IHTMLElement* element) = 0;
  // how: "StartToStart", "EndToEnd", "StartToEnd" or "EndToStart".
  virtual HRESULT setEndPoint(BSTR how, IHTMLTxtRange* source) = 0;
  virtual HRESULT compareEndPoints(BSTR how, IHTMLTxtRange* source, LONG* result) = 0;
  // flags: 0, 2 (whole words), 4 (match case), or both.
  virtual HRESULT findText(BSTR text, LONG count, LONG flags, VARIANT_BOOL* found) = 0;
};

// Answered by the HTML engine's own text ranges, for a caller that asks where many ranges start
// inside this range's text while the document stays as it is. OffsetOfStart gives the same
// answer as this bisection over Character positions, for textLength = the length of this
// range's text: lo = 0, hi = textLength - 1; a copy of this range has its start moved by
// mid = (lo + hi) / 2 characters (no move at all while mid is not 0: -1); its start compared
// with `inner`'s start ("StartToStart"): equal gives textLength less the length of the copy's
// text; otherwise -1 once lo = hi, or lo (or hi) moves to mid, to the other bound when it was
// mid already. It costs one walk over this range's text, kept for the next questions, plus a
// constant per question asked in document order. -1 also when textLength is 0 or less;
// E_INVALIDARG for a range that is not one of the engine's with the same owner.
struct IOrvTextRangeOffsets : IUnknown {
  static constexpr IID iid = {0x5B0C9E41, 0x7A2D, 0x4C6F, {0x9E, 0x13, 0x48, 0xD7, 0x21, 0x6A, 0xC0, 0x3B}};
  virtual HRESULT OffsetOfStart(IHTMLTxtRange* inner, LONG textLength, LONG* offset) = 0;
};

// Answered by the HTML engine's own text ranges: moves this range onto `element`'s text without
// blanks at either end (the blank rule of the translation modes), where moveToElementText, then
// get_text, trimming it and findText of the trimmed text with `count` from a range over the
// element's text would leave it, and gives that text's length (and the text itself when `text`
// is not null). The answers come from one walk of the owner, kept while the document stays as it
// is; a walk is made when none is kept, but once the document has changed since one was made,
// only with ELEMENTTEXT_WALKWHENSTALE in `flags`.
// S_OK: moved. S_FALSE: the element shows no such text (a blank, empty or hidden element, or
// one outside the owner); nothing moved. E_NOTIMPL: no kept walk to answer from, or a text the
// search would not reach within `count`; nothing moved, the caller locates the text itself.
// With ELEMENTTEXT_EDGESONLY (and no `text` asked for), once the document has changed the range
// may be placed by looking only at the text's edges: *length is then -1 (not known).
constexpr LONG ELEMENTTEXT_WALKWHENSTALE = 1;
constexpr LONG ELEMENTTEXT_EDGESONLY = 2;
struct IOrvElementTextSpans : IUnknown {
  static constexpr IID iid = {0x2E7A4C19, 0x5D3B, 0x4F82, {0xA6, 0x0C, 0x91, 0x3E, 0x58, 0xB2, 0x7D, 0x14}};
  virtual HRESULT MoveToTrimmedElementText(IHTMLElement* element, LONG count, LONG flags, LONG* length, BSTR* text) = 0;
};

constexpr LONG FINDTEXT_WHOLEWORD = 2;
constexpr LONG FINDTEXT_MATCHCASE = 4;

struct IHTMLBodyElement : IDispatch {
  static constexpr IID iid = {0x3338649A, 0xC378, 0x42BF, {0xA9, 0xD5, 0x82, 0x2B, 0xE3, 0xB8, 0xF0, 0x44}};
  virtual HRESULT createTextRange(IHTMLTxtRange** range) = 0;
};

struct IHTMLButtonElement : IDispatch {
  static constexpr IID iid = {0xCF5DC056, 0xC433, 0x468C, {0xB6, 0xAC, 0x96, 0x36, 0x43, 0x00, 0xB5, 0x79}};
  virtual HRESULT createTextRange(IHTMLTxtRange** range) = 0;
};

struct IHTMLTextAreaElement : IDispatch {
  static constexpr IID iid = {0x23A06B52, 0x357D, 0x43E1, {0x91, 0x4A, 0x70, 0x8A, 0x96, 0x71, 0x0E, 0x38}};
  virtual HRESULT createTextRange(IHTMLTxtRange** range) = 0;
};

struct IHTMLAreaElement : IDispatch {
  static constexpr IID iid = {0xF8B96CC6, 0x2CFE, 0x46D7, {0x8C, 0x66, 0xF6, 0xE5, 0x49, 0x0F, 0xFE, 0x65}};
  virtual HRESULT get_alt(BSTR* alt) = 0;  // null when absent
  virtual HRESULT put_alt(BSTR alt) = 0;
};

struct IHTMLImgElement : IDispatch {
  static constexpr IID iid = {0x679789A2, 0x4CDF, 0x4A2A, {0xA0, 0x43, 0x93, 0xE3, 0xF7, 0x82, 0xBD, 0x8D}};
  virtual HRESULT get_alt(BSTR* alt) = 0;  // null when absent
  virtual HRESULT put_alt(BSTR alt) = 0;
};

// Every INPUT answers it, whatever its type.
struct IHTMLInputButtonElement : IDispatch {
  static constexpr IID iid = {0xEDD2CE50, 0x250C, 0x427B, {0x99, 0x21, 0x1A, 0xB4, 0x87, 0x5C, 0xA3, 0x5F}};
  virtual HRESULT get_type(BSTR* type) = 0;  // lower case; "text" when absent or unknown
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT put_value(BSTR value) = 0;
};

// Every INPUT answers it too.
struct IHTMLOptionButtonElement : IDispatch {
  static constexpr IID iid = {0x9124675A, 0x99C6, 0x4096, {0xA6, 0x24, 0x7C, 0x65, 0x0A, 0x0A, 0xD2, 0x6C}};
  virtual HRESULT get_checked(VARIANT_BOOL* checked) = 0;
};

struct IHTMLTitleElement : IDispatch {
  static constexpr IID iid = {0xB8A67C6C, 0xBBDE, 0x4E0B, {0xA7, 0xB2, 0x69, 0x06, 0xF1, 0x13, 0xFC, 0x5C}};
  virtual HRESULT get_text(BSTR* text) = 0;
  virtual HRESULT put_text(BSTR text) = 0;
};

struct IHTMLOptionElement : IDispatch {
  static constexpr IID iid = {0xFB0A41A1, 0x5048, 0x4B92, {0xB8, 0x31, 0x09, 0x1F, 0x5E, 0xF5, 0x1A, 0x8B}};
  virtual HRESULT get_text(BSTR* text) = 0;  // its text with blanks collapsed and stripped
  virtual HRESULT put_text(BSTR text) = 0;
  virtual HRESULT get_value(BSTR* value) = 0;
};

// Its options, those inside OPTGROUP included.
struct IHTMLSelectElement : IDispatch {
  static constexpr IID iid = {0xCA9A1DE1, 0xFC7C, 0x4EDF, {0xB3, 0x79, 0x06, 0xDC, 0x98, 0x06, 0x97, 0x18}};
  virtual HRESULT get_length(LONG* length) = 0;
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** option) = 0;
};

struct IHTMLFontElement : IDispatch {
  static constexpr IID iid = {0x239CF3B8, 0x5A2E, 0x4843, {0x8E, 0xC5, 0xCA, 0xE8, 0x60, 0x3A, 0xB8, 0x8F}};
  virtual HRESULT get_face(BSTR* face) = 0;  // null when absent
  virtual HRESULT put_face(BSTR face) = 0;
};

struct IHTMLCommentElement : IDispatch {
  static constexpr IID iid = {0x0A0CE1DC, 0x70AB, 0x49F3, {0x98, 0xD3, 0x52, 0xF7, 0x84, 0x9D, 0x9F, 0x22}};
  virtual HRESULT get_text(BSTR* text) = 0;  // "<!--...-->"
};

// Interfaces that tell an element's kind; the component only asks whether an element answers.
struct IHTMLHeaderElement : IDispatch {
  static constexpr IID iid = {0x91A94383, 0x1E21, 0x44C2, {0x87, 0x77, 0x09, 0xC2, 0xC0, 0xA7, 0xF8, 0xFB}};
};
struct IHTMLBRElement : IDispatch {
  static constexpr IID iid = {0xE44AE727, 0x246F, 0x476B, {0xB0, 0x73, 0x70, 0x83, 0x05, 0xFB, 0xF7, 0xC4}};
};
struct IHTMLTableCell : IDispatch {
  static constexpr IID iid = {0x94FFC14D, 0xB32C, 0x4C94, {0xB9, 0x37, 0x7B, 0x8F, 0x71, 0x9E, 0x58, 0xC0}};
};
struct IHTMLTableCaption : IDispatch {
  static constexpr IID iid = {0x82714A00, 0x47DD, 0x4F41, {0xB6, 0x2C, 0x9C, 0xE9, 0x04, 0xB1, 0xB1, 0x3C}};
};
struct IHTMLLIElement : IDispatch {
  static constexpr IID iid = {0x1A85C3B9, 0xE6D5, 0x44D7, {0x9D, 0x9A, 0x32, 0x86, 0x98, 0x00, 0xCB, 0x91}};
};
struct IHTMLDivElement : IDispatch {
  static constexpr IID iid = {0xEAB6DBBF, 0xB178, 0x4201, {0x80, 0x3C, 0x7C, 0x28, 0xCF, 0x51, 0xA7, 0x56}};
};
struct IHTMLDDElement : IDispatch {
  static constexpr IID iid = {0x973CFEB5, 0xF021, 0x4936, {0xA1, 0x13, 0xB4, 0x83, 0x2B, 0xAD, 0x41, 0x9C}};
};
struct IHTMLDTElement : IDispatch {
  static constexpr IID iid = {0xB8A42CB6, 0xA5CA, 0x4FC3, {0x82, 0x9D, 0x57, 0xA9, 0xBB, 0xFF, 0xF6, 0x45}};
};
struct IHTMLParaElement : IDispatch {
  static constexpr IID iid = {0xC831FC58, 0xD857, 0x4B49, {0x92, 0x8C, 0x32, 0x42, 0x7A, 0x46, 0x79, 0x78}};
};
struct IHTMLTable : IDispatch {
  static constexpr IID iid = {0x236E90C3, 0xF3D4, 0x4303, {0x82, 0x69, 0x93, 0xD5, 0x40, 0x58, 0x19, 0x07}};
};
struct IHTMLTableRow : IDispatch {
  static constexpr IID iid = {0x92635BD2, 0x9C93, 0x4C74, {0xAE, 0xB9, 0x8E, 0x72, 0x5F, 0xD6, 0x7C, 0x44}};
};
struct IHTMLTableCol : IDispatch {
  static constexpr IID iid = {0x77DBA955, 0xEFD9, 0x4A0A, {0x89, 0x4C, 0xF7, 0x96, 0x0F, 0x04, 0x98, 0xDD}};
};
struct IHTMLTableSection : IDispatch {
  static constexpr IID iid = {0x54E45E83, 0xB655, 0x4155, {0xA3, 0x30, 0x99, 0xCF, 0xF2, 0xD2, 0xF4, 0x71}};
};
struct IHTMLFormElement : IDispatch {
  static constexpr IID iid = {0x72DF121C, 0xB347, 0x4E86, {0x81, 0x43, 0x56, 0x28, 0xA5, 0xC7, 0x06, 0x4C}};
};
struct IHTMLDListElement : IDispatch {
  static constexpr IID iid = {0xA05384A5, 0x3F4E, 0x4B0B, {0xA8, 0x89, 0x31, 0x81, 0x57, 0xE7, 0x4E, 0x86}};
};
struct IHTMLOListElement : IDispatch {
  static constexpr IID iid = {0xD426E310, 0x9ACC, 0x4E29, {0x80, 0xB2, 0x6B, 0x8E, 0x76, 0xD4, 0x6A, 0x53}};
};
struct IHTMLUListElement : IDispatch {
  static constexpr IID iid = {0xD1B6444E, 0xB26C, 0x41F4, {0x86, 0x7D, 0xAB, 0x2B, 0xF5, 0x16, 0xB9, 0xBF}};
};

inline constexpr IID IID_IHTMLDocument2 = IHTMLDocument2::iid;
inline constexpr IID IID_IHTMLWindow2 = IHTMLWindow2::iid;
inline constexpr IID IID_IHTMLFramesCollection2 = IHTMLFramesCollection2::iid;
inline constexpr IID IID_IHTMLElementCollection = IHTMLElementCollection::iid;
inline constexpr IID IID_IHTMLElement = IHTMLElement::iid;
inline constexpr IID IID_IHTMLBodyElement = IHTMLBodyElement::iid;
inline constexpr IID IID_IHTMLTxtRange = IHTMLTxtRange::iid;
inline constexpr IID IID_IHTMLAreaElement = IHTMLAreaElement::iid;
inline constexpr IID IID_IHTMLImgElement = IHTMLImgElement::iid;
inline constexpr IID IID_IHTMLButtonElement = IHTMLButtonElement::iid;
inline constexpr IID IID_IHTMLTextAreaElement = IHTMLTextAreaElement::iid;
inline constexpr IID IID_IHTMLInputButtonElement = IHTMLInputButtonElement::iid;
inline constexpr IID IID_IHTMLOptionButtonElement = IHTMLOptionButtonElement::iid;
inline constexpr IID IID_IHTMLTitleElement = IHTMLTitleElement::iid;
inline constexpr IID IID_IHTMLOptionElement = IHTMLOptionElement::iid;
inline constexpr IID IID_IHTMLSelectElement = IHTMLSelectElement::iid;
inline constexpr IID IID_IHTMLFontElement = IHTMLFontElement::iid;
inline constexpr IID IID_IHTMLHeaderElement = IHTMLHeaderElement::iid;
inline constexpr IID IID_IHTMLBRElement = IHTMLBRElement::iid;
inline constexpr IID IID_IHTMLTableCell = IHTMLTableCell::iid;
inline constexpr IID IID_IHTMLTableCaption = IHTMLTableCaption::iid;
inline constexpr IID IID_IHTMLLIElement = IHTMLLIElement::iid;
inline constexpr IID IID_IHTMLDivElement = IHTMLDivElement::iid;
inline constexpr IID IID_IHTMLDDElement = IHTMLDDElement::iid;
inline constexpr IID IID_IHTMLDTElement = IHTMLDTElement::iid;
inline constexpr IID IID_IHTMLParaElement = IHTMLParaElement::iid;
inline constexpr IID IID_IHTMLTable = IHTMLTable::iid;
inline constexpr IID IID_IHTMLTableRow = IHTMLTableRow::iid;
inline constexpr IID IID_IHTMLTableCol = IHTMLTableCol::iid;
inline constexpr IID IID_IHTMLTableSection = IHTMLTableSection::iid;
inline constexpr IID IID_IHTMLFormElement = IHTMLFormElement::iid;
inline constexpr IID IID_IHTMLDListElement = IHTMLDListElement::iid;
inline constexpr IID IID_IHTMLOListElement = IHTMLOListElement::iid;
inline constexpr IID IID_IHTMLUListElement = IHTMLUListElement::iid;
inline constexpr IID IID_IHTMLCommentElement = IHTMLCommentElement::iid;
