/*
 * Turns catalog units into XLIFF 1.2 text and reads such text back into translator entries.
 * Writing splits the marked text ({1}, {/1}, {k2}) into pieces and prints each as inline XML;
 * reading walks the libxml2 tree and puts the same marks back, so both directions have to change
 * together. Escaping is done only on the way out, since the parser undoes it. Reading does not
 * check that the marks fit the source: it passes on the ids it finds.
 */
#include "engines/memory_xliff.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace engines {
namespace {

std::string Escaped(const std::string& text, bool attribute) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\r':
        out += "&#13;";  // a parser would read a bare one as a line break
        break;
      default:
        // The cast matters where char is signed: the bytes of a UTF-8 "í" are above 0x7f, would
        // compare as negative and would end up as spaces.
        if (static_cast<unsigned char>(c) >= 0x20) {
          out += c;
        } else if (attribute && (c == '\n' || c == '\t')) {
          // A parser turns a bare line break or tab in an attribute value into a space; a
          // character reference survives.
          out += c == '\n' ? "&#10;" : "&#9;";
        } else {
          // Other controls are not allowed in XML 1.0, not even as references, so they become a
          // space. Inline takes them out of the words before they get here.
          out += c == '\n' || c == '\t' ? c : ' ';
        }
    }
  }
  return out;
}

// One piece of a marked text: words, or a mark ({d}, {/d}, {kd}).
struct Piece {
  enum Kind { Words, Open, Close, Kept } kind;
  // The number in the mark; stays 0 for words.
  size_t run = 0;
  std::string text;  // the words, with "{{" read as "{"
};

// Splits "Read {1}it{/1}" into Words "Read ", Open 1, Words "it", Close 1. Expects well-formed
// marks: a single "{" begins a mark that is closed by "}" and, {r} apart, holds a number.
std::vector<Piece> Pieces(const std::string& marked) {
  std::vector<Piece> pieces;
  // Appends to the last piece while that is words, so plain characters, "{{" and "{r}" that stand
  // side by side end up in one piece.
  auto words = [&]() -> std::string& {
    if (pieces.empty() || pieces.back().kind != Piece::Words) pieces.push_back({Piece::Words, 0, {}});
    return pieces.back().text;
  };
  for (size_t i = 0; i < marked.size();) {
    if (marked[i] != '{') {
      words() += marked[i++];
      continue;
    }
    if (i + 1 < marked.size() && marked[i + 1] == '{') {
      words() += '{';
      i += 2;
      continue;
    }
    // Has to be tested before the number is read, as "r" is none. It stands for a carriage return,
    // which Escaped later writes as a character reference.
    if (marked.compare(i, 3, "{r}") == 0) {
      words() += '\r';
      i += 3;
      continue;
    }
    const size_t close = marked.find('}', i);
    std::string inside = marked.substr(i + 1, close - i - 1);
    Piece piece{Piece::Open, 0, {}};
    if (!inside.empty() && inside[0] == '/') piece.kind = Piece::Close;
    if (!inside.empty() && inside[0] == 'k') piece.kind = Piece::Kept;
    // A close or kept mark has one character before its number: "/1" gives 1 and "k2" gives 2.
    piece.run = std::stoul(inside.substr(piece.kind == Piece::Open ? 0 : 1));
    pieces.push_back(piece);
    i = close + 1;
  }
  return pieces;
}

// The inline content of a source or target: g and x where the runs nest, bpt and ept where not.
std::string Inline(const std::string& marked, const CatalogUnit& unit) {
  const std::vector<Piece> pieces = Pieces(marked);
  // A close has to match the run opened last. In "{1}a{2}b{/1}c{/2}" the first close is 1 while 2
  // is on top of the stack, so the runs cross, and then every run of the text is written as bpt
  // and ept.
  bool nests = true;
  std::vector<size_t> open;
  for (const Piece& piece : pieces) {
    if (piece.kind == Piece::Open) open.push_back(piece.run);
    if (piece.kind == Piece::Close) {
      if (open.empty() || open.back() != piece.run) nests = false;
      if (!open.empty()) open.pop_back();
    }
  }
  std::string out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    const std::string d = std::to_string(piece.run);
    switch (piece.kind) {
      case Piece::Words: {
        // Characters XML cannot hold stand as codes of their own.
        for (char c : piece.text) {
          // The byte 0x01 becomes an x with id "c01", which MarkedContent turns back into the
          // byte.
          if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') {
            char id[8];
            std::snprintf(id, sizeof id, "c%02x", static_cast<unsigned char>(c));
            out += std::string("<x id=\"") + id + "\" ctype=\"x-char\"/>";
          } else {
            out += Escaped(std::string(1, c), false);
          }
        }
        break;
      }
      case Piece::Kept: {
        std::string kept;
        // Marks count from 1 and the vector from 0. A number outside the vector gives an empty ph
        // rather than a read past its end.
        if (piece.run > 0 && piece.run - 1 < unit.marks.size()) kept = Utf16ToUtf8(unit.marks[piece.run - 1].keptText);
        out += "<ph id=\"k" + d + "\" ctype=\"x-kept\">" + Escaped(kept, false) + "</ph>";
        break;
      }
      case Piece::Open:
        // An empty run takes its open and close piece together, hence the extra step of k.
        if (nests && k + 1 < pieces.size() && pieces[k + 1].kind == Piece::Close && pieces[k + 1].run == piece.run) {
          out += "<x id=\"" + d + "\"/>";
          ++k;
        } else if (nests) {
          out += "<g id=\"" + d + "\">";
        } else {
          // The "{1}" inside is only for the translator to see: reading goes by rid and ignores
          // the content.
          out += "<bpt id=\"" + d + "\" rid=\"" + d + "\">{" + d + "}</bpt>";
        }
        break;
      case Piece::Close:
        out += nests ? "</g>" : "<ept id=\"" + d + "\" rid=\"" + d + "\">{/" + d + "}</ept>";
        break;
    }
  }
  return out;
}

