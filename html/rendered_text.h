// The rendered-text model of the HTML engine: which characters a stretch of the tree shows, as
// text ranges read and move over them.
//
// Everything here is computed locally, by walking the tree from a place in it: nothing is
// indexed document-wide. What a walk asks of an element at every step is kept on the element
// (Node::renderFacts) while its shape stamp holds, and texts already read are kept by the
// document's memos (html/text_memos.h); both are dropped when the tree changes. A walk looks
// behind or ahead of its starting place only as far as the nearest rendered character (to
// collapse white space and merge line breaks), and never leaves the owner element (the BODY,
// BUTTON or TEXTAREA that a range belongs to).
//
// The model, over the owner's content in document order:
//  - Text gives its characters. Outside PRE, XMP, LISTING, PLAINTEXT and TEXTAREA, a run of
//    white space (space, tab, line feed, form feed, carriage return) gives one space, and none
//    when it stands at the start or end of a line or next to a line break. Inside them white
//    space is kept and a line feed (or "\r\n") is a line break.
//  - BR is a line break. Every boundary of a block-level element is a soft break: the soft
//    breaks that meet, with nothing rendered between them, are one break; they give nothing
//    next to a BR (or a kept line feed) and nothing at the start or end of the owner's content.
//  - HEAD, TITLE, SCRIPT, STYLE, TEMPLATE, comments and the fallbacks NOEMBED and NOFRAMES (raw
//    text that a browser with plug-ins and frames hides) are not rendered; images, form controls
//    (a BUTTON or TEXTAREA inside the owner too), frames and embedded objects give nothing.
//
// No pointer handed out here is owned: callers keep the tree unchanged while they use a Spot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "html/node.h"

namespace html {

// A place in the tree, between two steps of a walk. For a text container `offset` counts code
// units; for an element (or document) container, `child` is the child the place stands before,
// null at the end of the container. Two equal places compare equal field by field.
struct Spot {
  Node* node = nullptr;
  Node* child = nullptr;
  uint32_t offset = 0;
  bool operator==(const Spot&) const = default;
};

// How an element inside an owner takes part in the owner's rendered text.
enum class ElementRole : uint8_t {
  Inline,        // its content flows with the text around it
  Block,         // its boundaries are soft breaks
  LineBreak,     // BR: one line break, its content (if any) is not looked at
  NoCharacters,  // images, controls, frames: nothing, its content is not looked at
  NotRendered,   // HEAD, TITLE, SCRIPT, STYLE, TEMPLATE, NOEMBED, NOFRAMES: nothing at all
};
ElementRole RoleOf(const Node* element);

// Start and end of the owner's content.
Spot OwnerStart(Node* owner);
Spot OwnerEnd(Node* owner);

// The place of a boundary point, made usable for walks over `owner`: a point inside content
// that gives no characters (a control, BR, a hidden element, a comment) stands before that
// content; a point outside the owner stands at the owner's start (or end, when `isEnd`).
Spot SpotOfPoint(const BoundaryPoint& point, Node* owner, bool isEnd);
// For an element inside `owner`: false when it stands inside content that is not rendered
// (itself included, the owner not); otherwise true, with `outermostSkipped` the outermost
// element between it and the owner (itself included, the owner not) that gives no characters
// of its content, or null. Costs constant time while the document's elements stay as they are.
bool ElementIsRendered(const Node* element, Node* owner, Node*& outermostSkipped);
// The boundary point of a place (the inverse for places in the tree).
BoundaryPoint PointOfSpot(const Spot& spot);
// The place before `node`, and after it, in its parent.
Spot SpotBefore(Node* node);
Spot SpotAfter(Node* node);

// Document order of two places in one tree: -1, 0 or 1. Costs the depth of both places plus the
// number of siblings between the two branches where they part.
int TreeOrder(const Spot& first, const Spot& second);

// What one step of a walk passes over.
enum class AtomKind : uint8_t { None, Visible, Blank, SoftBreak, HardBreak };
struct Atom {
  AtomKind kind = AtomKind::None;
  char16_t character = 0;  // Visible and Blank
  Spot before;             // the place before the step's content, in document order
  Spot after;              // and after it
};

// Steps over the owner's tree one place at a time, in either direction, skipping the content
// of elements that give no characters.
class TreeWalker {
 public:
  TreeWalker(Node* owner, const Spot& at) : owner_(owner), spot_(at) {}
  bool Forward(Atom& atom);   // false at the owner's end
  bool Backward(Atom& atom);  // false at the owner's start
  const Spot& spot() const { return spot_; }
  uint64_t steps() const { return steps_; }
  // How many characters that are neither blank nor kept white space follow in the text node the
  // walk stands in (at most `limit`); 0 elsewhere. SkipForward moves over that many, one step each.
  uint32_t PlainCharactersAhead(uint32_t limit);
  void SkipForward(uint32_t count) {
    spot_.offset += count;
    steps_ += count;
  }

