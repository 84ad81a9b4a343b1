// PagePlaces: where the texts of a page stand, so that the memory can say, for every entry, on
// which page and in which element it is used, and what each of its runs stands for there.
//
//   PagePlaces places(openedPage);                 // before the page is translated
//   ... the job runs; the memory's front engine lists the texts it was asked for ...
//   memory.RecordPage(places.Uses("help/intro.html", front->Asked()));
//
// The component gives the engine texts, not elements, so a text is placed by finding the
// elements whose rendered text (or whose alt, title, value, placeholder or label attribute) is
// that text, blanks aside: the deepest such element, every one of them on the page up to a
// limit. A text that is only part of an element's text (the component cuts at line breaks) is
// placed in the deepest element that holds it, where it first stands (for a few hundred texts a
// page, elements of up to kLongestSearched characters). A text found nowhere is still used on
// the page, with no element. A run of a formatted
// text is matched to the first element inside the text's element whose text is the run's.
//
// Ownership: keeps a reference to every element of the page's documents while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/translation_memory.h"
#include "html/page_io.h"
#include "outside/document.h"
#include "platform/com_ptr.h"

namespace host {

class PagePlaces {
 public:
  explicit PagePlaces(const html::OpenedPage& page);

  // The uses on `page` of the texts asked for, in the order asked (a text once per element).
  engines::MemoryPageUses Uses(const std::string& page, const std::vector<engines::MemoryKey>& asked) const;

  // Places a text is looked for in, at most, per text and page.
  static constexpr size_t kMostPlaces = 20;
  // Texts looked for inside longer ones, at most, per page, and the longest text looked in.
  static constexpr size_t kMostSearches = 300;
  static constexpr size_t kLongestSearched = 20000;

 private:
  struct Element {
    ComPtr<IHTMLElement> object;
    std::string tag;   // lower case
    int parent = -1;   // index of the parent element in elements_, -1 for a root
    int last = 0;      // index of the element's last descendant (itself when it has none)
    std::string step;  // "p[3]", "div#content"
    std::string href;  // of a link
    uint64_t textKey = 0;
    std::u16string packed;  // the text without blanks, when it is not longer than kLongestSearched
    int document = 0;       // index in documents_
  };
  struct Found {
    int element;
    const char* attribute;  // null for the element's text
  };

  void ReadDocument(IHTMLDocument2* document, const std::string& prefix);
  std::string PathOf(int element) const;
  // The deepest element whose text holds `packed` (blanks taken out) where it first stands; -1.
  int DeepestHolding(const std::u16string& packed) const;
  std::vector<std::string> MarksOf(int element, const engines::MemoryKey& key) const;

  std::vector<Element> elements_;
  std::vector<std::string> documents_;  // per document: how its paths start ("" for the top page)
  std::unordered_map<uint64_t, std::vector<Found>> byText_;
};

// A text without its blanks, and the key under which a text is found: that, hashed.
std::u16string Packed(std::u16string_view text);
uint64_t PlaceKey(std::u16string_view text);
// What an element stands for as a run's mark: "link to URL", "bold", "italic", "code", or its tag.
std::string MarkOf(const std::string& tag, const std::string& href);

}  // namespace host
