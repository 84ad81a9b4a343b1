#include "html/rendered_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace html {

namespace {

// Tag names are short: a switch on the length and plain comparisons beat hashing here, and
// this runs at every element a walk meets.
ElementRole HtmlRole(const std::string& tag) {
  auto is = [&tag](std::string_view name) { return std::string_view(tag) == name; };
  switch (tag.size()) {
    case 1:
      return tag[0] == 'p' ? ElementRole::Block : ElementRole::Inline;
    case 2:
      if (tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') return ElementRole::Block;
      if (is("br")) return ElementRole::LineBreak;
      if (is("li") || is("td") || is("tr") || is("th") || is("ul") || is("ol") || is("dl") || is("dd") || is("dt") ||
          is("hr")) {
        return ElementRole::Block;
      }
      return ElementRole::Inline;
    case 3:
      if (is("div") || is("pre") || is("nav") || is("dir") || is("col") || is("xmp")) return ElementRole::Block;
      if (is("img")) return ElementRole::NoCharacters;
      return ElementRole::Inline;
    case 4:
      if (is("form") || is("body") || is("html") || is("main") || is("menu")) return ElementRole::Block;
      if (is("head")) return ElementRole::NotRendered;
      return ElementRole::Inline;
    case 5:
      if (is("table") || is("tbody") || is("thead") || is("tfoot")) return ElementRole::Block;
      if (is("title") || is("style")) return ElementRole::NotRendered;
      if (is("aside")) return ElementRole::Block;
      if (is("input") || is("frame") || is("embed") || is("video") || is("audio") || is("meter")) {
        return ElementRole::NoCharacters;
      }
      return ElementRole::Inline;
    case 6:
      if (is("center") || is("figure") || is("footer") || is("header") || is("hgroup") || is("legend") ||
          is("option") || is("search") || is("dialog")) {
        return ElementRole::Block;
      }
      if (is("script")) return ElementRole::NotRendered;
      if (is("select") || is("button") || is("iframe") || is("object") || is("applet") || is("canvas") ||
          is("keygen")) {
        return ElementRole::NoCharacters;
      }
      return ElementRole::Inline;
    case 7:
      if (is("address") || is("article") || is("caption") || is("details") || is("listing") || is("section") ||
          is("summary")) {
        return ElementRole::Block;
      }
      if (is("noembed")) return ElementRole::NotRendered;
      return ElementRole::Inline;
    case 8:
      if (is("colgroup") || is("fieldset") || is("frameset") || is("optgroup")) return ElementRole::Block;
      if (is("textarea") || is("progress") || is("datalist")) return ElementRole::NoCharacters;
      if (is("template") || is("noframes")) return ElementRole::NotRendered;
      return ElementRole::Inline;
    case 9:
      return is("plaintext") ? ElementRole::Block : ElementRole::Inline;
    case 10:
      if (is("blockquote") || is("figcaption")) return ElementRole::Block;
      return ElementRole::Inline;
    default:
      return ElementRole::Inline;
  }
}

// TEXTAREA is listed although its role gives no characters: from outside its content is stepped
// over, but when it is the owner itself its content is walked and keeps its white space.
bool KeepsWhiteSpaceTag(const Node* element) {
  if (!element->IsElement() || element->elementNamespace != Namespace::Html) return false;
  std::string_view tag = element->tagName;
  switch (tag.size()) {
    case 3:
      return tag == "pre" || tag == "xmp";
    case 7:
      return tag == "listing";
    case 8:
      return tag == "textarea";
    case 9:
      return tag == "plaintext";
    default:
      return false;
  }
}

uint32_t Depth(const Node* node) { return node->Depth(); }

bool GivesNoTextOfItsContent(ElementRole role) { return role != ElementRole::Inline && role != ElementRole::Block; }

// The element's (or document's) facts, filled in from the nearest ancestor that is up to date.
const Node::RenderFacts& FactsOf(const Node* node) {
  const Node::ShapeStamp stamp = node->CurrentShapeStamp();
  if (node->renderFacts.stamp == stamp && stamp.Valid()) return node->renderFacts;
  thread_local std::vector<const Node*> chain;
  chain.clear();
  // Climbs to the nearest ancestor with the current stamp, then fills downwards so that each node
  // finds its parent's facts ready. An invalid stamp matches nothing, and the whole chain up to
  // the root is worked out again.
  for (const Node* x = node; x && !(x->renderFacts.stamp == stamp && stamp.Valid()); x = x->parent) chain.push_back(x);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node* current = *it;
    const Node::RenderFacts* above = current->parent ? &current->parent->renderFacts : nullptr;
    Node::RenderFacts facts = current->renderFacts;
    facts.stamp = stamp;
    facts.keepsWhiteSpace = KeepsWhiteSpaceTag(current) ? current : above ? above->keepsWhiteSpace : nullptr;
    // The outermost skipped element is inherited when there is one, while the nearest ones are
    // replaced on the way down: for an OPTION in a SELECT in a BUTTON outermostSkipped is the
    // BUTTON, but for a SCRIPT in a HEAD nearestNotRendered is the SCRIPT.
    facts.outermostSkipped = above ? above->outermostSkipped : nullptr;
    if (!facts.outermostSkipped && current->IsElement() && GivesNoTextOfItsContent(RoleOf(current))) {
      facts.outermostSkipped = current;
    }
    facts.nearestNotRendered = above ? above->nearestNotRendered : nullptr;
    if (current->IsElement() && RoleOf(current) == ElementRole::NotRendered) facts.nearestNotRendered = current;
    current->renderFacts = facts;
  }
  return node->renderFacts;
}

// Order of two children of one parent (null standing for the end), which differ.
int SiblingOrder(Node* first, Node* second) {
  if (!first) return 1;
  if (!second) return -1;
  Node* fromFirst = first;
  Node* fromSecond = second;
  // Near siblings, and siblings near the end of the list, are told apart by walking; others by
  // their numbers in the parent's list (numbered once until the list changes).
  for (int steps = 0; steps < 16; ++steps) {
    fromFirst = fromFirst->nextSibling;
    if (fromFirst == second) return -1;
    if (!fromFirst) return 1;
    fromSecond = fromSecond->nextSibling;
    if (fromSecond == first) return 1;
    if (!fromSecond) return -1;
  }
  return first->IndexInParent() < second->IndexInParent() ? -1 : 1;
}

}  // namespace

