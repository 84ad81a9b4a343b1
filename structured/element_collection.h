// Phase 1 of the structured mode: the element walk that fills the element table, the
// classification of each element by kind, and the cleaning of FONT faces.
#pragma once

#include "structured/element_table.h"

// Visits `element` and all its descendants, keeping rows in job.table. The call takes over the
// element reference. Returns Dropped (the last visit dropped its element, or the walk ended on a
// stop request), Kept (the last visit kept its element) or OutOfMemory (a row could not be
// added: the caller ends the collection). Adds 1 to progressDone per visited element and sends
// one phase progress event per visit.
WalkResult CollectElement(StructuredJob& job, int32_t parentRow, ComPtr<IHTMLElement> element);

// Fills `entry` and `info` for the element as the next row; true to keep it, false to drop it. On
// keep, `entry` holds its own references to the element and its kind interface; on drop, the
// kind interface has been released (the element reference stays the caller's). May set bodyRow
// and bodyElement; rewrites the FONT face.
bool ClassifyElement(StructuredJob& job, int32_t parentRow, const ComPtr<IHTMLElement>& element, ElementEntry& entry,
                     ElementTextInfo& info);

// Removes "verdana" and the character before it from a FONT element's face list, lowering the
// list's ASCII letters; a face list without it is not written. Other elements are left alone.
void CleanFontFace(IHTMLElement* element);
