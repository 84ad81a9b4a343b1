/*
 * Checks how HTML source is cut into chunks, each a stretch of markup followed by the run of text
 * after it. Cut walks through a text by starting each chunk where the one before ended, and writes
 * every chunk as a short readable string. The table then compares the whole list, so a shifted
 * border or a wrong raw mark shows up directly.
 */
#include "quick/markup_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The chunks of a whole text, written as "markup|run" with a '*' before a raw run.
std::vector<std::u16string> Cut(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  size_t position = 0;
  // The text must not be empty, because the first chunk is cut before the length is looked at.
  do {
    const MarkupChunk chunk = CutMarkupChunk(text, position);
    pieces.push_back(std::u16string(chunk.Markup(text)) + u"|" + (chunk.rawRun ? u"*" : u"") +
                     std::u16string(chunk.Run(text)));
    // A chunk may have empty markup or an empty run, but not both, since the next one starts at
    // its end.
    EXPECT_GT(chunk.runEnd, position) << "the cutter must always advance";
    position = chunk.runEnd;
  } while (position < text.size());
  return pieces;
}

// Without the added '|' and '*', the pieces joined in order give `text` again: the cutter drops
// and changes nothing.
struct CutCase {
  const char* name;
  std::u16string text;
  std::vector<std::u16string> pieces;
};

class MarkupCutterTest : public testing::TestWithParam<CutCase> {};

TEST_P(MarkupCutterTest, CutsIntoMarkupAndRuns) { EXPECT_EQ(Cut(GetParam().text), GetParam().pieces); }

// A quote hides a '>' only when it follows '=' and is closed; otherwise the first '>' ends the
// tag, as in <a title="x>. Raw content ends at an end tag with the whole name in any case, so
// </scripts> does not close a SCRIPT. Templates are counted by depth: the inner <TEMPLATE> takes
// the first </template>, and the second one closes the outer. A '<' before a digit still opens
// markup, so "<3 y>" is cut off from the text. Markup or a comment without an end takes all that
// remains and leaves an empty run.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarkupCutterTest,
    testing::Values(
        CutCase{"NoTagAtAll", u"just words", {u"|just words"}},
        CutCase{"TextBeforeFirstTag", u"\nHello <b>you</b> there", {u"|\nHello ", u"<b>|you", u"</b>| there"}},
        CutCase{"LeadingGreaterThanIsMarkup", u">a<b>", {u">|a", u"<b>|"}},
        CutCase{"BlankRunsBetweenTags", u"<p>\n\t </p>", {u"<p>|\n\t ", u"</p>|"}},
        CutCase{"GreaterThanInsideQuotedAttribute",
                u"<a title=\"x>y\" alt='p>q'>Link</a>",
                {u"<a title=\"x>y\" alt='p>q'>|Link", u"</a>|"}},
        CutCase{"UnclosedQuoteFallsBackToFirstGreaterThan", u"<a title=\"x>y</a>", {u"<a title=\"x>|y", u"</a>|"}},
        CutCase{"QuoteNotAfterEqualsIsPlain", u"<a b\"c>d", {u"<a b\"c>|d"}},
        CutCase{"MarkupWithoutEndRunsToTheEnd", u"ok<b class=x", {u"|ok", u"<b class=x|"}},
        CutCase{"ScriptContentIsRaw",
                u"<script>if (a<b) x='</p>';</script>after",
                {u"<script>|*if (a<b) x='</p>';", u"</script>|after"}},
        CutCase{"StyleEndTagFoundInAnyCase",
                u"<STYLE type=\"text/css\">p>b{}</StYlE >x",
                {u"<STYLE type=\"text/css\">|*p>b{}", u"</StYlE >|x"}},
        CutCase{"EndTagNeedsWholeName", u"<script>a</scripts>b</script>", {u"<script>|*a</scripts>b", u"</script>|"}},
        CutCase{"ScriptWithoutEndTagIsRawToTheEnd", u"<script>a<b", {u"<script>|*a<b"}},
        // What an IFRAME holds is a fallback no page shows: it reaches no engine.
        CutCase{"FrameFallbackIsRaw",
                u"<iframe src=\"f.html\">hidden <b>words</b></iframe>after",
                {u"<iframe src=\"f.html\">|*hidden <b>words</b>", u"</iframe>|after"}},
        CutCase{"NoEmbedAndNoFramesAreRaw",
                u"<noembed>a</noembed><noframes>b</noframes>",
                {u"<noembed>|*a", u"</noembed>|", u"<noframes>|*b", u"</noframes>|"}},
        CutCase{"CommentHoldingTagsIsOneMarkupPart", u"a<!-- <b>x</b> -->c", {u"|a", u"<!-- <b>x</b> -->|c"}},
        CutCase{"EmptyCommentForms", u"<!---->a<!-->b<!--->c", {u"<!---->|a", u"<!-->|b", u"<!--->|c"}},
        CutCase{"CommentWithoutEndRunsToTheEnd", u"a<!-- b <i>", {u"|a", u"<!-- b <i>|"}},
        CutCase{"LessThanNotStartingATag", u"x<3 y>z", {u"|x", u"<3 y>|z"}},
        CutCase{"TemplateContentIsRawUpToItsOwnEndTag",
                u"<template>a <b>x</b><TEMPLATE>y</template>z</template>after",
                {u"<template>|*a <b>x</b><TEMPLATE>y</template>z", u"</template>|after"}}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