// The code is stored as the role plus one, so that zero means not worked out yet. It carries no
// stamp and so relies on an element keeping its tag name and namespace. `element` must be an
// element, not a text or comment.
ElementRole RoleOf(const Node* element) {
  if (element->renderFacts.roleCode != 0) return static_cast<ElementRole>(element->renderFacts.roleCode - 1);
  ElementRole role;
  if (element->elementNamespace != Namespace::Html) {
    // Inline SVG is a picture; MathML flows as text.
    role = element->elementNamespace == Namespace::Svg && element->tagName == "svg" ? ElementRole::NoCharacters
                                                                                    : ElementRole::Inline;
  } else {
    role = HtmlRole(element->tagName);
  }
  element->renderFacts.roleCode = static_cast<uint8_t>(static_cast<uint8_t>(role) + 1);
  return role;
}

Spot OwnerStart(Node* owner) { return Spot{owner, owner->firstChild, 0}; }
Spot OwnerEnd(Node* owner) { return Spot{owner, nullptr, 0}; }

Spot SpotBefore(Node* node) { return Spot{node->parent, node, 0}; }
Spot SpotAfter(Node* node) { return Spot{node->parent, node->nextSibling, 0}; }

// A point outside the owner becomes the owner's start or, for an end, its end, and a text offset
// past the data is cut to its length. A walk visits no place inside a comment or doctype, so the
// place before it is used.
Spot SpotOfPoint(const BoundaryPoint& point, Node* owner, bool isEnd) {
  Node* node = point.node;
  if (!node || !owner->Contains(node)) return isEnd ? OwnerEnd(owner) : OwnerStart(owner);
  Spot spot;
  if (node->type == NodeType::Text) {
    spot = Spot{node, nullptr, std::min<uint32_t>(point.offset, static_cast<uint32_t>(node->data.size()))};
  } else if (node->type == NodeType::Comment || node->type == NodeType::Doctype) {
    if (node == owner) return OwnerStart(owner);
    spot = SpotBefore(node);
  } else {
    Node* child = point.offset == 0 ? node->firstChild : node->ChildAt(point.offset);
    spot = Spot{node, child, 0};
  }
  // A place inside content that gives no characters stands before that content: the outermost
  // such element strictly inside the owner. The kept facts answer at once unless the outermost
  // one of the whole chain is the owner or above it (a BUTTON or TEXTAREA owner).
  const Node* element = spot.node->type == NodeType::Text ? spot.node->parent : spot.node;
  const Node* outermost = element ? FactsOf(element).outermostSkipped : nullptr;
  // The owner and the outermost element are both on the chain above the place, so their depths
  // tell which is higher. If the kept one is not below the owner, the climb stops at the owner,
  // and the last match it meets is the outermost one below.
  if (outermost && Depth(outermost) <= Depth(owner)) {
    outermost = nullptr;
    for (Node* ancestor = spot.node; ancestor && ancestor != owner; ancestor = ancestor->parent) {
      if (ancestor->IsElement() && GivesNoTextOfItsContent(RoleOf(ancestor))) outermost = ancestor;
    }
  }
  if (outermost) spot = SpotBefore(const_cast<Node*>(outermost));
  return spot;
}

