// Loading pages with frames under the safety rules, and bad input that must neither crash nor
// hang.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "html/parser.h"
#include "tests/html/test_support.h"

namespace {

using namespace html_test;

// The frame documents of a document, through the object model.
std::vector<ComPtr<IHTMLDocument2>> Frames(IHTMLDocument2* document) {
  std::vector<ComPtr<IHTMLDocument2>> result;
  ComPtr<IHTMLFramesCollection2> frames;
  EXPECT_EQ(document->get_frames(frames.Out()), S_OK);
  LONG length = 0;
  frames->get_length(&length);
  // The collection hands out windows, not documents, so the way to a document leads through
  // IHTMLWindow2. Frame order is kept: entry i of the result is frame i.
  for (LONG i = 0; i < length; ++i) {
    Variant index = Variant::UInt(static_cast<UINT>(i));
    Variant item;
    EXPECT_EQ(frames->item(index.Get(), item.Out()), S_OK);
    EXPECT_EQ(item.Type(), VT_DISPATCH);
    ComPtr<IHTMLWindow2> window;
    EXPECT_TRUE(QueryInterfaceFor(item.Get()->pdispVal, window));
    ComPtr<IHTMLDocument2> frameDocument;
    window->get_document(frameDocument.Out());
    result.push_back(frameDocument);
  }
  // The index just past the last frame must give S_OK with an empty variant, not an error. With no
  // frames at all this asks for index 0.
  Variant past = Variant::UInt(static_cast<UINT>(length));
  Variant item;
  EXPECT_EQ(frames->item(past.Get(), item.Out()), S_OK);
  EXPECT_EQ(item.Type(), VT_EMPTY);
  return result;
}

// A missing body and a body without text both give an empty string. The tests read that as a frame
// that was not filled, so pages they expect to see opened carry some text.
std::string BodyText(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> body = Body(document);
  if (!body) return "";
  Bstr text;
  body->get_innerText(text.Out());
  return text.Utf8();
}

TEST(Frames, SafetyRulesCyclesAndOrder) {
  // outside.html and /etc/passwd have entries in the map, so an empty frame for them shows a
  // refusal and not a file that could not be found. missing.html, in contrast, has no entry.
  const std::map<std::string, std::string> files = {
      {"/site/top.html",
       "<frameset><frame src=a.html><frame src=../outside.html><frame src='http://example.com/x.html'>"
       "<frame src=/etc/passwd><frame src='sub/b.html#part'><frame src=about:blank><frame src=missing.html>"
       "<frame src='sub/../../site/a.html'><frame src='%2e%2e/outside.html'><frame src='a.html%00.png'></frameset>"},
      {"/site/a.html", "<body>A<iframe src=top.html></iframe><iframe srcdoc='<p>inline'></iframe>"},
      {"/site/sub/b.html", "<body>B<iframe src='../a.html'></iframe>"},
      {"/outside.html", "<body>secret"},
      {"/etc/passwd", "root"},
  };
  html::LoadOptions options;
  options.files = &files;
  html::OpenResult opened = html::OpenPageFile("/site/top.html", options);
  ASSERT_TRUE(opened.ok) << opened.error;

  // The order is depth first: a.html of the first frame, then sub/b.html, then the a.html inside
  // it, and last the a.html of the eighth frame, whose path sub/../../site/a.html resolves to
  // /site/a.html. A file opened by several frames has one entry per frame, and srcdoc frames have
  // none.
  std::vector<std::string> listed;
  for (const html::OpenedDocument& entry : opened.page.documents)
    listed.push_back(entry.relativePath + "@" + entry.location);
  EXPECT_EQ(listed,
            (std::vector<std::string>{"top.html@/site/top.html", "a.html@/site/a.html", "sub/b.html@/site/sub/b.html",
                                      "a.html@/site/a.html", "a.html@/site/a.html"}));

  std::vector<ComPtr<IHTMLDocument2>> frames = Frames(opened.page.top.Get());
  // Frames that were not loaded keep their slot with an empty document, so texts and frames line
  // up: index 0 is a.html, 4 is sub/b.html and 7 is the detour back to a.html.
  ASSERT_EQ(frames.size(), 10u);
  std::vector<std::string> texts;
  for (auto& frame : frames) texts.push_back(BodyText(frame.Get()));
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "", "", "", "B", "", "", "A", "", ""}));

  // a.html's own frames: top.html is open above it and stays empty; srcdoc is parsed.
  std::vector<ComPtr<IHTMLDocument2>> inner = Frames(frames[0].Get());
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(BodyText(inner[0].Get()), "");
  EXPECT_EQ(BodyText(inner[1].Get()), "inline");

  // Joining the warnings makes the check independent of their order and number. "NUL" goes with
  // the a.html%00.png frame and "already open" with top.html framed again from a.html.
  std::string warnings;
  for (const std::string& warning : opened.page.warnings) warnings += warning + "\n";
  for (const char* expected : {"../outside.html", "http://example.com/x.html", "/etc/passwd", "missing.html",
                               "%2e%2e/outside.html", "NUL", "already open"}) {
    EXPECT_NE(warnings.find(expected), std::string::npos) << expected << " in\n" << warnings;
  }
}

