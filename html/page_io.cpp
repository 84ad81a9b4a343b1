/*
 * Opens a page from a file or from bytes, follows its frames into further local files, and writes
 * documents back to bytes. OpenPageFile reads the file and hands its content to OpenPageBytes,
 * where a Loader parses the top document and then descends into its frames depth first, collecting
 * documents and warnings in one OpenedPage. If the top document fails, the whole open fails; a
 * frame that fails gets a stand-by document and usually a warning. When the options carry `files`,
 * those replace the disk and paths are compared as text only. `openedBefore`, when given, outlives
 * one call, so several opens can share it.
 */
#include "html/page_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "html/charset.h"
#include "html/dom_objects.h"
#include "html/parser.h"
#include "html/save_check.h"
#include "html/serializer.h"
#include "html/utf.h"
#include "platform/ascii.h"

namespace html {

namespace fs = std::filesystem;

// Compares whole path components, so "/site2/a" is not inside "/site", while the folder itself
// counts as inside. Both paths must be normalised beforehand, because ".." is compared like an
// ordinary name.
bool IsInsideFolder(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
    ++p;
  }
  return true;
}

// Units are powers of 1024, tested from the largest down: 1023 gives "1023 bytes" and 1536 gives
// "1.5 KB".
std::string SizeText(size_t bytes) {
  char text[32];
  if (bytes >= (size_t{1} << 30))
    std::snprintf(text, sizeof text, "%.1f GB", bytes / double(size_t{1} << 30));
  else if (bytes >= (size_t{1} << 20))
    std::snprintf(text, sizeof text, "%.1f MB", bytes / double(size_t{1} << 20));
  else if (bytes >= 1024)
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  else
    std::snprintf(text, sizeof text, "%zu bytes", bytes);
  return text;
}

