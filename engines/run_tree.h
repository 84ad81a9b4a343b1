// What a formatted answer must keep of the runs it was sent: their tree.
//
//   std::string problem = engines::CheckRunTree(sent, translation.size(), answerRuns);
//   engines::FitRunsToTree(sent, translation.size(), answerRuns);   // mends instead
//
// The tree is the one the runs sent describe with their parent fields: run 0 is the whole text,
// and run d (d > 0) lies in run `sent[d].parent` when that names an earlier run. A run whose
// parent names no earlier run (-1, for one, when its element's parent is not in the block)
// hangs loose: it need only lie inside run 0, and loose runs may nest in one another.
// An answer fits the tree when it has one run per run sent, run 0 covers the whole answer,
// every run lies inside its parent, and the runs of one parent do not overlap one another
// (an empty run overlaps nothing). The write-back writes each run's slice once in its
// parent's place, so a run outside its parent or two that overlap would lose or double text.
#pragma once

#include <string>
#include <vector>

#include "engines/run_list.h"

namespace engines {

// Empty when `answer` fits the tree of `sent` over a text of `textLength` UTF-16 units;
// otherwise what is wrong, in words for the user.
std::string CheckRunTree(const std::vector<RunValues>& sent, size_t textLength, const std::vector<RunValues>& answer);

// Only the first demand: one run per run sent, each inside the text. For runs sent that do not
// keep the tree themselves (the component's own runs can overlap), this is all an answer owes.
std::string CheckRunsInText(const std::vector<RunValues>& sent, size_t textLength,
                            const std::vector<RunValues>& answer);

// Moves `answer` (one run per run sent, each inside the text) so that it fits, taking from each
// run only what it must: run 0 becomes the whole text, each run is clipped to its parent, and
// where two runs of one parent overlap, one gives way: a run around another keeps its longer
// side of it, a run that reaches into the next ends where the next begins, and of two equal
// runs the later is emptied. Nothing is done to an answer with the wrong number of runs.
// Only start and length change.
void FitRunsToTree(const std::vector<RunValues>& sent, size_t textLength, std::vector<RunValues>& answer);

}  // namespace engines