TEST(Frames, AllowedFoldersAndTheDepthLimit) {
  std::map<std::string, std::string> files = {
      {"/site/top.html", "<iframe src=/shared/lib.html></iframe><iframe src=chain0.html></iframe>"},
      {"/shared/lib.html", "<p>lib"},
  };
  // chain0 to chain19 frame one another in a row. With top.html as level 1, chain0 is level 2 and
  // chain14 is level 16, so chain15 is the first page refused. That makes 15 chain pages, and
  // top.html and lib.html bring the documents to 17.
  for (int i = 0; i < 20; ++i) {
    files["/site/chain" + std::to_string(i) + ".html"] =
        "<iframe src=chain" + std::to_string(i + 1) + ".html></iframe>";
  }
  html::LoadOptions options;
  options.files = &files;
  // /shared lies outside the top page's folder, so without this entry lib.html would be refused
  // just as /etc/passwd is in the test above.
  options.allowedFolders = {"/shared"};
  html::OpenResult opened = html::OpenPageFile("/site/top.html", options);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(BodyText(Frames(opened.page.top.Get())[0].Get()), "lib");
  // The top page and 15 frame levels below it.
  EXPECT_EQ(opened.page.documents.size(), 1u + 1u + 15u);
  bool depthWarned = false;
  for (const std::string& warning : opened.page.warnings)
    depthWarned |= warning.find("deeper than 16") != std::string::npos;
  EXPECT_TRUE(depthWarned);
}

TEST(Frames, FilesOnDiskAndMissingPages) {
  // No options are passed in this test, so the pages come from disk and not from a map.
  html::OpenResult missing = html::OpenPageFile("/no/such/folder/page.html");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("/no/such/folder/page.html"), std::string::npos);

  html::OpenResult frameset = html::OpenPageFile(orvtest::CorpusFile("pages/junit-api-frameset/index.html"));
  ASSERT_TRUE(frameset.ok) << frameset.error;
  std::vector<std::string> relative;
  for (const html::OpenedDocument& entry : frameset.page.documents) relative.push_back(entry.relativePath);
  EXPECT_EQ(relative, (std::vector<std::string>{"index.html", "overview-frame.html", "allclasses-frame.html",
                                                "overview-summary.html"}));
}

TEST(Frames, LinksOnDiskAreFollowedOnlyInsideTheFolder) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("orv_html_links_" + std::to_string(::getpid()));
  fs::create_directories(base / "site");
  fs::create_directories(base / "elsewhere");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the page is opened.
  auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
  write(base / "site" / "top.html", "<iframe src=inside.html></iframe><iframe src=escape.html></iframe>");
  write(base / "site" / "real.html", "<p>inside");
  write(base / "elsewhere" / "secret.html", "<p>secret");
  // inside.html leads to a file in the same folder, escape.html to one in a sibling folder. Their
  // names both look local, so the resolved target has to tell them apart.
  fs::create_symlink(base / "site" / "real.html", base / "site" / "inside.html");
  fs::create_symlink(base / "elsewhere" / "secret.html", base / "site" / "escape.html");
  fs::create_directory_symlink(base / "site", base / "alias");

  // Through the folder's own alias, the link inside it still counts as inside.
  html::OpenResult opened = html::OpenPageFile((base / "alias" / "top.html").string());
  ASSERT_TRUE(opened.ok) << opened.error;
  std::vector<ComPtr<IHTMLDocument2>> frames = Frames(opened.page.top.Get());
  ASSERT_EQ(frames.size(), 2u);
  // This text is reached through two links: alias to site, then inside.html to real.html.
  EXPECT_EQ(BodyText(frames[0].Get()), "inside");
  EXPECT_EQ(BodyText(frames[1].Get()), "");
  ASSERT_EQ(opened.page.warnings.size(), 1u);
  EXPECT_NE(opened.page.warnings[0].find("escape.html"), std::string::npos);
  fs::remove_all(base);
}

