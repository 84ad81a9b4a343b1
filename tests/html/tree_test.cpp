// The tree's mutations and the live-range rules they keep, and destruction of deep trees.
#include <gtest/gtest.h>

#include <vector>

#include "html/node.h"

namespace {

using html::BoundaryPoint;
using html::Document;
using html::LiveRange;
using html::Node;
using html::NodeRef;

class TestRange : public LiveRange {
 public:
  using LiveRange::LiveRange;
};

// <div><b>one</b>two<i>three</i></div> under a document.
struct Fixture {
  NodeRef documentHolder{new Document()};
  Document* document = static_cast<Document*>(documentHolder.Get());
  Node* div = document->CreateElement("div");
  Node* bold = document->CreateElement("b");
  Node* one = document->CreateText(u"one");
  Node* two = document->CreateText(u"two");
  Node* italic = document->CreateElement("i");
  Node* three = document->CreateText(u"three");
  Fixture() {
    document->AppendChild(document, div);
    document->AppendChild(div, bold);
    document->AppendChild(bold, one);
    document->AppendChild(div, two);
    document->AppendChild(div, italic);
    document->AppendChild(italic, three);
  }
};

TEST(Tree, NavigationAndIndexes) {
  Fixture f;
  EXPECT_EQ(f.div->NodeLength(), 3u);
  EXPECT_EQ(f.italic->IndexInParent(), 2u);
  EXPECT_EQ(f.div->ChildAt(1), f.two);
  EXPECT_EQ(f.div->ChildAt(3), nullptr);
  EXPECT_TRUE(f.div->Contains(f.three));
  EXPECT_TRUE(f.div->Contains(f.div));
  EXPECT_FALSE(f.bold->Contains(f.three));
  // Pre-order, bounded by a root.
  EXPECT_EQ(f.one->NextInTree(), f.two);
  EXPECT_EQ(f.three->NextInTree(f.italic), nullptr);
  EXPECT_EQ(f.bold->NextSkippingChildren(), f.two);
  EXPECT_EQ(f.two->PreviousInTree(), f.one);
  EXPECT_EQ(f.italic->PreviousInTree(), f.two);
}

TEST(Tree, LongChildListsKeepIndexesRightAcrossEdits) {
  NodeRef holder(new Document());
  auto* document = static_cast<Document*>(holder.Get());
  Node* parent = document->CreateElement("ul");
  document->AppendChild(document, parent);
  std::vector<Node*> items;
  for (int i = 0; i < 50; ++i) {
    items.push_back(document->CreateElement("li"));
    document->AppendChild(parent, items.back());
  }
  EXPECT_EQ(items[40]->IndexInParent(), 40u);
  EXPECT_EQ(parent->ChildAt(40), items[40]);
  document->RemoveChild(items[10]);
  EXPECT_EQ(items[40]->IndexInParent(), 39u);
  EXPECT_EQ(parent->ChildAt(39), items[40]);
  Node* extra = document->CreateElement("li");
  document->InsertBefore(parent, extra, items[0]);
  EXPECT_EQ(items[40]->IndexInParent(), 40u);
  EXPECT_EQ(parent->ChildAt(0), extra);
  EXPECT_EQ(parent->NodeLength(), 50u);

  // Appending and removing the last child keep the numbering without a renumbering pass.
  Node* appended = document->CreateElement("li");
  document->AppendChild(parent, appended);
  EXPECT_EQ(appended->IndexInParent(), 50u);
  EXPECT_EQ(parent->ChildAt(50), appended);
  document->RemoveChild(appended);
  document->RemoveChild(items[49]);
  EXPECT_EQ(parent->ChildAt(48), items[48]);
  EXPECT_EQ(parent->ChildAt(49), nullptr);
  document->AppendChild(parent, items[5]);  // moved from the middle to the end
  EXPECT_EQ(items[5]->IndexInParent(), 48u);
  EXPECT_EQ(items[6]->IndexInParent(), 6u);
  EXPECT_EQ(parent->ChildAt(48), items[5]);
  uint32_t index = 0;
  for (Node* child = parent->firstChild; child; child = child->nextSibling, ++index) {
    ASSERT_EQ(child->IndexInParent(), index);
    ASSERT_EQ(parent->ChildAt(index), child);
  }
}

TEST(Tree, InsertAndRemoveMoveRangeEnds) {
  Fixture f;
  TestRange range(f.document);
  range.SetStart(BoundaryPoint{f.div, 1});  // before "two"
  range.SetEnd(BoundaryPoint{f.three, 2});  // inside "three"
  NodeRef removedItalic(f.italic);

  Node* inserted = f.document->CreateElement("u");
  f.document->InsertBefore(f.div, inserted, f.bold);  // at index 0: both offsets in div shift
  EXPECT_EQ(range.start().node, f.div);
  EXPECT_EQ(range.start().offset, 2u);

  f.document->RemoveChild(f.italic);  // holds the end: it moves to the italic's place
  EXPECT_EQ(range.end().node, f.div);
  EXPECT_EQ(range.end().offset, 3u);
  EXPECT_EQ(f.italic->parent, nullptr);
  EXPECT_EQ(f.three->parent, f.italic);  // detached, alive, whole

  f.document->RemoveChild(inserted);  // before the start: offsets drop by one
  EXPECT_EQ(range.start().offset, 1u);
  EXPECT_EQ(range.end().offset, 2u);
}

TEST(Tree, ReplaceDataAndSplitTextFollowTheLiveRangeRules) {
  struct Case {
    uint32_t offset, count;
    std::u16string data;
    uint32_t before, expected;
  };
  // "three": replace [1,3) by data; a point inside collapses to the offset, one after shifts.
  for (const Case& c :
       {Case{1, 2, u"XYZ", 0, 0}, Case{1, 2, u"XYZ", 1, 1}, Case{1, 2, u"XYZ", 2, 1}, Case{1, 2, u"XYZ", 3, 1},
        Case{1, 2, u"XYZ", 4, 5}, Case{0, 0, u"ab", 0, 0}, Case{0, 0, u"ab", 5, 7}}) {
    Fixture f;
    TestRange range(f.document);
    range.SetStart(BoundaryPoint{f.three, c.before});
    range.SetEnd(BoundaryPoint{f.three, c.before});
    f.document->ReplaceData(f.three, c.offset, c.count, c.data);
    EXPECT_EQ(range.start().offset, c.expected) << c.offset << "," << c.count << " point " << c.before;
  }

  Fixture f;
  TestRange range(f.document);
  range.SetStart(BoundaryPoint{f.two, 1});
  range.SetEnd(BoundaryPoint{f.two, 3});
  TestRange after(f.document);
  after.SetStart(BoundaryPoint{f.div, 2});  // just after "two"
  after.SetEnd(BoundaryPoint{f.div, 2});
  Node* rest = f.document->SplitText(f.two, 2);
  EXPECT_EQ(f.two->data, u"tw");
  EXPECT_EQ(rest->data, u"o");
  EXPECT_EQ(f.two->nextSibling, rest);
  EXPECT_EQ(range.start().node, f.two);
  EXPECT_EQ(range.start().offset, 1u);
  EXPECT_EQ(range.end().node, rest);
  EXPECT_EQ(range.end().offset, 1u);
  EXPECT_EQ(after.start().node, f.div);
  EXPECT_EQ(after.start().offset, 3u);  // still after the whole former text
}

TEST(Tree, VersionsTellStructureFromText) {
  Fixture f;
  uint64_t version = f.document->version();
  uint64_t elements = f.document->elementsVersion();
  f.document->ReplaceData(f.two, 0, 1, u"T");
  f.document->SetAttribute(f.div, "title", u"x");
  f.document->AppendChild(f.div, f.document->CreateText(u"more"));
  EXPECT_GT(f.document->version(), version);
  EXPECT_EQ(f.document->elementsVersion(), elements);
  f.document->AppendChild(f.div, f.document->CreateElement("span"));
  EXPECT_GT(f.document->elementsVersion(), elements);
}

TEST(Tree, InsertRefusesCyclesAndMovesAttachedNodes) {
  Fixture f;
  f.document->AppendChild(f.bold, f.div);  // the div holds the bold: refused
  EXPECT_EQ(f.div->parent, f.document);
  f.document->AppendChild(f.bold, f.italic);  // moved, not copied
  EXPECT_EQ(f.italic->parent, f.bold);
  EXPECT_EQ(f.div->NodeLength(), 2u);
  EXPECT_EQ(f.bold->lastChild, f.italic);
}

TEST(Tree, AncestorAtADepthIsTheOneClimbingReaches) {
  // Deeper than a few shortcut spacings, with a text at the bottom, and again after the chain
  // is cut in the middle.
  NodeRef holder(new Document());
  auto* document = static_cast<Document*>(holder.Get());
  std::vector<Node*> chain{document};
  for (int i = 0; i < 300; ++i) {
    Node* child = document->CreateElement(i % 2 ? "b" : "div");
    document->AppendChild(chain.back(), child);
    chain.push_back(child);
  }
  Node* text = document->CreateText(u"deep");
  document->AppendChild(chain.back(), text);
  chain.push_back(text);
  NodeRef keep(chain[150]);  // the cut-off part lives on, detached
  for (int cut : {0, 150}) {
    if (cut) document->RemoveChild(chain[size_t(cut)]);
    const size_t top = size_t(cut);
    for (size_t from : {chain.size() - 1, chain.size() - 2, size_t(200), size_t(cut + 64)}) {
      for (size_t depth = 0; depth <= from - top; ++depth) {
        ASSERT_EQ(chain[from]->AncestorAtDepth(uint32_t(depth)), chain[top + depth]) << from << " " << depth;
      }
      EXPECT_EQ(chain[from]->AncestorAtDepth(uint32_t(from - top + 1)), nullptr);
    }
  }
  holder = NodeRef();
}

TEST(Tree, DeepTreesAreDestroyedWithoutRecursion) {
  NodeRef holder(new Document());
  auto* document = static_cast<Document*>(holder.Get());
  Node* parent = document;
  for (int i = 0; i < 200000; ++i) {
    Node* child = document->CreateElement("div");
    document->AppendChild(parent, child);
    parent = child;
  }
  NodeRef detachedDeep(document->DocumentElement()->firstChild);
  document->RemoveChild(detachedDeep.Get());
  holder = NodeRef();        // the document goes first
  detachedDeep = NodeRef();  // then the detached deep subtree
}

}  // namespace

namespace {

TEST(Tree, AChildThatOutlivesItsParentForgetsTheParentItKnew) {
  // Depth and shortcut ancestors are kept per element; a parent that dies while a child is held
  // changes no document's version, and the child must not reach the freed parent through them.
  Fixture page;
  NodeRef detached(page.div);
  page.document->RemoveChild(page.div);
  NodeRef bold(page.bold);
  EXPECT_TRUE(page.div->Contains(page.one));  // fills the kept ancestry of the detached subtree
  detached = NodeRef();                       // the DIV dies; the B lives on, parentless
  EXPECT_EQ(bold->parent, nullptr);
  EXPECT_TRUE(bold->Contains(page.one));
  EXPECT_FALSE(bold->Contains(page.document));
  EXPECT_EQ(bold->Depth(), 0u);
}

}  // namespace
