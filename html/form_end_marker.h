// Keeping the text before </form> inside the form.
//
// gumbo 0.10.1 takes a FORM off its stack of open elements on </form> without first inserting
// the text it still holds, so that text lands after the form and merges with what follows. Any
// comment token makes gumbo insert pending text, so before parsing, a marker comment goes right
// before every </form that the tokenizer will read as an end tag (never inside a tag, an
// attribute value, a comment, a doctype or the raw text of SCRIPT, STYLE, TEXTAREA and the
// like). The copy of gumbo's tree drops exactly those comments again, and removes the marker
// from any text, comment or attribute value where a misjudged context may have put it.
//
// The marker is a bogus comment ("<?...>"), not "<!--...-->": should it ever stand in a real
// comment or in a script it ends neither.
#pragma once

#include <string>
#include <string_view>

namespace html {

// The marker as it is inserted, and the data of the comment node that gumbo makes of it.
inline constexpr std::string_view kFormEndMarker = "<?orv-form-end-5c3e91d7a2>";
inline constexpr std::string_view kFormEndMarkerData = "?orv-form-end-5c3e91d7a2";

// Writes `utf8` with the marker before every </form end tag in the data state to `marked` and
// returns true; returns false, leaving `marked` alone, when there is none. `contextTag` is the
// lower-case tag of a fragment's HTML context element, empty for a whole document or a
// fragment in SVG or MathML; a context whose content is raw text gets no markers.
bool MarkFormEnds(std::string_view utf8, std::string_view contextTag, std::string& marked);

// Removes every marker from `utf8`; true when there was one.
bool RemoveFormEndMarkers(std::string& utf8);

}  // namespace html
