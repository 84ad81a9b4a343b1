// The memory's units as an XLIFF 1.2 file, for CAT tools (OmegaT, Okapi, Trados, memoQ), valid
// under the OASIS strict schema:
//
//   <trans-unit id="e42" approved="yes">
//     <source>Read the <g id="1">guide</g> and run <ph id="k2" ctype="x-kept">ls -l</ph>.</source>
//     <target state="final">Lea la <g id="1">guía</g> y ejecute <ph id="k2" ctype="x-kept">ls -l</ph>.</target>
//     <note from="orvhtml">{1}…{/1}: link to intro.html; ...</note>
//     <context-group name="e42-1" purpose="location">...</context-group>
//   </trans-unit>
//
// A run is a <g> around its words when the runs of the text nest, an <x/> when it has none, and
// a <bpt>/<ept> pair (joined by rid) where runs cross; a kept run is a <ph> holding its text.
// None carries markup of the page, so none can break it. An engine's answer is
// state="needs-review-translation"; a reviewed one state="final" with approved="yes". The
// unit's id ("e" and its first entry's id) stays the same across exports; its context, when it
// needs one, is its resname. Characters XML cannot hold (controls) travel as <x ctype="x-char">.
#pragma once

#include <string>
#include <vector>

#include "engines/memory_catalog.h"
#include "engines/memory_po.h"

namespace engines {

std::string WriteXliff(const std::vector<const CatalogUnit*>& units, const TranslationFileHeader& header,
                       const std::string& base);

// Reads the trans-units of an XLIFF 1.2 file into entries in the marked form, with their line;
// `language` gets the first file's target-language. A unit is ready when approved="yes" or its
// target's state is translated, final or signed-off (or has no state). False with a message
// for a file that is not XML or not XLIFF; a unit whose inline codes do not read is given with
// a target that names the problem ("{?" ...) so that the import refuses it with its line.
bool ReadXliff(const std::string& text, std::vector<TranslatorEntry>& entries, std::string& language,
               std::string& error);

}  // namespace engines
