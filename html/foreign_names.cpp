/*
 * Turns lower-case names back into the mixed-case spellings of SVG and MathML, and splits known
 * namespaced attributes into a prefix and a local name. A spelling lookup for SVG goes from a
 * public function to a function-local table that is built and sorted on first use and only read
 * afterwards. A name without a special spelling comes back unchanged, so callers need no test for
 * a miss, while the namespace lookup signals a miss with two empty views. Results are views of
 * string literals or of the caller's own argument, so they must not outlive the name passed in.
 */
#include "html/foreign_names.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace html {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// A lower-case name -> spelling table, sorted once for a binary search.
class Spellings {
 public:
  // The lists may be written in any order, but Find needs them sorted by the lower-case key; keys
  // must be unique, or the smaller spelling would win.
  explicit Spellings(std::vector<Pair> pairs) : pairs_(std::move(pairs)) { std::sort(pairs_.begin(), pairs_.end()); }
  std::string_view Find(std::string_view name) const {
    // This gives the first key not less than the name, which may be another key or the end. "rect"
    // lands on "textpath" in the element table, fails the equality test and comes back as "rect".
    auto found = std::lower_bound(pairs_.begin(), pairs_.end(), name,
                                  [](const Pair& pair, std::string_view key) { return pair.first < key; });
    return found != pairs_.end() && found->first == name ? found->second : name;
  }

 private:
  // Sorted by first from construction on; the views do not own their text, so entries must come
  // from storage that lasts, such as literals.
  std::vector<Pair> pairs_;
};

const Spellings& SvgElements() {
  static const Spellings spellings({
      {"altglyph", "altGlyph"},
      {"altglyphdef", "altGlyphDef"},
      {"altglyphitem", "altGlyphItem"},
      {"animatecolor", "animateColor"},
      {"animatemotion", "animateMotion"},
      {"animatetransform", "animateTransform"},
      {"clippath", "clipPath"},
      {"feblend", "feBlend"},
      {"fecolormatrix", "feColorMatrix"},
      {"fecomponenttransfer", "feComponentTransfer"},
      {"fecomposite", "feComposite"},
      {"feconvolvematrix", "feConvolveMatrix"},
      {"fediffuselighting", "feDiffuseLighting"},
      {"fedisplacementmap", "feDisplacementMap"},
      {"fedistantlight", "feDistantLight"},
      {"fedropshadow", "feDropShadow"},
      {"feflood", "feFlood"},
      {"fefunca", "feFuncA"},
      {"fefuncb", "feFuncB"},
      {"fefuncg", "feFuncG"},
      {"fefuncr", "feFuncR"},
      {"fegaussianblur", "feGaussianBlur"},
      {"feimage", "feImage"},
      {"femerge", "feMerge"},
      {"femergenode", "feMergeNode"},
      {"femorphology", "feMorphology"},
      {"feoffset", "feOffset"},
      {"fepointlight", "fePointLight"},
      {"fespecularlighting", "feSpecularLighting"},
      {"fespotlight", "feSpotLight"},
      {"fetile", "feTile"},
      {"feturbulence", "feTurbulence"},
      {"foreignobject", "foreignObject"},
      {"glyphref", "glyphRef"},
      {"lineargradient", "linearGradient"},
      {"radialgradient", "radialGradient"},
      {"textpath", "textPath"},
  });
  return spellings;
}