 private:
  AtomKind ClassifyCharacter(Node* text, uint32_t offset);
  Node* owner_;
  Spot spot_;
  uint64_t steps_ = 0;
  Node* keepsWhiteSpaceNode_ = nullptr;
  bool keepsWhiteSpace_ = false;
};

// One rendered character.
enum class UnitKind : uint8_t { Character, Space, SoftBreak, HardBreak };
struct Unit {
  UnitKind kind = UnitKind::Character;
  char16_t character = 0;  // the character read: ' ' for a space, '\n' for a break
  Spot before;             // the places around the content that renders it
  Spot after;
  uint64_t step = 0;  // the walk's step that passed that content
  bool IsBreak() const { return kind == UnitKind::SoftBreak || kind == UnitKind::HardBreak; }
};

// Told of the steps a stream's walk takes, as it takes them (`step`: how many it has taken,
// this one included): every step but those that a character run passes at once (they stay
// inside one text node).
class StepObserver {
 public:
  virtual void Stepped(const Atom& atom, uint64_t step) = 0;

 protected:
  ~StepObserver() = default;
};

// The rendered characters from a place onward (Forward) or backward (Backward). A stream can
// watch a place on its way and tell whether a unit lies between its start and that place.
class UnitStream {
 public:
  enum class Direction : uint8_t { Forward, Backward };
  UnitStream(Node* owner, const Spot& from, Direction direction);

  // The next unit in the stream's direction; false when the owner's bound is reached.
  bool Next(Unit& unit);
  // Watches `target` (a place on the stream's way; call before the first Next).
  void Watch(const Spot& target);
  // Like Next, but false once every further unit would lie beyond the watched place.
  bool NextBeforeWatch(Unit& unit);
  // True when `unit` lies between the stream's start and the watched place.
  bool IsBeforeWatch(const Unit& unit) const { return !watchHit_ || unit.step <= watchStep_; }

  // A quicker way over plain text (forward streams only): when the next units are characters of
  // one text node that follow a character with nothing between, hands out up to `limit` of them
  // at once (never past the watched place): `run` holds them and `text` is their node, from
  // `offset` on. False when the next unit is something else; Next then gives it.
  bool NextCharacterRun(uint32_t limit, std::u16string_view& run, Node*& text, uint32_t& offset);

  // Tells `observer` (not owned; null for none) of the steps from here on.
  void Observe(StepObserver* observer) { observer_ = observer; }

 private:
  enum class PendingState : uint8_t { None, Elsewhere, Here };
  struct Pending {
    PendingState state = PendingState::None;
    Atom atom;
    uint64_t step = 0;
  };
  enum class Significant : uint8_t { Nothing, Character, Break };

  bool Step(Atom& atom);
  void LookBehindStart();
  void NoteWatch();
  bool PendingBeforeWatch() const;
  Unit MakeUnit(UnitKind kind, const Atom& atom, uint64_t step) const;

  Direction direction_;
  TreeWalker walker_;
  Significant last_ = Significant::Nothing;  // the significant content seen last on the way
  Pending space_;
  Pending softBreak_;
  Unit queue_[2];
  int queued_ = 0;
  int queueRead_ = 0;
  bool watching_ = false;
  bool watchHit_ = false;
  Spot watch_;
  uint64_t watchStep_ = 0;
  StepObserver* observer_ = nullptr;
  Node* owner_;
  Spot from_;
  bool lookedBehind_ = false;  // the start's far side is looked at (LookBehindStart)
};

// Rendered order of two places of one owner: -1, 0 (nothing rendered between them) or 1.
int CompareRendered(const Spot& first, const Spot& second, Node* owner);

// The text that a range from `from` to `to` reads: line breaks as "\r\n", no soft break at its
// start or end.
std::u16string RenderedText(const Spot& from, const Spot& to, Node* owner);

// Where the first and the last character of a rendered text that are not blank (by the
// blank rule of the translation modes: a unit below 33 or 160) stand, found while the text is
// read: the place before the first, the place after the last, and how many units a forward
// stream from the text's start passes up to and with the last (a leading break included).
inline bool IsBlankForTrimming(char16_t c) { return c < 33 || c == 160; }
struct TextEdges {
  bool found = false;
  Spot firstBefore;
  Spot lastAfter;
  uint64_t unitsThroughLast = 0;
};
// RenderedText, also giving the text's edges.
std::u16string RenderedText(const Spot& from, const Spot& to, Node* owner, TextEdges& edges);

// Moves `place` by up to `count` rendered characters (negative: backward) and reports how far
// it went; it stops at the owner's bounds.
long MoveByCharacters(Spot& place, long count, Node* owner);

}  // namespace html