// A page whose frames the loader opened, for the tests of edits that rewrite frames.
class FramesAcrossEdits : public ::testing::Test {
 protected:
  // A failed ASSERT here makes the test framework skip the test body, so the tests can rely on
  // before_ having four entries.
  void SetUp() override {
    html::LoadOptions options;
    options.files = &files_;
    opened_ = html::OpenPageFile("/site/top.html", options);
    ASSERT_TRUE(opened_.ok) << opened_.error;
    before_ = Frames(top());
    ASSERT_EQ(before_.size(), 4u);
    EXPECT_EQ(Texts(before_), (std::vector<std::string>{"A", "B", "A", "inline"}));
  }
  IHTMLDocument2* top() const { return opened_.page.top.Get(); }
  static std::vector<std::string> Texts(const std::vector<ComPtr<IHTMLDocument2>>& frames) {
    std::vector<std::string> texts;
    for (const auto& frame : frames) texts.push_back(BodyText(frame.Get()));
    return texts;
  }

  // a.html is framed twice, so two equal frames have to be told apart by their order. c.html
  // exists here but top.html does not frame it, so the loader does not open it.
  const std::map<std::string, std::string> files_ = {
      {"/site/top.html",
       "<body><p>Top</p><iframe src=a.html></iframe><div id=d><iframe src=b.html></iframe></div>"
       "<iframe src=a.html></iframe><iframe srcdoc='<p>inline'></iframe></body>"},
      {"/site/a.html", "<body>A"},
      {"/site/b.html", "<body>B"},
      {"/site/c.html", "<body>C"},
  };
  html::OpenResult opened_;
  // Holding references keeps the old documents alive across the edits, so an equal pointer
  // afterwards means the same object and not a new one at a reused address.
  std::vector<ComPtr<IHTMLDocument2>> before_;
};

TEST_F(FramesAcrossEdits, TheBodyRewrittenWithItsOwnMarkupKeepsTheOpenedDocuments) {
  ComPtr<IHTMLElement> body = Body(top());
  ASSERT_EQ(body->put_innerHTML(Bstr(Inner(body.Get()).c_str()).Get()), S_OK);
  std::vector<ComPtr<IHTMLDocument2>> after = Frames(top());
  ASSERT_EQ(after.size(), before_.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Get(), before_[i].Get()) << "frame " << i;
  // What the host saves is what the frame walk reaches: the two a.html frames in their order.
  ASSERT_EQ(opened_.page.documents.size(), 4u);
  // Entry 0 is the top page, so entry i + 1 belongs to frame i. The srcdoc frame has no entry.
  EXPECT_EQ(opened_.page.documents[1].document.Get(), after[0].Get());
  EXPECT_EQ(opened_.page.documents[2].document.Get(), after[1].Get());
  EXPECT_EQ(opened_.page.documents[3].document.Get(), after[2].Get());
  // after[1] is b.html. An edit made through the frame walk must show in what is saved from the
  // list entry, as both refer to one object.
  ASSERT_EQ(Body(after[1].Get())->put_innerHTML(Bstr("translated").Get()), S_OK);
  EXPECT_NE(html::SerializeDocument(opened_.page.documents[2].document.Get()).find("translated"), std::string::npos);
}

