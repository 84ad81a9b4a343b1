// The local walks agree with one plain walk over the whole owner: on random small trees, every
// place's rendered position, read once from the owner's start, must match what the local
// operations work out from their own neighbourhood (order, comparison, text, moves, backward).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "html/node.h"
#include "html/range_find.h"
#include "html/rendered_text.h"

namespace {

using html::Node;
using html::Spot;
using html::Unit;
using html::UnitStream;

// Grows small random trees and checks the range operations on them against a slow but simple
// model. Walk goes once through a body from its start and notes each place, each rendered unit and
// the number of units up to each place. ReferenceText, ReferenceFind and PositionOf answer from
// those lists alone, while the test at the end asks the html functions the same questions for
// pairs of places. A place's index gives its tree order and its position the rendered order, so a
// comparison must use the right one.
void Grow(html::Document& document, Node* parent, std::mt19937& random, int depth) {
  static const char* const kTags[] = {"p", "div", "b", "span", "br", "img", "pre", "script", "li", "i"};
  static const char16_t* const kTexts[] = {u"a", u" ", u"b c", u"  ", u"\n", u"x\ny ", u" d", u"\u00A0"};
  int children = static_cast<int>(random() % 4);
  for (int i = 0; i < children; ++i) {
    if (depth < 4 && random() % 2 == 0) {
      Node* element = document.CreateElement(kTags[random() % std::size(kTags)]);
      document.AppendChild(parent, element);
      Grow(document, element, random, depth + 1);
    } else {
      document.AppendChild(parent, document.CreateText(kTexts[random() % std::size(kTexts)]));
    }
  }
}

// Every place a walk stands on, in order, and the rendered position of each.
struct Reference {
  // A place's index here is the number of steps the walk took to reach it.
  std::vector<Spot> places;
  // Runs parallel to the places. Neighbouring places share a position when no unit ends between
  // them.
  std::vector<long> positions;
  std::vector<Unit> units;
  std::vector<size_t> unitPlace;  // the place index that each unit's content ends at
};

// Goes over the owner twice, once for the places and once for the units, then joins the two by
// step number.
Reference Walk(Node* owner) {
  Reference reference;
  html::TreeWalker walker(owner, html::OwnerStart(owner));
  reference.places.push_back(walker.spot());
  html::Atom atom;
  while (walker.Forward(atom)) reference.places.push_back(walker.spot());
  UnitStream stream(owner, html::OwnerStart(owner), UnitStream::Direction::Forward);
  Unit unit;
  while (stream.Next(unit)) {
    reference.units.push_back(unit);
    // The unit's step count serves as an index into the places, so the stream and the walker must
    // count steps alike.
    reference.unitPlace.push_back(static_cast<size_t>(unit.step));
  }
  // The counter only moves forward, as units come in walk order. With units ending at places 1 and
  // 3, the places 0 to 3 get the positions 0, 1, 1 and 2.
  size_t next = 0;
  for (size_t place = 0; place < reference.places.size(); ++place) {
    while (next < reference.unitPlace.size() && reference.unitPlace[next] <= place) ++next;
    reference.positions.push_back(static_cast<long>(next));
  }
  return reference;
}

// Takes the units that end after the first place and no later than the second, then writes each
// break as two characters.
std::u16string ReferenceText(const Reference& reference, size_t from, size_t to) {
  std::vector<const Unit*> units;
  for (size_t i = 0; i < reference.units.size(); ++i) {
    if (reference.unitPlace[i] > from && reference.unitPlace[i] <= to) units.push_back(&reference.units[i]);
  }
  // A soft break at either edge of a range is not part of its text, while other breaks stay. If a
  // soft break is the only unit, this line removes it and the next finds the list empty.
  if (!units.empty() && units.front()->kind == html::UnitKind::SoftBreak) units.erase(units.begin());
  if (!units.empty() && units.back()->kind == html::UnitKind::SoftBreak) units.pop_back();
  std::u16string text;
  for (const Unit* unit : units) {
    if (unit->IsBreak())
      text += u"\r\n";
    else
      text += unit->character;
  }
  return text;
}

// The first place from unit `from` on where the units `pattern` stand, or -1.
long ReferenceFind(const Reference& reference, size_t from, const std::vector<const Unit*>& pattern) {
  // Breaks match one another whatever their kind, because both read as a line break in the
  // pattern's text.
  auto same = [](const Unit& a, const Unit& b) {
    return a.IsBreak() ? b.IsBreak() : !b.IsBreak() && a.character == b.character;
  };
  // Adding on the left avoids an unsigned subtraction that would wrap when the pattern is longer
  // than the text.
  for (size_t at = from; at + pattern.size() <= reference.units.size(); ++at) {
    size_t k = 0;
    while (k < pattern.size() && same(reference.units[at + k], *pattern[k])) ++k;
    if (k == pattern.size()) return static_cast<long>(at);
  }
  return -1;
}

// Gives -1 for a spot the walk did not stand on. No wanted position is negative, so such a spot
// fails the checks.
long PositionOf(const Reference& reference, const Spot& place) {
  auto found = std::find(reference.places.begin(), reference.places.end(), place);
  return found == reference.places.end() ? -1 : reference.positions[found - reference.places.begin()];
}

int Sign(long value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST(LocalWalks, AgreeWithOneWalkFromTheOwnersStart) {
  // A fixed seed with plain remainders, and no library distribution, gives the same trees on each
  // platform.
  std::mt19937 random(20261218);
  for (int tree = 0; tree < 300; ++tree) {
    html::Document document;
    Node* body = document.CreateElement("body");
    document.AppendChild(&document, body);
    Grow(document, body, random, 0);
    Reference reference = Walk(body);
    const size_t count = reference.places.size();
    const long total = static_cast<long>(reference.units.size());
    SCOPED_TRACE("tree " + std::to_string(tree));

    // Backward from the end gives the same units, in reverse.
    UnitStream backward(body, html::OwnerEnd(body), UnitStream::Direction::Backward);
    Unit unit;
    // The index is signed so that the loop can end below 0, which also covers a body without
    // units.
    for (long i = total - 1; i >= 0; --i) {
      ASSERT_TRUE(backward.Next(unit));
      EXPECT_EQ(unit.kind, reference.units[i].kind);
      EXPECT_EQ(unit.before, reference.units[i].before);
    }
    EXPECT_FALSE(backward.Next(unit));

    for (size_t a = 0; a < count; ++a) {
      const Spot& from = reference.places[a];
      for (size_t b = 0; b < count; ++b) {
        const Spot& to = reference.places[b];
        ASSERT_EQ(html::TreeOrder(from, to), Sign(static_cast<long>(a) - static_cast<long>(b))) << a << " " << b;
        // Two different places can have equal positions. This comparison must then give 0 although
        // the tree order above does not.
        ASSERT_EQ(html::CompareRendered(from, to, body), Sign(reference.positions[a] - reference.positions[b]))
            << a << " " << b;
        if (a <= b) {
          ASSERT_EQ(html::RenderedText(from, to, body), ReferenceText(reference, a, b)) << a << " " << b;
        }
      }
      // Searching from here for the text up to any later place finds its first occurrence.
      for (size_t b = a + 1; b < count; b += 3) {
        // The same stretch is kept as units for the model and as text for the search. Soft breaks
        // at its edges stay in, unlike in ReferenceText.
        std::vector<const Unit*> pattern;
        std::u16string text;
        for (size_t i = 0; i < reference.units.size(); ++i) {
          if (reference.unitPlace[i] <= a || reference.unitPlace[i] > b) continue;
          pattern.push_back(&reference.units[i]);
          text +=
              reference.units[i].IsBreak() ? std::u16string(u"\r\n") : std::u16string(1, reference.units[i].character);
        }
        // Two places with no unit between them give no pattern to search for.
        if (pattern.empty()) continue;
        long expected = ReferenceFind(reference, static_cast<size_t>(reference.positions[a]), pattern);
        // Copies, because the search takes the range through these two and leaves them on the
        // match.
        Spot start = from;
        Spot end = reference.places[b];
        html::TextSearch search;
        search.pattern = text;
        // Far more than these trees can hold, so the count does not cut a search short.
        search.count = 1048575;
        search.matchCase = true;
        ASSERT_TRUE(html::FindRenderedText(body, start, end, search)) << a << " " << b;
        EXPECT_EQ(PositionOf(reference, start), expected) << a << " " << b;
        // Counted in units: a break is two characters of the search text but moves the end by one.
        EXPECT_EQ(PositionOf(reference, end), expected + static_cast<long>(pattern.size())) << a << " " << b;
      }
      for (long step : {1L, 2L, 5L, -1L, -3L}) {
        Spot moved = from;
        long distance = html::MoveByCharacters(moved, step, body);
        // Moves stop at the owner's bounds. From position 1 of 4, a step of 5 ends at 4 with
        // distance 3, and a step of -3 ends at 0 with distance -1.
        long wanted = std::clamp(reference.positions[a] + step, 0L, total);
        EXPECT_EQ(distance, wanted - reference.positions[a]) << a << " by " << step;
        // Compares positions and not spots, since several places may stand for the same position.
        EXPECT_EQ(PositionOf(reference, moved), wanted) << a << " by " << step;
      }
    }
  }
}

}  // namespace