// `element` must be the owner or lie inside it, as the depth tests rely on one chain of ancestors.
// It counts itself: for an IMG directly in the owner the answer is true with outermostSkipped set
// to the IMG, for a SCRIPT there it is false with outermostSkipped null.
bool ElementIsRendered(const Node* element, Node* owner, Node*& outermostSkipped) {
  outermostSkipped = nullptr;
  const Node::RenderFacts& facts = FactsOf(element);
  const uint32_t ownerDepth = Depth(owner);
  // The nearest element that is not rendered is the deepest one: if it is not below the owner,
  // none between the element and the owner is.
  if (facts.nearestNotRendered && Depth(facts.nearestNotRendered) > ownerDepth) return false;
  const Node* outermost = facts.outermostSkipped;
  if (outermost && Depth(outermost) <= ownerDepth) {
    outermost = nullptr;
    for (const Node* ancestor = element; ancestor && ancestor != owner; ancestor = ancestor->parent) {
      if (ancestor->IsElement() && GivesNoTextOfItsContent(RoleOf(ancestor))) outermost = ancestor;
    }
  }
  outermostSkipped = const_cast<Node*>(outermost);
  return true;
}

BoundaryPoint PointOfSpot(const Spot& spot) {
  if (!spot.node) return BoundaryPoint{};
  if (spot.node->type == NodeType::Text) return BoundaryPoint{spot.node, spot.offset};
  if (!spot.child) return BoundaryPoint{spot.node, spot.node->NodeLength()};
  if (spot.child == spot.node->firstChild) return BoundaryPoint{spot.node, 0};
  return BoundaryPoint{spot.node, spot.child->IndexInParent()};
}

int TreeOrder(const Spot& first, const Spot& second) {
  if (first == second) return 0;
  Node* a = first.node;
  Node* b = second.node;
  if (a == b) {
    if (a->type == NodeType::Text) return first.offset < second.offset ? -1 : 1;
    return SiblingOrder(first.child, second.child);
  }
  uint32_t depthA = Depth(a);
  uint32_t depthB = Depth(b);
  Node* x = a;
  Node* xChild = nullptr;  // the child of x on the way down to a
  Node* y = b;
  Node* yChild = nullptr;
  // Down to one depth, a shortcut at a time on deep pages.
  if (depthA > depthB) {
    xChild = const_cast<Node*>(a->AncestorAtDepth(depthB + 1));
    x = xChild->parent;
  } else if (depthB > depthA) {
    yChild = const_cast<Node*>(b->AncestorAtDepth(depthA + 1));
    y = yChild->parent;
  }
  if (x == y) {
    if (x == a) {  // `second` lies inside first.node's child yChild
      if (first.child == yChild) return -1;
      return SiblingOrder(first.child, yChild);
    }
    if (second.child == xChild) return 1;
    return SiblingOrder(xChild, second.child);
  }
  while (x->parent != y->parent) {
    x = x->parent;
    y = y->parent;
  }
  if (!x->parent) return -1;  // different trees: no order; any answer is consistent enough
  return SiblingOrder(x, y);
}

// ---------------------------------------------------------------------------------------------
// TreeWalker

