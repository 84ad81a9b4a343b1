// What a translated page must keep: every text a reader sees, read through the object model, and
// a folding that makes a translation by our test engines compare equal to its source.
//
//   std::u16string before = textcheck::WordCharacters(textcheck::PageText(document));
//   ... translate ...
//   textcheck::IsSubsequence(before, textcheck::WordCharacters(textcheck::PageText(document)));
//
// The test engines only change the form of letters (upper case, accented look-alikes) and add
// marks, so a text that came back translated folds to its source, and one that stands unchanged
// does too; a lost text leaves a gap that no folding fills.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "outside/document.h"

namespace textcheck {

// The document's title, the body's text (scripts and styles left out), then the title, alt and
// value attributes of every element in document order (but those inside buttons and options,
// whose markup is written as plain text by design; the texts of controls inside them are left
// out too), one per line. Borrowed document.
std::u16string PageText(IHTMLDocument2* document);

// True when the body holds text that is not shown where it stands: a TITLE the parser put in the
// body, the fallback content of frames, embedded objects and media, controls inside a button. Writing the text around
// such an element may leave it before or after that text, so its text's place is not kept.
bool HasHiddenText(IHTMLDocument2* document);

// Whether two word-character strings hold the same characters: in the same order, or (when the
// page has hidden text, see above) as many of each.
bool SameTexts(std::u16string before, std::u16string after, bool inOrder);

// The characters of `text` that make words, folded: pseudo look-alikes back to their ASCII
// letters, ASCII letters in lower case; blanks, punctuation and marks left out.
std::u16string WordCharacters(std::u16string_view text);

// True when the characters of `needle` all appear in `haystack`, in order.
bool IsSubsequence(std::u16string_view needle, std::u16string_view haystack);

// The tag of every element of the document, counted; comments, and the markup inside buttons and
// options (both modes write their texts as plain text, by design), are left out.
std::map<std::u16string, int> ElementTags(IHTMLDocument2* document);
// The tags whose counts differ, as "IFRAME: 3 -> 2; ".
std::string TagDifference(const std::map<std::u16string, int>& before, const std::map<std::u16string, int>& after);

// Where two word-character strings part, with some context around it, for failure messages.
std::string Divergence(std::u16string_view expected, std::u16string_view actual);

}  // namespace textcheck
