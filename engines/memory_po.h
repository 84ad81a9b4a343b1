// The translation memory as a PO file, for people to review machine translations:
//
//   #, fuzzy
//   msgctxt "formatted|0,11,0,0,-1,1;4,3,1,0,0,0|apertium:eng-spa"
//   msgid "{0}the {1}red{/1} car{/0}"
//   msgstr "{0}el coche {1}rojo{/1}{/0}"
//
// The context holds the entry's key: plain or formatted, the runs sent (all six values each) and
// the engine. In the texts, "{d}" and "{/d}" stand where run d starts and ends, and a "{" of the
// text itself is written "{{". An engine's answer is marked fuzzy; an entry without that flag
// counts as reviewed, so a reviewer edits msgstr (moving the marks with the words) and removes
// the flag. Entries with an empty msgstr and the header are skipped on reading.
#pragma once

#include <string>
#include <vector>

#include "engines/translation_memory.h"

namespace engines {

// The text of a PO file holding `entries`, with its header.
std::string WritePo(const std::vector<MemoryEntry>& entries);
// Reads a PO file's text. False with a message naming the line for a file that does not read;
// entries that read but do not make sense (marks that do not match the runs) are left out and
// counted in `skipped`, with the first reason in `problem`.
bool ReadPo(const std::string& text, std::vector<MemoryEntry>& entries, int& skipped, std::string& problem,
            std::string& error);

// A text with its runs marked as above, and back. UnmarkText gives false with a message for
// marks that do not read or do not give exactly `runCount` runs (their other four values are
// left 0).
std::string MarkText(const std::u16string& text, const std::vector<RunValues>& runs);
bool UnmarkText(const std::string& marked, size_t runCount, std::u16string& text, std::vector<RunValues>& runs,
                std::string& error);

}  // namespace engines