AtomKind TreeWalker::ClassifyCharacter(Node* text, uint32_t offset) {
  if (text != keepsWhiteSpaceNode_) {
    keepsWhiteSpaceNode_ = text;
    // The nearest keeping ancestor counts when it is the owner or inside it.
    const Node* keeping = text->parent ? FactsOf(text->parent).keepsWhiteSpace : nullptr;
    keepsWhiteSpace_ = keeping && Depth(keeping) >= Depth(owner_);
    if (keeping && !keepsWhiteSpace_ && !owner_->Contains(text)) keepsWhiteSpace_ = true;
  }
  char16_t c = text->data[offset];
  if (keepsWhiteSpace_) {
    if (c == u'\n') return AtomKind::HardBreak;
    if (c == u'\r') {
      // "\r\n" is one break, given by its line feed.
      bool followedByLineFeed = offset + 1 < text->data.size() && text->data[offset + 1] == u'\n';
      return followedByLineFeed ? AtomKind::None : AtomKind::HardBreak;
    }
    return AtomKind::Visible;
  }
  return IsAsciiWhitespace(c) ? AtomKind::Blank : AtomKind::Visible;
}

uint32_t TreeWalker::PlainCharactersAhead(uint32_t limit) {
  Node* text = spot_.node;
  if (text->type != NodeType::Text || spot_.offset >= text->data.size()) return 0;
  // ClassifyCharacter has to run first: it brings keepsWhiteSpace_ up to date for this text. Text
  // that keeps its white space is refused, because its line feeds are breaks and must come one by
  // one.
  if (ClassifyCharacter(text, spot_.offset) != AtomKind::Visible || keepsWhiteSpace_) return 0;
  const std::u16string& data = text->data;
  uint32_t end = spot_.offset;
  // Added as size_t so that a limit of UINT32_MAX does not wrap round.
  const uint32_t last = static_cast<uint32_t>(std::min<size_t>(data.size(), size_t{spot_.offset} + limit));
  while (end < last && !IsAsciiWhitespace(data[end])) ++end;
  return end - spot_.offset;
}

// Makes one move: past a character, into or out of a text or element, or over something that gives
// no text. A move that renders nothing still counts as a step and reports AtomKind::None. False
// means that the owner, or a detached tree, ends here; the walker then stays where it was.
bool TreeWalker::Forward(Atom& atom) {
  atom.kind = AtomKind::None;
  atom.character = 0;
  atom.before = spot_;
  Node* container = spot_.node;
  if (container->type == NodeType::Text) {
    if (spot_.offset < container->data.size()) {
      atom.character = container->data[spot_.offset];
      atom.kind = ClassifyCharacter(container, spot_.offset);
      ++spot_.offset;
    } else {
      spot_ = SpotAfter(container);
    }
  } else if (Node* child = spot_.child) {
    if (child->type == NodeType::Text) {
      spot_ = Spot{child, nullptr, 0};
    } else if (!child->IsElement()) {
      spot_.child = child->nextSibling;
    } else {
      switch (RoleOf(child)) {
        case ElementRole::LineBreak:
          atom.kind = AtomKind::HardBreak;
          spot_.child = child->nextSibling;
          break;
        case ElementRole::NoCharacters:
        case ElementRole::NotRendered:
          spot_.child = child->nextSibling;
          break;
        // A block gives a soft break where it is entered and another where it is left. Between two
        // adjacent P elements two are reported, and UnitStream makes one break of them.
        case ElementRole::Block:
          atom.kind = AtomKind::SoftBreak;
          spot_ = Spot{child, child->firstChild, 0};
          break;
        case ElementRole::Inline:
          spot_ = Spot{child, child->firstChild, 0};
          break;
      }
    }
  } else {
    // The walk ends inside the owner, so the owner's own edges give no soft break even when it is
    // a block.
    if (container == owner_ || !container->parent) return false;
    if (container->IsElement() && RoleOf(container) == ElementRole::Block) atom.kind = AtomKind::SoftBreak;
    spot_ = SpotAfter(container);
  }
  atom.after = spot_;
  ++steps_;
  return true;
}