TEST_F(FramesAcrossEdits, EachRemovedFrameIsTakenOnceByTheFirstNewFrameLikeIt) {
  ComPtr<IHTMLElement> body = Body(top());
  // b.html and the first a.html find their predecessors; c.html has none and is not loaded,
  // the second b.html finds its one predecessor taken, and a changed srcdoc is another frame.
  ASSERT_EQ(body->put_innerHTML(Bstr("<iframe src=b.html></iframe><iframe src=a.html></iframe>"
                                     "<iframe src=c.html></iframe><iframe src=b.html></iframe>"
                                     "<iframe srcdoc='<p>other'></iframe>")
                                    .Get()),
            S_OK);
  std::vector<ComPtr<IHTMLDocument2>> after = Frames(top());
  ASSERT_EQ(after.size(), 5u);
  // Frames are matched by their source, not by position: b.html moves from index 1 to 0 and a.html
  // from 0 to 1, both with their old documents.
  EXPECT_EQ(after[0].Get(), before_[1].Get());
  EXPECT_EQ(after[1].Get(), before_[0].Get());
  EXPECT_EQ(Texts(after), (std::vector<std::string>{"B", "A", "", "", ""}));
}

TEST_F(FramesAcrossEdits, OuterMarkupRewritesKeepTheirFramesDocuments) {
  ComPtr<IHTMLElement> div = ById(top(), "d");
  ASSERT_EQ(div->put_outerHTML(Bstr(Outer(div.Get()).c_str()).Get()), S_OK);
  // The frame itself rewritten, with a text beside it.
  ComPtr<IHTMLElementCollection> all = All(top());
  ComPtr<IHTMLElement> firstFrame;
  for (LONG i = 0; i < Length(all.Get()) && !firstFrame; ++i) {
    ComPtr<IHTMLElement> element = Item(all.Get(), static_cast<UINT>(i));
    if (TagOf(element.Get()) == "IFRAME") firstFrame = element;
  }
  ASSERT_TRUE(firstFrame);
  std::string markup = Outer(firstFrame.Get());
  // The leading x makes the markup parse to two nodes, so the frame is neither the sole nor the
  // first replacement.
  markup.insert(markup.begin(), 'x');
  ASSERT_EQ(firstFrame->put_outerHTML(Bstr(markup.c_str()).Get()), S_OK);
  std::vector<ComPtr<IHTMLDocument2>> after = Frames(top());
  ASSERT_EQ(after.size(), before_.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Get(), before_[i].Get()) << "frame " << i;
}