// Kept apart from the element table because a spelling holds only for its own kind: "viewbox"
// changes as an attribute but not as an element name.
const Spellings& SvgAttributes() {
  static const Spellings spellings({
      {"attributename", "attributeName"},
      {"attributetype", "attributeType"},
      {"basefrequency", "baseFrequency"},
      {"baseprofile", "baseProfile"},
      {"calcmode", "calcMode"},
      {"clippathunits", "clipPathUnits"},
      {"diffuseconstant", "diffuseConstant"},
      {"edgemode", "edgeMode"},
      {"filterunits", "filterUnits"},
      {"glyphref", "glyphRef"},
      {"gradienttransform", "gradientTransform"},
      {"gradientunits", "gradientUnits"},
      {"kernelmatrix", "kernelMatrix"},
      {"kernelunitlength", "kernelUnitLength"},
      {"keypoints", "keyPoints"},
      {"keysplines", "keySplines"},
      {"keytimes", "keyTimes"},
      {"lengthadjust", "lengthAdjust"},
      {"limitingconeangle", "limitingConeAngle"},
      {"markerheight", "markerHeight"},
      {"markerunits", "markerUnits"},
      {"markerwidth", "markerWidth"},
      {"maskcontentunits", "maskContentUnits"},
      {"maskunits", "maskUnits"},
      {"numoctaves", "numOctaves"},
      {"pathlength", "pathLength"},
      {"patterncontentunits", "patternContentUnits"},
      {"patterntransform", "patternTransform"},
      {"patternunits", "patternUnits"},
      {"pointsatx", "pointsAtX"},
      {"pointsaty", "pointsAtY"},
      {"pointsatz", "pointsAtZ"},
      {"preservealpha", "preserveAlpha"},
      {"preserveaspectratio", "preserveAspectRatio"},
      {"primitiveunits", "primitiveUnits"},
      {"refx", "refX"},
      {"refy", "refY"},
      {"repeatcount", "repeatCount"},
      {"repeatdur", "repeatDur"},
      {"requiredextensions", "requiredExtensions"},
      {"requiredfeatures", "requiredFeatures"},
      {"specularconstant", "specularConstant"},
      {"specularexponent", "specularExponent"},
      {"spreadmethod", "spreadMethod"},
      {"startoffset", "startOffset"},
      {"stddeviation", "stdDeviation"},
      {"stitchtiles", "stitchTiles"},
      {"surfacescale", "surfaceScale"},
      {"systemlanguage", "systemLanguage"},
      {"tablevalues", "tableValues"},
      {"targetx", "targetX"},
      {"targety", "targetY"},
      {"textlength", "textLength"},
      {"viewbox", "viewBox"},
      {"viewtarget", "viewTarget"},
      {"xchannelselector", "xChannelSelector"},
      {"ychannelselector", "yChannelSelector"},
      {"zoomandpan", "zoomAndPan"},
  });
  return spellings;
}

}  // namespace

std::string_view SvgElementName(std::string_view lowerCaseName) { return SvgElements().Find(lowerCaseName); }

std::string_view SvgAttributeName(std::string_view lowerCaseName) { return SvgAttributes().Find(lowerCaseName); }

std::string_view MathMlAttributeName(std::string_view lowerCaseName) {
  return lowerCaseName == "definitionurl" ? std::string_view("definitionURL") : lowerCaseName;
}

// Matching is exact and case-sensitive, so the name must already be in lower case.
ForeignAttributeName NamespacedAttribute(std::string_view name) {
  static constexpr std::string_view kXlink[] = {"actuate", "arcrole", "href", "role", "show", "title", "type"};
  if (name.starts_with("xlink:")) {
    // Skips the six characters of "xlink:", so "xlink:href" leaves "href", still a view into the
    // argument.
    std::string_view local = name.substr(6);
    for (std::string_view known : kXlink) {
      if (local == known) return {"xlink", local};
    }
    // An unlisted local part, as in "xlink:foo", gets no namespace despite its prefix.
    return {};
  }
  // Only these two xml names count; "xml:lang" gives "xml" and "lang", while "xml:base" falls
  // through to the empty result.
  if (name == "xml:lang" || name == "xml:space") return {"xml", name.substr(4)};
  if (name == "xmlns") return {"xmlns", "xmlns"};
  if (name == "xmlns:xlink") return {"xmlns", "xlink"};
  return {};
}

}  // namespace html