bool TreeWalker::Backward(Atom& atom) {
  atom.kind = AtomKind::None;
  atom.character = 0;
  // `before` and `after` keep their document order in a backward walk too: the starting place is
  // the atom's `after`, and the place reached becomes its `before`.
  atom.after = spot_;
  Node* container = spot_.node;
  if (container->type == NodeType::Text) {
    if (spot_.offset > 0) {
      --spot_.offset;
      atom.character = container->data[spot_.offset];
      atom.kind = ClassifyCharacter(container, spot_.offset);
    } else {
      spot_ = SpotBefore(container);
    }
  } else {
    Node* previous = spot_.child ? spot_.child->previousSibling : container->lastChild;
    if (!previous) {
      if (container == owner_ || !container->parent) return false;
      if (container->IsElement() && RoleOf(container) == ElementRole::Block) atom.kind = AtomKind::SoftBreak;
      spot_ = SpotBefore(container);
    } else if (previous->type == NodeType::Text) {
      spot_ = Spot{previous, nullptr, static_cast<uint32_t>(previous->data.size())};
    } else if (!previous->IsElement()) {
      spot_.child = previous;
    } else {
      switch (RoleOf(previous)) {
        case ElementRole::LineBreak:
          atom.kind = AtomKind::HardBreak;
          spot_.child = previous;
          break;
        case ElementRole::NoCharacters:
        case ElementRole::NotRendered:
          spot_.child = previous;
          break;
        case ElementRole::Block:
          atom.kind = AtomKind::SoftBreak;
          spot_ = Spot{previous, nullptr, 0};
          break;
        case ElementRole::Inline:
          spot_ = Spot{previous, nullptr, 0};
          break;
      }
    }
  }
  atom.before = spot_;
  ++steps_;
  return true;
}

// ---------------------------------------------------------------------------------------------
// UnitStream
//
// A space is rendered for a run of blanks that has a character on both sides with no break in
// between; it stands at the run's first blank. A soft break is rendered for soft boundaries that
// have a character on both sides with no hard break in between; it stands at the first of them.
// The stream learns what lies on the far side of its start by a look over the neighbouring
// content, up to the nearest character or hard break.

UnitStream::UnitStream(Node* owner, const Spot& from, Direction direction)
    : direction_(direction), walker_(owner, from), owner_(owner), from_(from) {}

// What lies on the far side of the start is looked at only when a step first needs it: a range
// that holds no character (between the ends of nested blocks, say) then costs nothing of it,
// where the look could pass every boundary up to the nearest character.
void UnitStream::LookBehindStart() {
  lookedBehind_ = true;
  TreeWalker look(owner_, from_);
  Atom atom;
  bool sawBlank = false;
  bool sawSoftBreak = false;
  while (direction_ == Direction::Forward ? look.Backward(atom) : look.Forward(atom)) {
    if (atom.kind == AtomKind::Blank) {
      sawBlank = true;
    } else if (atom.kind == AtomKind::SoftBreak) {
      sawSoftBreak = true;
    } else if (atom.kind == AtomKind::Visible) {
      last_ = Significant::Character;
      break;
    } else if (atom.kind == AtomKind::HardBreak) {
      last_ = Significant::Break;
      break;
    }
  }
  if (last_ == Significant::Character) {
    if (sawSoftBreak)
      softBreak_.state = PendingState::Elsewhere;
    else if (sawBlank)
      space_.state = PendingState::Elsewhere;
  }
}

void UnitStream::Watch(const Spot& target) {
  watching_ = true;
  watchHit_ = false;
  watch_ = target;
  // Needed when the target is the very place the stream starts from: no step would report it.
  NoteWatch();
}

// The walker has to land exactly on the target; the step count at the first time it does is kept
// as the dividing line. A target inside content that is stepped over would not be met, and
// SpotOfPoint moves such places in front of that content.
void UnitStream::NoteWatch() {
  if (watching_ && !watchHit_ && walker_.spot() == watch_) {
    watchHit_ = true;
    watchStep_ = walker_.steps();
  }
}

bool UnitStream::Step(Atom& atom) {
  bool moved = direction_ == Direction::Forward ? walker_.Forward(atom) : walker_.Backward(atom);
  if (moved) {
    NoteWatch();
    if (observer_) observer_->Stepped(atom, walker_.steps());
    // Only a hard break makes what lies behind the start of no account: it sets every state
    // that the look would have set.
    if (!lookedBehind_) {
      if (atom.kind == AtomKind::HardBreak)
        lookedBehind_ = true;
      else if (atom.kind != AtomKind::None)
        LookBehindStart();
    }
  }
  return moved;
}

// A space or soft break takes the places and the step of the atom that anchors it, not of the
// character that confirmed it: in "a  b" (two blanks) the space covers offsets 1 to 2 and the "b"
// 3 to 4.
Unit UnitStream::MakeUnit(UnitKind kind, const Atom& atom, uint64_t step) const {
  Unit unit;
  unit.kind = kind;
  unit.character = kind == UnitKind::Character ? atom.character : kind == UnitKind::Space ? u' ' : u'\n';
  unit.before = atom.before;
  unit.after = atom.after;
  unit.step = step;
  return unit;
}

