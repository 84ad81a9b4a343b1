// Every object keeps what it needs alive, so that references may be released in any order
// (the sanitizer build reports a leak or a use after free otherwise).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "tests/html/test_support.h"

namespace {

using namespace html_test;

TEST(Lifetime, AnyReleaseOrderIsSafe) {
  const std::map<std::string, std::string> files = {
      {"/site/top.html", "<p id=p>x <b id=b>y</b></p><iframe src=f.html></iframe>"},
      {"/site/f.html", "<div id=f>frame</div>"},
  };
  html::LoadOptions options;
  options.files = &files;
  std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7};
  int runs = 0;
  do {
    std::vector<std::function<void()>> releases;
    {
      html::OpenResult opened = html::OpenPageFile("/site/top.html", options);
      ASSERT_TRUE(opened.ok);
      ComPtr<IHTMLDocument2> document = opened.page.top;
      opened = html::OpenResult{};
      ComPtr<IHTMLWindow2> window;
      document->get_parentWindow(window.Out());
      ComPtr<IHTMLFramesCollection2> frames;
      window->get_frames(frames.Out());
      Variant index = Variant::UInt(0);
      Variant frameWindow;
      frames->item(index.Get(), frameWindow.Out());
      ComPtr<IHTMLElementCollection> all = All(document.Get());
      ComPtr<IHTMLElement> paragraph = ById(document.Get(), "p");
      ComPtr<IHTMLElement> bold = ById(document.Get(), "b");
      ComPtr<IDispatch> children;
      paragraph->get_children(children.Out());
      ComPtr<IHTMLTxtRange> range;
      ComPtr<IHTMLBodyElement> body;
      if (Body(document.Get()).As(body)) body->createTextRange(range.Out());
      // The bold is detached by an edit but stays held.
      paragraph->put_innerHTML(Bstr("new").Get());

      releases = {[document]() mutable { document = nullptr; },
                  [window]() mutable { window = nullptr; },
                  [frames]() mutable { frames = nullptr; },
                  [frameWindow]() mutable { frameWindow.Out(); },
                  [all]() mutable { all = nullptr; },
                  [paragraph, children]() mutable {
                    paragraph = nullptr;
                    children = nullptr;
                  },
                  [bold]() mutable {
                    EXPECT_EQ(Outer(bold.Get()), "<b id=\"b\">y</b>");
                    bold = nullptr;
                  },
                  [range]() mutable { range = nullptr; }};
    }
    // Each lambda holds the last reference to its object; run them in this order.
    for (int k : order) {
      releases[k]();
      releases[k] = nullptr;
    }
    ++runs;
    // A sample of the orders is enough: every object first and every object last.
    std::rotate(order.begin(), order.begin() + 1, order.end());
    if (runs % 8 == 0) std::next_permutation(order.begin() + 1, order.end());
  } while (runs < 64);
}

}  // namespace
