// ReviewSite: what `orvhtml review` shows and changes. It holds the site's pages (the source
// pages under SRC and their translations under OUT), renders each page again from the
// translation memory with the review's engine (review_engine.h), keeps for each page the texts
// it asked with their answers and the served copy of its documents (marked, review_marks.h),
// and saves a person's correction: in the memory as reviewed for the languages, then the page
// rendered again at once, and with `write` the corrected pages written into OUT through the
// outputs translate uses.
//
// Ownership: holds the component object, the memory and a registry file of its own (a copy of
// the user's, in a folder of its own that goes with it), so that a translate run beside it is
// never refused as Busy. Every call must come from the thread that called Open (the component
// object lives in its apartment).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/job_options.h"
#include "host/review/review_engine.h"
#include "host/session.h"
#include "html/page_io.h"

namespace review {

struct ReviewOptions {
  std::string out;       // the translated site (a folder) or page
  std::string source;    // the pages it was translated from
  std::string memory;    // the memory file
  host::JobOptions job;  // as the translate run had them: the mode, the engine (its answers are shown), ...
  bool write = false;    // corrected pages go into OUT as they are saved
};

struct ReviewPage {
  std::string path;  // relative to the site's root, with '/'
  std::filesystem::path source;
  std::filesystem::path output;
  std::vector<ReviewText> texts;              // as the last render asked them
  bool stale = true;                          // the served copy is older than the memory
  std::map<std::string, std::string> served;  // document path (relative to the root) -> marked HTML
  int Reviewed() const;
};

enum class SaveResult { Saved, NoSuchText, BadText, MemoryFailed, RenderFailed };

class ReviewSite {
 public:
  ReviewSite();
  ~ReviewSite();
  ReviewSite(const ReviewSite&) = delete;
  ReviewSite& operator=(const ReviewSite&) = delete;

  // Finds the pages, makes the registry, the memory and the component object ready, and
  // renders every page once. False with a message for the user.
  bool Open(const ReviewOptions& options, std::string& error);

  const std::filesystem::path& SourceRoot() const { return sourceRoot_; }
  const std::filesystem::path& OutputRoot() const { return outputRoot_; }
  const std::vector<ReviewPage>& Pages() const { return pages_; }
  // The page of that relative path, or null.
  const ReviewPage* FindPage(const std::string& path) const;
  // The served copy of the document at that relative path (a page or a frame), rendered again
  // when the memory changed since; null when no page holds it.
  const std::string* ServedDocument(const std::string& path, std::string& error);
  // On how many pages the text's source (text and runs) is used.
  int PagesUsing(const engines::MemoryKey& key) const;
  // The words the engine did not know in the text, as the memory keeps them with its answer.
  const std::vector<std::string>& UnknownWords(const engines::MemoryKey& key) const;

  // Stores `translation` (the answer with its runs marked as the editor shows them) as the
  // reviewed answer of text `id` of the page, and renders the page again; `message` says why
  // when it is not Saved. Nothing changes unless it is Saved.
  SaveResult Save(const std::string& path, int id, const std::string& translation, std::string& message);

  // The editor's form of a text and back: the runs' marks of the memory's PO files, without
  // the marks of run 0 (the whole text).
  static std::string EditorText(const std::u16string& text, const std::vector<engines::RunValues>& runs,
                                bool formatted);
  static bool ReadEditorText(const std::string& edited, const engines::MemoryKey& key, engines::MemoryAnswer& answer,
                             std::string& problem);

 private:
  // The page's source, opened as translate opens it, below the source folder only.
  html::OpenResult OpenSource(const ReviewPage& page, std::string& error) const;
  bool Render(ReviewPage& page, std::string& error);
  bool WritePage(const ReviewPage& page, std::string& error);
  void Use(size_t page, bool add);

  ReviewOptions options_;
  std::filesystem::path folder_;  // ours: the registry copy
  std::filesystem::path sourceRoot_, outputRoot_;
  std::vector<ReviewPage> pages_;
  std::map<std::string, size_t> documentPage_;               // document path -> the page that serves it
  std::map<std::string, std::set<size_t>> usedOn_;           // text key -> pages
  std::map<std::string, std::vector<std::string>> unknown_;  // text key -> the words the engine did not know
  std::unique_ptr<engines::TranslationMemory> memory_;
  std::unique_ptr<host::Session> session_;
  ComPtr<ReviewEngine> engine_;
};

}  // namespace review