bool UnitStream::PendingBeforeWatch() const {
  auto before = [this](const Pending& pending) {
    return pending.state == PendingState::Here && pending.step <= watchStep_;
  };
  return before(space_) || before(softBreak_);
}

bool UnitStream::Next(Unit& unit) {
  const bool forward = direction_ == Direction::Forward;
  // One atom releases at most two units, a waiting space or soft break and then the character
  // itself, and both are handed out before the next step is taken.
  while (queueRead_ == queued_) {
    queued_ = queueRead_ = 0;
    Atom atom;
    if (!Step(atom)) return false;
    const uint64_t step = walker_.steps();
    switch (atom.kind) {
      case AtomKind::None:
        break;
      case AtomKind::Blank:
        // Forward the run's first blank anchors the space; backward the last one met is the first.
        if (last_ == Significant::Character && softBreak_.state == PendingState::None &&
            (!forward || space_.state == PendingState::None)) {
          space_ = Pending{PendingState::Here, atom, step};
        }
        break;
      case AtomKind::SoftBreak:
        if (!forward || softBreak_.state == PendingState::None) softBreak_ = Pending{PendingState::Here, atom, step};
        space_.state = PendingState::None;
        break;
      case AtomKind::HardBreak:
        // A hard break cancels what was waiting and, through last_, also blanks and soft breaks
        // that follow it: "a", blank, BR, blank, "b" gives "a", one hard break and "b".
        space_.state = softBreak_.state = PendingState::None;
        last_ = Significant::Break;
        queue_[queued_++] = MakeUnit(UnitKind::HardBreak, atom, step);
        break;
      case AtomKind::Visible:
        if (space_.state == PendingState::None && softBreak_.state == PendingState::None &&
            last_ != Significant::Nothing) {
          // The common case, a character right after another: no queue.
          last_ = Significant::Character;
          unit = MakeUnit(UnitKind::Character, atom, step);
          return true;
        }
        // With nothing or a hard break before the character, a waiting soft break is dropped. A
        // soft break also wins over a space, and one marked Elsewhere yields neither.
        if (last_ == Significant::Character) {
          if (softBreak_.state == PendingState::Here) {
            queue_[queued_++] = MakeUnit(UnitKind::SoftBreak, softBreak_.atom, softBreak_.step);
          } else if (softBreak_.state == PendingState::None && space_.state == PendingState::Here) {
            queue_[queued_++] = MakeUnit(UnitKind::Space, space_.atom, space_.step);
          }
        }
        space_.state = softBreak_.state = PendingState::None;
        last_ = Significant::Character;
        queue_[queued_++] = MakeUnit(UnitKind::Character, atom, step);
        break;
    }
  }
  unit = queue_[queueRead_++];
  return true;
}

// Gives a stretch of visible characters of one text node as a view, or false when the caller has
// to use the unit functions: with units queued, something waiting, a backward stream, or no
// character or hard break known before the place. `run` points into the node's data and lasts only
// until that text changes.
bool UnitStream::NextCharacterRun(uint32_t limit, std::u16string_view& run, Node*& text, uint32_t& offset) {
  if (direction_ != Direction::Forward || queueRead_ < queued_ || last_ == Significant::Nothing ||
      space_.state != PendingState::None || softBreak_.state != PendingState::None) {
    return false;
  }
  if (watching_ && watchHit_) return false;
  const Spot& here = walker_.spot();
  // The run is cut at the watched place so that the walker lands on it: at offset 3 with the place
  // at 10, at most 7 characters are taken.
  if (watching_ && watch_.node == here.node) {
    if (watch_.offset <= here.offset) return false;
    limit = std::min(limit, watch_.offset - here.offset);
  }
  uint32_t count = walker_.PlainCharactersAhead(limit);
  if (count == 0) return false;
  text = here.node;
  offset = here.offset;
  run = std::u16string_view(text->data).substr(offset, count);
  walker_.SkipForward(count);
  last_ = Significant::Character;
  NoteWatch();
  return true;
}

// May read beyond the watched place, because only a following character shows whether a waiting
// space renders. Watched at offset 2 of "a b", the stream gives "a", then reads "b" and gives the
// space; "b" stays in the queue and ends the answers.
bool UnitStream::NextBeforeWatch(Unit& unit) {
  for (;;) {
    if (queueRead_ < queued_) {
      if (!IsBeforeWatch(queue_[queueRead_])) return false;
      unit = queue_[queueRead_++];
      return true;
    }
    // Past the watched place, with nothing waiting that stands before it: nothing more can come.
    if (watchHit_ && !PendingBeforeWatch()) return false;
    if (!Next(unit)) return false;
    if (IsBeforeWatch(unit)) return true;
    return false;
  }
}

