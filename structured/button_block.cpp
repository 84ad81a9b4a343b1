#include "structured/button_block.h"

#include <utility>

#include "platform/com_object.h"
#include "structured/block_grouping.h"
#include "structured/element_collection.h"
#include "structured/row_translation.h"

namespace {

// Gives the structured steps, which make their ranges from the body, ranges of the button:
// seen from the body a button has no characters, its own ranges read and write its content.
class ButtonRangeSource final : public ComObject<ButtonRangeSource, IHTMLBodyElement> {
 public:
  explicit ButtonRangeSource(ComPtr<IHTMLButtonElement> button) : button_(std::move(button)) {}
  HRESULT createTextRange(IHTMLTxtRange** range) override { return button_->createTextRange(range); }

 private:
  ComPtr<IHTMLButtonElement> button_;
};

}  // namespace

bool HoldsElements(IHTMLElement* button) {
  ComPtr<IDispatch> children;
  ComPtr<IHTMLElementCollection> collection;
  LONG length = 0;
  return button && SUCCEEDED(button->get_children(children.Out())) && children && children.As(collection) &&
         SUCCEEDED(collection->get_length(&length)) && length > 0;
}

bool TranslateButtonBlock(StructuredJob& job, int32_t row) {
  const ElementEntry& entry = job.table.elementRows[size_t(row)];
  auto* button = static_cast<IHTMLButtonElement*>(entry.kindInterface.Get());
  if (!button || !entry.element) return true;
  ComPtr<ButtonRangeSource> rangeSource = ButtonRangeSource::Make(ComPtr<IHTMLButtonElement>(button));
  if (!rangeSource) return true;

  // A job of its own over the button's elements: its counters and events are not the page's.
  ComponentState buttonState;
  buttonState.engine = job.state.engine;
  StructuredJob buttonJob(buttonState);
  ElementTable& table = buttonJob.table;
  // The text test runs only once a row owns the ranges: here the button (row 0) does.
  table.bodyRow = 0;
  table.bodyElement = rangeSource.Get();
  bool result = true;
  // A button whose only elements hold no shown text (an embedded object with its fallback) has
  // no child rows, yet its own words are still there to translate, around those elements.
  if (CollectElement(buttonJob, -1, entry.element) != WalkResult::OutOfMemory && table.elementCount > 0) {
    // The button is a block that holds running text, not a body whose inline children would
    // each become a block of their own.
    table.bodyRow = -1;
    GroupBlocks(buttonJob);
    // Its row is the block's own row now, no longer a button to hand over here.
    table.elementRows[0].contentText = ContentText::Tested;
    table.elementRows[0].kind = ElementKind::Inline;
    // The page's table has no rows for the text-bearing elements inside a button (seen from the
    // body they hold no text), so their titles are translated here; the button's own title and
    // those of images and controls in it are the page's rows'.
    for (int32_t inner = 1; inner < table.elementCount; ++inner) {
      if (table.elementRows[size_t(inner)].contentText == ContentText::Tested) TranslateRowTitle(buttonJob, inner);
    }
    result = TranslateRow(buttonJob, 0);
  }
  ClearSegmentTable(buttonJob.segmentTable);
  DestroyElementTable(table);
  return result;
}