double SecondsToOpen(const std::string& bytes, html::OpenResult& result) {
  auto start = std::chrono::steady_clock::now();
  result = html::OpenPageBytes(bytes, "/pages/bad.html");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// times must not be negative, as it is multiplied into an unsigned size. Reserving the full length
// first avoids repeated growth of the string.
std::string Repeat(const std::string& piece, int times) {
  std::string result;
  result.reserve(piece.size() * times);
  for (int i = 0; i < times; ++i) result += piece;
  return result;
}

// The depth of the deepest node below `root`.
int Depth(const html::Node* root) {
  int deepest = 0;
  for (const html::Node* node = root->firstChild; node; node = node->NextInTree(root)) {
    int depth = 0;
    // Measuring leaves is enough, since the deepest node has no children. Counting up from each
    // node of a chain of 100,000 would take about 5 billion steps, from its one leaf 100,000. A
    // child of root has depth 1, and a root without children gives 0.
    if (!node->firstChild) {
      for (const html::Node* up = node; up != root; up = up->parent) ++depth;
    }
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

TEST(BadInput, EveryInputOpens) {
  std::string garbage;
  // The fixed seed gives the same 1,048,576 bytes on each run. The unsigned arithmetic wraps
  // around by definition, and the top byte of each value becomes one input byte.
  uint32_t seed = 12345;
  for (int i = 0; i < (1 << 20); ++i) {
    seed = seed * 1103515245 + 12345;
    garbage.push_back(static_cast<char>(seed >> 24));
  }
  // bytes is a std::string because inputs may contain zero bytes. The NUL case also passes its
  // length, 12, as a plain literal would end after the letter a.
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"binary garbage", garbage},
      {"NUL bytes", std::string("<p>a\0b</p>\0\0", 12)},
      {"truncated tag", "<html><body><div class='x"},
      {"truncated comment and entity", "<p>x<!-- never closed &am"},
      {"50 MB attribute", "<p title='" + std::string(50 << 20, 'a') + "'>x</p>"},
      {"100,000 nested DIVs", Repeat("<div>", 100000)},
      {"100,000 nested B", Repeat("<b>", 100000)},
      {"100,000 nested tables", Repeat("<table><tr><td>", 100000)},
      {"100,000 P, LI and TD siblings",
       Repeat("<p>x", 100000) + "<ul>" + Repeat("<li>y", 100000) + "</ul><table><tr>" + Repeat("<td>z", 100000)},
      {"closed nesting of 100,000", Repeat("<span>", 2000) + Repeat("</span>", 2000) + Repeat("<i>a</i>", 100000)},
  };
  for (const Case& c : cases) {
    html::OpenResult result;
    double seconds = SecondsToOpen(c.bytes, result);
    EXPECT_TRUE(result.ok) << c.name << ": " << result.error;
    EXPECT_LT(seconds, 20.0) << c.name;  // a hang guard, not a speed figure
  }
}

// Markup nested 100,000 levels deep opens, saves and opens again to the same depth, in pages and
// in fragments: nothing on the way recurses.
TEST(BadInput, DeepNestingOpensSavesAndReopens) {
  // The text x is a node too: below 100,000 DIVs it sits at depth 100,001.
  html::OpenResult opened = html::OpenPageBytes("<body>" + Repeat("<div>", 100000) + "x", "/pages/deep.html");
  ASSERT_TRUE(opened.ok) << opened.error;
  const html::Node* body = html::DocumentOfObject(opened.page.top.Get())->Body();
  ASSERT_TRUE(body);
  EXPECT_EQ(Depth(body), 100001);
  std::string saved = html::SerializeDocument(opened.page.top.Get());
  html::OpenResult reopened = html::OpenPageBytes(saved, "/pages/deep.html");
  ASSERT_TRUE(reopened.ok) << reopened.error;
  EXPECT_EQ(Depth(html::DocumentOfObject(reopened.page.top.Get())->Body()), 100001);

  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<div id=d>old</div>");
  ComPtr<IHTMLElement> div = ById(document.Get(), "d");
  ASSERT_EQ(div->put_innerHTML(Bstr(Repeat("<b>", 100000).c_str()).Get()), S_OK);
  // The fragments hold no text, so the depth is just the 100,000 elements. The outer rewrite takes
  // the div itself out of the tree, so the second depth is measured from the body.
  EXPECT_EQ(Depth(html::NodeOfElement(div.Get())), 100000);
  ASSERT_EQ(div->put_outerHTML(Bstr(Repeat("<span>", 100000).c_str()).Get()), S_OK);
  EXPECT_EQ(Depth(html::DocumentOfObject(document.Get())->Body()), 100000);
}

TEST(BadInput, DeepTreesBuiltByEditsSerializeAndDieWithoutRecursion) {
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<div id=d></div>");
  ComPtr<IHTMLElement> element = ById(document.Get(), "d");
  // Each edit nests 1000 levels below the last; 100 edits give 100,000 levels.
  std::string chunk = Repeat("<div>", 1000);
  for (int i = 0; i < 100; ++i) {
    // innerHTML replaces the content, but element is the empty innermost DIV at this point, so the
    // tree grows by 1000 levels and loses none.
    ASSERT_EQ(element->put_innerHTML(Bstr(chunk.c_str()).Get()), S_OK);
    html::Node* node = html::NodeOfElement(element.Get());
    while (node->lastChild) node = node->lastChild;
    element = html::ElementObject(node);
  }
  std::string saved = html::SerializeDocument(document.Get());
  // A DIV's start and end tags take 5 + 6 = 11 characters, so a size above this fits 100,000 of
  // them written in full.
  EXPECT_GT(saved.size(), 100000u * 11);
  html::OpenResult reopened = html::OpenPageBytes(saved, "/pages/deep.html");
  ASSERT_TRUE(reopened.ok) << reopened.error;
  EXPECT_EQ(Depth(html::DocumentOfObject(reopened.page.top.Get())->Body()), 100001);
}

}  // namespace