// Takes the smallest id, so the order of the ids does not matter: 57 and 42 give "e42". A unit
// without ids uses its order instead.
std::string UnitId(const CatalogUnit& unit) {
  int64_t first = unit.ids.empty() ? unit.order : unit.ids[0];
  for (int64_t id : unit.ids) first = std::min(first, id);
  return "e" + std::to_string(first);
}

}  // namespace

std::string WriteXliff(const std::vector<const CatalogUnit*>& units, const TranslationFileHeader& header,
                       const std::string& base) {
  std::string source = "en";
  // A file element has one source language, so the first unit whose engine names one decides for
  // all; "en" stands when none does.
  for (const CatalogUnit* unit : units) {
    if (std::string from = SourceLanguageOf(unit->key.engine); !from.empty()) {
      source = from;
      break;
    }
  }
  // "und" is the standard language tag for an undetermined language.
  const std::string target = header.language.empty() ? "und" : header.language;
  // "2027-01-04 10:00+0000" as the schema's dateTime.
  std::string date = header.date;
  // The result is "2027-01-04T10:00:00Z". Only a date of this length with a zero offset is
  // rewritten; any other goes out as it was given.
  if (date.size() == 21 && date.compare(16, 5, "+0000") == 0)
    date = date.substr(0, 10) + "T" + date.substr(11, 5) + ":00Z";
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
      "  <file original=\"" +
      Escaped(header.project, true) + "\" source-language=\"" + Escaped(source, true) + "\" target-language=\"" +
      Escaped(target, true) + "\" datatype=\"html\" date=\"" + Escaped(date, true) +
      "\">\n"
      "    <body>\n";
  for (const CatalogUnit* unit : units) {
    const std::string id = UnitId(*unit);
    out += "      <trans-unit id=\"" + id + "\"";
    if (!unit->context.empty()) out += " resname=\"" + Escaped(unit->context, true) + "\"";
    if (unit->Reviewed()) out += " approved=\"yes\"";
    // Asks tools to keep spaces and line breaks as they are, since MarkedContent reads them back
    // untrimmed.
    out += " xml:space=\"preserve\">\n";
    out += "        <source>" + Inline(unit->Source(), *unit) + "</source>\n";
    out += std::string("        <target state=\"") + (unit->Reviewed() ? "final" : "needs-review-translation") + "\">" +
           Inline(unit->Target(), *unit) + "</target>\n";
    for (const std::string& note : UnitNotes(*unit)) {
      out += "        <note from=\"orvhtml\">" + Escaped(note, false) + "</note>\n";
    }
    // Uses beyond kMostReferences are left out of the file. The groups are numbered from 1.
    for (size_t k = 0; k < unit->uses.size() && k < kMostReferences; ++k) {
      const MemoryUse& use = unit->uses[k];
      out += "        <context-group name=\"" + id + "-" + std::to_string(k + 1) +
             "\" purpose=\"location\">\n"
             "          <context context-type=\"sourcefile\">" +
             Escaped(ShownPage(use.page, base), false) + "</context>\n";
      if (!use.element.empty()) {
        out += "          <context context-type=\"element\">" + Escaped(use.element, false) + "</context>\n";
      }
      out += "        </context-group>\n";
    }
    out += "      </trans-unit>\n";
  }
  out += "    </body>\n  </file>\n</xliff>\n";
  return out;
}

