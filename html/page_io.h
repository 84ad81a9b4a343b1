// Opening pages with their frames, and saving documents: the engine's own C++ API for hosts and
// tests (the component never uses it; it sees documents only through outside/document.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "outside/document.h"
#include "platform/com_ptr.h"

namespace html {

struct LoadOptions {
  // A charset that wins over declarations in the page (a byte-order mark still wins over it).
  std::string charset;
  // Folders from which frame documents may be opened, besides the folder of the top page.
  std::vector<std::string> allowedFolders;
  // When set, files are read from here (path -> bytes) instead of the file system.
  const std::map<std::string, std::string>* files = nullptr;
  // A document larger than this is not opened (the error or warning says how large it is).
  size_t maxDocumentBytes = kMaxDocumentBytes;
  // Said after the message about a document larger than that (how to raise the limit).
  std::string sizeLimitAdvice;
  // Real paths of documents opened earlier in the same run (may be null). A frame whose file is
  // among them gets an empty document and is not listed again, so that one file is translated
  // once per run; the page's own documents are added to it.
  std::set<std::string>* openedBefore = nullptr;

  static constexpr size_t kMaxDocumentBytes = size_t{1} << 30;
  // When set, asked before a frame's file (absolute, normalised) is read: a frame it turns down
  // is left empty, without a warning, because the host translates that file by itself.
  std::function<bool(const std::string& path)> openFrame;
};

struct OpenedDocument {
  std::string location;      // the file it came from
  std::string relativePath;  // relative to the top page's folder; the top page's file name for it
  ComPtr<IHTMLDocument2> document;
  size_t bytes = 0;  // the size of the file it was read from
};

struct OpenedPage {
  ComPtr<IHTMLDocument2> top;
  // Every document the page opened from a file: the top one first, then its frames depth first,
  // in document order. Frames that were refused get empty documents, and srcdoc and about:blank
  // frames documents of their own; none of these is listed here (none has a file to save to).
  std::vector<OpenedDocument> documents;
  std::vector<std::string> warnings;  // why frames were not opened
};

struct OpenResult {
  bool ok = false;
  std::string error;  // names the file and the cause when !ok
  OpenedPage page;
};

OpenResult OpenPageFile(const std::string& path, const LoadOptions& options = {});
// `location` stands in for the file name: frames are resolved against its folder.
OpenResult OpenPageBytes(const std::string& bytes, const std::string& location, const LoadOptions& options = {});

// The whole document as UTF-8, with its charset declaration rewritten to UTF-8 (or one added),
// checked to read back as the tree we hold (html/save_check.h: what would not is neutralised in
// the document, and `notes` says what, one sentence each).
// SerializeDocument gives an empty string where SerializeDocumentInto fails: the document is not
// one of this engine's, its text does not fit in memory, or it would still read back as another
// page (`error` says which).
std::string SerializeDocument(IHTMLDocument2* document);
bool SerializeDocumentInto(IHTMLDocument2* document, std::string& bytes, std::string& error,
                           std::vector<std::string>* notes = nullptr);
// The real path that `path` names (links resolved as far as the path exists, absolute).
std::string RealPathKey(const std::string& path);
// True when `path` lies in `folder` or is it, component by component (both as given: normalise
// or resolve them first). The same test decides which frames a page may open and, in the host,
// where a site's outputs may go.
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
// A size for messages: "3.2 MB", "12.0 KB", "512 bytes".
std::string SizeText(size_t bytes);

// Where the window was last scrolled (scrollTo), and how often elements were scrolled into view.
struct ScrollRecord {
  LONG x = 0;
  LONG y = 0;
  int scrollToCalls = 0;
};
ScrollRecord WindowScrollRecord(IHTMLWindow2* window);
// How often scrollIntoView was called on the elements and text ranges of a document.
int ScrollIntoViewCount(IHTMLDocument2* document);
// The id attributes (UTF-8) of the elements of a document most recently scrolled into view,
// oldest first: "" stands for a text range or an element without an id. Only the latest 64 are
// kept.
std::vector<std::string> ScrolledIntoView(IHTMLDocument2* document);

}  // namespace html