namespace {

// Counts the documents on the path from the top page down, the top page included.
constexpr int kMaxFrameDepth = 16;

// `known` is false when reading stopped at the limit: the full size was never learned, so the text
// says "more than" the limit and ignores `bytes`.
std::string TooLarge(const std::string& path, size_t bytes, const LoadOptions& options, bool known) {
  size_t limit = options.maxDocumentBytes;
  return path + ": " + (known ? SizeText(bytes) : "more than " + SizeText(limit)) + ", larger than the limit of " +
         SizeText(limit) + "; not opened" + (options.sizeLimitAdvice.empty() ? "" : "; " + options.sizeLimitAdvice);
}

// Reads to the end whatever the file is (a pipe, a /proc file or a device gives no size up front).
bool ReadWholeFile(const std::string& path, const LoadOptions& options, std::string& bytes, std::string& error) {
  // The path is looked up exactly as spelled. Frames arrive here with normalised paths, so the
  // map's keys must have that form to be found.
  if (options.files) {
    auto found = options.files->find(path);
    if (found == options.files->end()) {
      error = path + ": no such file";
      return false;
    }
    if (found->second.size() > options.maxDocumentBytes) {
      error = TooLarge(path, found->second.size(), options, true);
      return false;
    }
    bytes = found->second;
    return true;
  }
  // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat information {};
  // Opening a folder read-only succeeds and only the later read would fail, so it is caught here
  // with a clearer message.
  if (::fstat(fd, &information) == 0 && S_ISDIR(information.st_mode)) {
    ::close(fd);
    error = path + ": is a folder, not a page";
    return false;
  }
  bytes.clear();
  // The size is only an early refusal and a hint for reserving. A file may grow while it is read,
  // so the loop checks the limit again.
  if (S_ISREG(information.st_mode) && information.st_size > 0) {
    size_t size = static_cast<size_t>(information.st_size);
    if (size > options.maxDocumentBytes) {
      ::close(fd);
      error = TooLarge(path, size, options, true);
      return false;
    }
    bytes.reserve(size);
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the call before it delivered data; nothing is lost by reading again.
      if (errno == EINTR) continue;
      // The message is built before the descriptor is closed, since close may overwrite errno.
      error = path + ": cannot read (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    // Tested before appending, so `bytes` never grows past the limit; a file of exactly the limit
    // is accepted.
    if (bytes.size() + static_cast<size_t>(n) > options.maxDocumentBytes) {
      error = TooLarge(path, bytes.size() + static_cast<size_t>(n), options, false);
      ::close(fd);
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// A new document parsed from bytes; null with `error` when the markup is refused. Markup that the
// parser built and that would not read back as itself once written (html/save_check.h) is
// neutralised here already, before anyone reads the document's markup and writes it again (as
// quick mode does with the body's); `notes` says what was.
ComPtr<IHTMLDocument2> ParseBytes(const std::string& bytes, const std::string& location, std::string_view charset,
                                  std::vector<std::string>& notes, std::string& error) {
  DecodedText decoded = DecodePage(bytes, charset);
  // A new document has a reference count of 0. The holder frees it on the error returns; on
  // success the COM object holds its own reference before the holder goes.
  NodeRef holder(new Document());
  auto* document = static_cast<Document*>(holder.Get());
  document->location = location;
  document->charset = decoded.charset;
  std::string parseError;
  const std::string shown = location.empty() ? std::string("the page") : location;
  ParseFacts facts;
  if (!ParseDocumentText(decoded.text, document, parseError, {}, &facts)) {
    error = shown + ": " + parseError;
    return nullptr;
  }
  if (facts.noscriptContentLeft) {
    // Saved, that markup would run in a browser with scripts, which never ran it: the page is
    // read as such a browser reads it.
    holder = NodeRef(new Document());
    // Assigning the holder released the first document, so the old pointer is dead. The
    // replacement starts with default fields and needs its location and charset again.
    document = static_cast<Document*>(holder.Get());
    document->location = location;
    document->charset = decoded.charset;
    ParseOptions scripting;
    scripting.scripting = true;
    ParseDocumentText(decoded.text, document, parseError, scripting);
    notes.push_back(
        "its NOSCRIPT content was read as text, as a browser that runs scripts reads it: read as markup, part of it "
        "stood outside the NOSCRIPT, where such a browser would have run it");
  }
  if (!MayReadBackOtherwise(document)) return DocumentObject(document);
  // The serialised text is dropped: what counts here is the effect on the document, the notes and
  // the verdict. The options match those of SerializeDocumentInto, so the check covers the form
  // that is saved later.
  SaveOptions save;
  save.rewriteCharset = true;
  CheckedSave checked = SerializeDocumentChecked(document, save);
  for (std::string& note : checked.notes) notes.push_back(std::move(note));
  if (!checked.ok) {
    error = shown + ": " + checked.error;
    return nullptr;
  }
  return DocumentObject(document);
}

// The document of an IFRAME's srcdoc.
ComPtr<IHTMLDocument2> ParseText(std::u16string_view text, const std::string& location) {
  NodeRef holder(new Document());
  auto* document = static_cast<Document*>(holder.Get());
  document->location = location;
  // Must be set before parsing, because it decides the mode in which the markup is parsed.
  document->iframeSrcdoc = true;
  std::string error;
  if (!ParseDocumentText(text, document, error)) {
    // Refused markup still gives the frame a document: an empty one.
    NodeRef empty(new Document());
    static_cast<Document*>(empty.Get())->location = location;
    ParseDocumentText(u"", static_cast<Document*>(empty.Get()), error);
    return DocumentObject(static_cast<Document*>(empty.Get()));
  }
  return DocumentObject(document);
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". An incomplete or malformed
// escape, as in "100%", stays as it is. The result is raw bytes and may contain NUL, which
// LoadFrames tests for.
std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) { return AsciiHexValue(c); };
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      result.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

bool HasScheme(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = IsAsciiAlpha(c) || (i > 0 && (IsAsciiDigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

// Works on the text alone: "/site/a/../b.html" becomes "/site/b.html" without looking at links. A
// relative path depends on the current folder at the time of the call.
fs::path Normal(const fs::path& path) {
  fs::path absolute = path.is_absolute() ? path : fs::current_path() / path;
  return absolute.lexically_normal();
}

// Builds one OpenedPage. It keeps references to the options and the page, so both must outlive it,
// and Open must set `topFolder_` before any frame is tested against it.
class Loader {
 public:
  Loader(const LoadOptions& options, OpenedPage& page) : options_(options), page_(page) {}

  bool Open(const std::string& bytes, const std::string& location, std::string& error) {
    topFolder_ = Folder(location);
    ComPtr<IHTMLDocument2> top = ParseBytes(bytes, location, options_.charset, page_.warnings, error);
    if (!top) return false;
    page_.top = top;
    // The top document is listed first; frames follow in depth-first order, each before its own
    // frames.
    page_.documents.push_back(OpenedDocument{location, fs::path(location).filename().string(), top, bytes.size()});
    // The chain starts with the page itself, so a frame that names the top page is recognised as a
    // loop.
    std::vector<std::string> chain{Key(location)};
    LoadFrames(top, chain);
    return true;
  }

 private:
  // "/site/index.html" gives "/site". A bare file name has an empty parent, which on disk means
  // the current folder.
  fs::path Folder(const std::string& location) const {
    if (location.empty()) return options_.files ? fs::path("/") : Normal(".");
    fs::path folder = fs::path(location).parent_path();
    if (options_.files) return folder.lexically_normal();
    return Normal(folder.empty() ? fs::path(".") : folder);
  }

  // Must spell a path just as LoadFrames spells its `key`, since the chain is searched by
  // comparing strings.
  std::string Key(const std::string& location) const {
    if (options_.files) return fs::path(location).lexically_normal().string();
    return Normal(location).string();
  }

  // Measures against the top page's folder, not that of the document holding the frame: with the
  // top page in "/site", a frame in "/site/a/x.html" may name "../b.html".
  bool Allowed(const fs::path& path) const {
    if (IsInsideFolder(path, topFolder_)) return true;
    for (const std::string& folder : options_.allowedFolders) {
      if (IsInsideFolder(path, options_.files ? fs::path(folder).lexically_normal() : Normal(folder))) return true;
    }
    return false;
  }

  // The same test on the file system's real paths, links resolved on both sides.
  bool AllowedReal(const fs::path& real) const {
    // The folders may be reached through links themselves, so they are resolved before comparing
    // with a resolved path. A folder that cannot be resolved is passed over and allows nothing.
    std::error_code code;
    fs::path top = fs::weakly_canonical(topFolder_, code);
    if (!code && IsInsideFolder(real, top)) return true;
    for (const std::string& folder : options_.allowedFolders) {
      fs::path allowed = fs::weakly_canonical(Normal(folder), code);
      if (!code && IsInsideFolder(real, allowed)) return true;
    }
    return false;
  }

  void Refuse(const std::string& why) { page_.warnings.push_back(why); }

  // Goes through the frames of one document and recurses into each file it opens. `chain` holds
  // the keys from the top page down to this document. Every way out of the loop body gives the
  // frame a document, through SetFrameDocument or FrameDocument, so a refusal never stops the
  // frames after it.
  void LoadFrames(const ComPtr<IHTMLDocument2>& documentObject, std::vector<std::string>& chain) {
    HtmlDocument* document = DocumentImplementation(documentObject.Get());
    if (!document) return;
    const std::string& location = document->document()->location;
    for (Node* frame : document->FrameElements()) {
      // Held because the calls below may change the tree while the frame is still in use.
      NodeRef keep(frame);
      if (const Attribute* srcdoc = frame->IsHtmlElement("iframe") ? frame->FindAttribute("srcdoc") : nullptr) {
        // Its markup lives in the attribute: there is no file to save it to, so it is not listed.
        document->SetFrameDocument(frame, ParseText(srcdoc->value, ""));
        continue;
      }
      const Attribute* src = frame->FindAttribute("src");
      std::string url = src ? Utf16ToUtf8(src->value) : std::string();
      // Trim the blanks that URLs may carry, and the fragment and query parts.
      while (!url.empty() && IsCSpace(url.back())) url.pop_back();
      size_t begin = 0;
      while (begin < url.size() && IsCSpace(url[begin])) ++begin;
      url = url.substr(begin);
      if (url.empty() || url == "about:blank") {
        document->FrameDocument(frame);  // an empty document
        continue;
      }
      std::string described = location + ": frame \"" + url + "\"";
      if (HasScheme(url)) {
        Refuse(described + " not opened: only local relative paths are followed");
        document->FrameDocument(frame);
        continue;
      }
      // The cut comes before decoding, so an escaped "#" stays part of the name: "a%23b.html#top"
      // leads to the file "a#b.html".
      size_t cut = url.find_first_of("?#");
      std::string filePart = PercentDecoded(url.substr(0, cut));
      if (filePart.empty()) {
        document->FrameDocument(frame);
        continue;
      }
      // Decoding "%00" can produce this. The system call takes a C string that ends at the NUL, so
      // the file opened would differ from the path tested.
      if (filePart.find('\0') != std::string::npos) {
        Refuse(described + " not opened: the path holds a NUL character");
        document->FrameDocument(frame);
        continue;
      }
      fs::path target = fs::path(filePart).is_absolute() ? fs::path(filePart) : Folder(location) / filePart;
      // Resolves ".." first; the folder test below relies on it.
      target = options_.files ? target.lexically_normal() : Normal(target);
      if (!Allowed(target)) {
        Refuse(described + " not opened: it lies outside the page's folder");
        document->FrameDocument(frame);
        continue;
      }
      std::string realKey;
      if (!options_.files) {
        // A link may still lead out of the folder.
        std::error_code code;
        fs::path real = fs::weakly_canonical(target, code);
        if (!code && !AllowedReal(real)) {
          Refuse(described + " not opened: it leads outside the page's folder");
          document->FrameDocument(frame);
          continue;
        }
        // Stays empty for in-memory files, which are therefore never entered in `openedBefore`.
        realKey = code ? target.string() : real.string();
        if (options_.openedBefore && options_.openedBefore->count(realKey)) {
          // Translated and saved with the page that opened it first.
          document->FrameDocument(frame);
          continue;
        }
      }
      std::string key = target.string();
      // Only documents above this one are searched, so siblings naming the same file are not taken
      // for a loop.
      if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
        Refuse(described + " not opened: the document is already open in a frame above it");
        document->FrameDocument(frame);
        continue;
      }
      if (static_cast<int>(chain.size()) >= kMaxFrameDepth) {
        Refuse(described + " not opened: frames nest deeper than " + std::to_string(kMaxFrameDepth) + " levels");
        document->FrameDocument(frame);
        continue;
      }
      // The caller is asked after the path tests and before anything is read. Its refusal leaves
      // no warning.
      if (options_.openFrame && !options_.openFrame(key)) {
        document->FrameDocument(frame);
        continue;
      }
      std::string bytes;
      std::string error;
      if (!ReadWholeFile(key, options_, bytes, error)) {
        Refuse(described + " not opened: " + error);
        document->FrameDocument(frame);
        continue;
      }
      std::vector<std::string> notes;
      // The caller's charset option applies to the top page only and is not passed on to frames.
      ComPtr<IHTMLDocument2> child = ParseBytes(bytes, key, "", notes, error);
      // Added before the result is tested, so the notes survive even when the markup is refused.
      for (const std::string& note : notes) page_.warnings.push_back(described + ": " + note);
      if (!child) {
        Refuse(described + " not opened: " + error);
        document->FrameDocument(frame);
        continue;
      }
      document->SetFrameDocument(frame, child);
      page_.documents.push_back(
          OpenedDocument{key, target.lexically_relative(topFolder_).string(), child, bytes.size()});
      // Entered before descending, so that frames further down already find this file.
      if (options_.openedBefore && !realKey.empty()) options_.openedBefore->insert(realKey);
      chain.push_back(key);
      LoadFrames(child, chain);
      // Restores the chain for the next sibling.
      chain.pop_back();
    }
  }

  const LoadOptions& options_;
  OpenedPage& page_;
  fs::path topFolder_;
};

}  // namespace

OpenResult OpenPageBytes(const std::string& bytes, const std::string& location, const LoadOptions& options) {
  OpenResult result;
  Loader loader(options, result.page);
  result.ok = loader.Open(bytes, location, result.error);
  // Parsing may have left warnings in the page before it failed; a failed open returns an empty
  // page.
  if (!result.ok) result.page = OpenedPage{};
  return result;
}

OpenResult OpenPageFile(const std::string& path, const LoadOptions& options) {
  OpenResult result;
  std::string bytes;
  if (!ReadWholeFile(path, options, bytes, result.error)) return result;
  // Entered before the frames are loaded, so a frame leading back to this file finds it. A failed
  // open takes the entry out again below, so the file is not passed over later.
  if (options.openedBefore && !options.files) options.openedBefore->insert(RealPathKey(path));
  result = OpenPageBytes(bytes, path, options);
  if (!result.ok && options.openedBefore && !options.files) options.openedBefore->erase(RealPathKey(path));
  return result;
}

// Gives the same form as `realKey` in LoadFrames, so different spellings of a path, and links to
// one file, meet in one entry. Falls back to the normalised path when resolving fails.
std::string RealPathKey(const std::string& path) {
  std::error_code code;
  fs::path real = fs::weakly_canonical(Normal(path), code);
  return code ? Normal(path).string() : real.string();
}

// On failure `bytes` is left empty and `error` is set. `notes`, if given, is overwritten rather
// than extended, and is filled even when the check refuses the document.
bool SerializeDocumentInto(IHTMLDocument2* document, std::string& bytes, std::string& error,
                           std::vector<std::string>* notes) {
  bytes.clear();
  HtmlDocument* implementation = DocumentImplementation(document);
  if (!implementation) {
    error = "not a document of this engine";
    return false;
  }
  SaveOptions options;
  options.rewriteCharset = true;
  try {
    CheckedSave checked = SerializeDocumentChecked(implementation->document(), options);
    if (notes) *notes = std::move(checked.notes);
    if (!checked.ok) {
      error = checked.error;
      return false;
    }
    bytes = Utf16To8(checked.text);
  } catch (const std::bad_alloc&) {
    // Clearing alone keeps the capacity; shrink_to_fit asks for the memory back when it is scarce.
    bytes.clear();
    bytes.shrink_to_fit();
    error = "its text does not fit in memory";
    return false;
  } catch (const std::length_error&) {
    bytes.clear();
    bytes.shrink_to_fit();
    error = "its text is too long to save";
    return false;
  }
  return true;
}

// A failure yields an empty string and drops the reason; callers that need it use
// SerializeDocumentInto.
std::string SerializeDocument(IHTMLDocument2* document) {
  std::string bytes;
  std::string error;
  return SerializeDocumentInto(document, bytes, error) ? bytes : std::string();
}

// An object that is not a document of this engine counts 0.
int ScrollIntoViewCount(IHTMLDocument2* document) {
  HtmlDocument* implementation = DocumentImplementation(document);
  return implementation ? implementation->scrollIntoViewCalls : 0;
}

std::vector<std::string> ScrolledIntoView(IHTMLDocument2* document) {
  std::vector<std::string> ids;
  HtmlDocument* implementation = DocumentImplementation(document);
  if (!implementation) return ids;
  for (const std::u16string& id : implementation->scrolledIds) ids.push_back(Utf16ToUtf8(id));
  return ids;
}

}  // namespace html