// ---------------------------------------------------------------------------------------------

int CompareRendered(const Spot& first, const Spot& second, Node* owner) {
  int order = TreeOrder(first, second);
  if (order == 0) return 0;
  const Spot& from = order < 0 ? first : second;
  const Spot& to = order < 0 ? second : first;
  UnitStream stream(owner, from, UnitStream::Direction::Forward);
  stream.Watch(to);
  Unit unit;
  // One unit between the places is enough to tell them apart. The end of a text and the place just
  // after the inline element around it have only a tag between them, and so compare as 0.
  return stream.NextBeforeWatch(unit) ? order : 0;
}

std::u16string RenderedText(const Spot& from, const Spot& to, Node* owner) {
  TextEdges edges;
  return RenderedText(from, to, owner, edges);
}

std::u16string RenderedText(const Spot& from, const Spot& to, Node* owner, TextEdges& edges) {
  edges = TextEdges();
  std::u16string text;
  if (TreeOrder(from, to) >= 0) return text;
  UnitStream stream(owner, from, UnitStream::Direction::Forward);
  stream.Watch(to);
  Unit unit;
  bool first = true;
  bool endsWithSoftBreak = false;
  uint64_t units = 0;  // the units passed so far, as a search from `from` counts them
  // A unit that is not blank, just passed.
  auto note = [&](const Spot& before, const Spot& after) {
    if (!edges.found) {
      edges.found = true;
      edges.firstBefore = before;
    }
    edges.lastAfter = after;
    edges.unitsThroughLast = units;
  };
  for (;;) {
    std::u16string_view run;
    Node* node = nullptr;
    uint32_t offset = 0;
    if (stream.NextCharacterRun(UINT32_MAX, run, node, offset)) {
      text += run;
      first = endsWithSoftBreak = false;
      // A run holds no collapsible blank, but may hold other blank units.
      size_t head = 0;
      while (head < run.size() && IsBlankForTrimming(run[head])) ++head;
      // The text keeps its outer blanks; only the edges pass over them. A no-break space, "x" and
      // another no-break space give head 1 and tail 2: the edges enclose the "x", and two units
      // are counted through it.
      if (head < run.size()) {
        size_t tail = run.size();
        while (IsBlankForTrimming(run[tail - 1])) --tail;
        if (!edges.found) {
          edges.found = true;
          edges.firstBefore = Spot{node, nullptr, uint32_t(offset + head)};
        }
        edges.lastAfter = Spot{node, nullptr, uint32_t(offset + tail)};
        edges.unitsThroughLast = units + tail;
      }
      units += run.size();
      continue;
    }
    if (!stream.NextBeforeWatch(unit)) break;
    // Counted before the skip below: a leading soft break is left out of the text but is still a
    // unit to a search that begins at `from`. A break is one unit too, though the text gets two
    // characters for it.
    ++units;
    bool leading = first;
    first = false;
    if (unit.kind == UnitKind::SoftBreak && leading) continue;
    if (unit.IsBreak()) {
      text += u"\r\n";
    } else {
      text += unit.character;
      if (!IsBlankForTrimming(unit.character)) note(unit.before, unit.after);
    }
    endsWithSoftBreak = unit.kind == UnitKind::SoftBreak;
  }
  // A soft break at the end is taken back, two characters for its "\r\n": from the start of a P
  // holding "a" to the start of the text in the next P, the answer is "a".
  if (endsWithSoftBreak) text.resize(text.size() - 2);
  return text;
}

// The result has the sign of `count` and is smaller in size when the owner ends first; `place`
// then stands at the far side of the last unit passed, or where it was if there was none.
long MoveByCharacters(Spot& place, long count, Node* owner) {
  if (count == 0) return 0;
  const bool forward = count > 0;
  const long wanted = forward ? count : -count;
  UnitStream stream(owner, place, forward ? UnitStream::Direction::Forward : UnitStream::Direction::Backward);
  Unit unit;
  long moved = 0;
  while (moved < wanted && stream.Next(unit)) {
    place = forward ? unit.after : unit.before;
    ++moved;
  }
  return forward ? moved : -moved;
}

}  // namespace html
