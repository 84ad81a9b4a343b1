// The names that SVG and MathML spell with capitals, and the attributes that live in the XLink,
// XML and XMLNS namespaces: the tree builder turns the lower-case names of the tokenizer back
// into them for elements inside SVG and MathML.
#pragma once

#include <string>
#include <string_view>

namespace html {

// The SVG spelling of a lower-case element name ("foreignobject" -> "foreignObject"); the name
// itself when SVG spells it in lower case.
std::string_view SvgElementName(std::string_view lowerCaseName);
// The same for attributes of SVG elements ("viewbox" -> "viewBox").
std::string_view SvgAttributeName(std::string_view lowerCaseName);
// MathML's one capitalised attribute ("definitionurl" -> "definitionURL").
std::string_view MathMlAttributeName(std::string_view lowerCaseName);

// For an attribute of an SVG or MathML element: the namespace prefix it stands in ("xlink",
// "xml", "xmlns") and its local name, when the name is one that the parser puts in a namespace
// ("xlink:href" -> "xlink", "href"; "xmlns" -> "xmlns", "xmlns"); empty otherwise. Our tree keeps
// such attributes under their qualified name, as written.
struct ForeignAttributeName {
  std::string_view prefix;
  std::string_view localName;
};
ForeignAttributeName NamespacedAttribute(std::string_view name);

}  // namespace html
