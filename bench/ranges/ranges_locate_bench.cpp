// Locates the trimmed text of every element of generated pages from 100 KB to 8 MB, the way the
// structured mode does (a body range, moveToElementText, get_text, a trim, a second range set to
// the same ends and searched with findText), and prints the time per page size. The time per
// byte should stay about flat from the smallest page to the largest.
//
//   ranges_locate_bench [largest size in KB, default 8192]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "html/node.h"
#include "html/object_map.h"
#include "html/page_io.h"
#include "outside/document.h"
#include "platform/bstr.h"

namespace {

// One section of varied content: headings, paragraphs with inline markup, a list, a table, kept
// white space, line breaks, images, hidden content and non-breaking spaces.
std::string Section(int number) {
  std::string n = std::to_string(number);
  return "<div class=\"section\" id=\"s" + n +
         "\">\n"
         "  <h2>Section " +
         n +
         ": about <i>ranges</i></h2>\n"
         "  <p>This paragraph has <b>bold</b>, <i>italic</i> and <a href=\"#x" +
         n +
         "\">a link with <span>nested</span> text</a> in it. &nbsp;It goes on a while\n"
         "     with   blanks   that   collapse, then ends.</p>\n"
         "  <p>Second paragraph<br>with a break <img src=\"i" +
         n +
         ".png\" alt=\"picture\"> and an image.</p>\n"
         "  <ul><li>First item " +
         n +
         "</li><li>Second <em>item</em></li><li> &nbsp;Third&nbsp; </li></ul>\n"
         "  <table><tr><th>Name</th><th>Value</th></tr><tr><td>alpha</td><td>" +
         n +
         "</td></tr><tr><td>beta</td><td><b>bold cell</b></td></tr></table>\n"
         "  <pre>kept   white\n  space " +
         n +
         "</pre>\n"
         "  <script>var hidden" +
         n +
         " = 1;</script><!-- a comment -->\n"
         "  <blockquote><p>Quoted text, <q>with a quote</q>.</p></blockquote>\n"
         "</div>\n";
}

std::string Page(size_t bytes) {
  std::string page = "<!DOCTYPE html><html><head><title>Bench</title></head><body><div id=\"main\">\n";
  for (int number = 0; page.size() < bytes; ++number) page += Section(number);
  page += "</div></body></html>\n";
  return page;
}

bool IsBlank(char16_t c) { return c < 33 || c == 0xA0; }

ComPtr<IHTMLTxtRange> NewBodyRange(IHTMLBodyElement* body) {
  ComPtr<IHTMLTxtRange> range;
  body->createTextRange(range.Out());
  return range;
}

bool HasChildElements(const html::Node* node) {
  for (const html::Node* child = node->firstChild; child; child = child->nextSibling) {
    if (child->IsElement()) return true;
  }
  return false;
}

struct Figures {
  size_t elements = 0;
  size_t located = 0;
  double seconds = 0;
};

// With `write`, the located text of every element without child elements is written back
// through its range (put_text), as the structured mode's write-back does, so that locations
// follow changes of the tree.
Figures LocateEveryElement(IHTMLDocument2* document, bool write) {
  Figures figures;
  ComPtr<IHTMLElement> body;
  document->get_body(body.Out());
  ComPtr<IHTMLBodyElement> bodyElement;
  if (!body.As(bodyElement)) return figures;
  html::Node* bodyNode = html::NodeOfElement(body.Get());
  std::vector<ComPtr<IHTMLElement>> elements;
  for (html::Node* node = bodyNode; node; node = node->NextInTree(bodyNode)) {
    if (node->IsElement()) elements.push_back(html::ElementObject(node));
  }
  figures.elements = elements.size();
  Bstr how("StartToStart");
  Bstr howEnd("EndToEnd");
  auto begin = std::chrono::steady_clock::now();
  for (const ComPtr<IHTMLElement>& element : elements) {
    ComPtr<IHTMLTxtRange> range = NewBodyRange(bodyElement.Get());
    if (!range || range->moveToElementText(element.Get()) != S_OK) continue;
    Bstr text;
    if (range->get_text(text.Out()) != S_OK) continue;
    std::u16string_view view = text.View();
    size_t first = 0;
    size_t last = view.size();
    while (first < last && IsBlank(view[first])) ++first;
    while (last > first && IsBlank(view[last - 1])) --last;
    if (first == last) continue;
    Bstr trimmed(view.substr(first, last - first));
    ComPtr<IHTMLTxtRange> search = NewBodyRange(bodyElement.Get());
    search->setEndPoint(how.Get(), range.Get());
    search->setEndPoint(howEnd.Get(), range.Get());
    VARIANT_BOOL found = VARIANT_FALSE;
    if (search->findText(trimmed.Get(), 1048575, 0, &found) != S_OK || !found) continue;
    ++figures.located;
    if (write && !HasChildElements(html::NodeOfElement(element.Get()))) search->put_text(trimmed.Get());
  }
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  size_t largestKb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8192;
  std::printf("%10s %10s %10s %10s %12s %12s %8s %14s %8s\n", "page KB", "elements", "located", "seconds", "us/element",
              "ns/byte", "growth", "with writes s", "growth");
  double firstPerByte = 0;
  double firstWritePerByte = 0;
  for (size_t kb : {100, 250, 500, 1000, 2000, 4000, 8192}) {
    if (kb > largestKb) break;
    std::string bytes = Page(kb * 1024);
    html::OpenResult opened = html::OpenPageBytes(bytes, "/bench/page.html");
    if (!opened.ok) {
      std::fprintf(stderr, "the page of %zu KB did not open: %s\n", kb, opened.error.c_str());
      return 1;
    }
    Figures figures = LocateEveryElement(opened.page.top.Get(), false);
    Figures written = LocateEveryElement(opened.page.top.Get(), true);
    double perByte = figures.seconds * 1e9 / static_cast<double>(bytes.size());
    double writePerByte = written.seconds * 1e9 / static_cast<double>(bytes.size());
    if (firstPerByte == 0) firstPerByte = perByte;
    if (firstWritePerByte == 0) firstWritePerByte = writePerByte;
    std::printf("%10zu %10zu %10zu %10.3f %12.2f %12.1f %7.2fx %14.3f %7.2fx\n", bytes.size() / 1024, figures.elements,
                figures.located, figures.seconds, figures.seconds * 1e6 / static_cast<double>(figures.elements),
                perByte, perByte / firstPerByte, written.seconds, writePerByte / firstWritePerByte);
    std::fflush(stdout);
  }
  return 0;
}