namespace {

// Lets the unique_ptr in ReadXliff free the tree on every return, the early ones included.
struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// The type is checked first because other nodes have names too. libxml2 keeps the prefix apart
// from the name, so an element matches with or without a namespace prefix.
bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// xmlGetProp returns a copy that the caller has to free. A missing attribute and an empty one both
// give an empty string.
std::string Property(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// The marked form of a source's or target's content.
void MarkedContent(const xmlNode* parent, std::string& out) {
  for (const xmlNode* node = parent->children; node; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      for (const xmlChar* c = node->content; c && *c; ++c) {
        if (*c == '\r') {
          out += "{r}";
          continue;
        }
        // Doubles a brace typed as text so that it is not taken for a mark; Pieces reads "{{" back
        // as one.
        if (*c == '{') out += '{';
        out += static_cast<char>(*c);
      }
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string id = Property(node, "id");
    if (Named(node, "g")) {
      out += "{" + id + "}";
      MarkedContent(node, out);
      out += "{/" + id + "}";
    } else if (Named(node, "x") && Property(node, "ctype") == "x-char" && id.size() == 3 && id[0] == 'c') {
      // Reads the two digits after the "c" as hexadecimal: "c1f" gives the byte 0x1f.
      out += static_cast<char>(std::strtol(id.c_str() + 1, nullptr, 16));
    } else if (Named(node, "x")) {
      out += "{" + id + "}{/" + id + "}";
    } else if (Named(node, "bpt") || Named(node, "bx")) {
      const std::string rid = Property(node, "rid");
      // The rid joins the two halves of a pair, whose own ids may differ; the id serves when there
      // is no rid.
      out += "{" + (rid.empty() ? id : rid) + "}";
    } else if (Named(node, "ept") || Named(node, "ex")) {
      const std::string rid = Property(node, "rid");
      out += "{/" + (rid.empty() ? id : rid) + "}";
    } else if (Named(node, "ph")) {
      // The id already carries its "k", so "k2" gives "{k2}". The text inside is dropped, and an
      // edit to it has no effect.
      out += "{" + id + "}";
    } else if (Named(node, "mrk")) {
      // Only an annotation around words: the words are kept, the element is not.
      MarkedContent(node, out);
    } else {
      out += "{?" + std::string(reinterpret_cast<const char*>(node->name)) + "}";
    }
  }
}

// Groups may nest to any depth, so this calls itself and appends the units in document order.
void ReadUnits(const xmlNode* parent, std::vector<TranslatorEntry>& entries) {
  for (const xmlNode* node = parent->children; node; node = node->next) {
    if (Named(node, "group") || Named(node, "body")) {
      ReadUnits(node, entries);
      continue;
    }
    if (!Named(node, "trans-unit")) continue;
    TranslatorEntry entry;
    entry.line = static_cast<int>(xmlGetLineNo(node));
    const std::string resname = Property(node, "resname");
    entry.hasContext = !resname.empty();
    entry.context = resname;
    bool approved = Property(node, "approved") == "yes";
    std::string state;
    bool hasTarget = false;
    for (const xmlNode* part = node->children; part; part = part->next) {
      // Only direct children are looked at, so a target inside an alt-trans is not taken for the
      // unit's own.
      if (Named(part, "source")) MarkedContent(part, entry.source);
      if (Named(part, "target")) {
        hasTarget = true;
        MarkedContent(part, entry.target);
        state = Property(part, "state");
      }
    }
    if (!hasTarget) entry.target.clear();
    // The approval outweighs the state: an approved unit is ready even at
    // "needs-review-translation". An engine's answer exported by WriteXliff has that state and no
    // approval, so it is not ready until a translator changes one of them.
    entry.ready = approved || state.empty() || state == "translated" || state == "final" || state == "signed-off";
    entries.push_back(std::move(entry));
  }
}

}  // namespace

bool ReadXliff(const std::string& text, std::vector<TranslatorEntry>& entries, std::string& language,
               std::string& error) {
  entries.clear();
  language.clear();
  // NONET keeps the parser off the network. The other two flags stop libxml2 from printing its
  // messages, which are taken from xmlGetLastError below instead.
  std::unique_ptr<xmlDoc, DocumentFree> document(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "file.xlf", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!document) {
    const xmlError* last = xmlGetLastError();
    error = last ? "line " + std::to_string(last->line) + ": not well-formed XML: " + std::string(last->message)
                 : "not well-formed XML";
    while (!error.empty() && error.back() == '\n') error.pop_back();
    return false;
  }
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (!root || !Named(root, "xliff")) {
    error = "not an XLIFF file (its root element is not <xliff>)";
    return false;
  }
  for (const xmlNode* file = root->children; file; file = file->next) {
    if (!Named(file, "file")) continue;
    // The first file element with a target language sets it; units of later ones join the same
    // list whatever language they name.
    if (language.empty()) language = Property(file, "target-language");
    ReadUnits(file, entries);
  }
  return true;
}

}  // namespace engines
