/*
 * Keeps an in-memory picture of a translated site and feeds corrections back into it. Open builds
 * the page list, points the registry at a private copy, makes the memory, session and engine, and
 * renders each page once. Render fills a page's texts and served documents and keeps the index
 * from text to pages current; Save stores a correction, marks the pages that use the text as stale
 * and renders the edited one. Other stale pages wait until ServedDocument or a later Save asks for
 * them. Pages are referred to by their position in pages_, so that list must not change after Open
 * has built it.
 */
#include "host/review/review_site.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engines/memory_po.h"
#include "engines/run_tree.h"
#include "host/known_settings.h"
#include "host/output_plan.h"
#include "host/registry_copy.h"
#include "host/review/review_marks.h"
#include "host/site_walk.h"
#include "html/page_io.h"
#include "platform/registry.h"

namespace review {
namespace {

namespace fs = std::filesystem;

// Gives one spelling per path, so the keys made in Render and the page paths compare equal:
// "docs/../common/menu.html" becomes "common/menu.html".
std::string Slashed(const fs::path& path) { return path.lexically_normal().generic_string(); }

}  // namespace

int ReviewPage::Reviewed() const {
  int reviewed = 0;
  for (const ReviewText& text : texts) reviewed += text.origin == TextOrigin::Reviewed;
  return reviewed;
}

ReviewSite::ReviewSite() = default;

// The engine was made with a reference to the memory, so it goes first and the memory last of the
// three. The folder holds the registry in use, so it is removed only after the session is gone;
// folder_ stays empty when Open stopped before making it.
ReviewSite::~ReviewSite() {
  engine_.Reset();
  session_.reset();
  memory_.reset();
  if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
}

bool ReviewSite::Open(const ReviewOptions& options, std::string& error) {
  options_ = options;
  std::error_code failed;
  // weakly_canonical accepts a path that does not exist, so a missing OUT gets past this line and
  // is reported by the exists test below.
  const fs::path out = fs::weakly_canonical(fs::absolute(options.out), failed);
  const fs::path source = fs::weakly_canonical(fs::absolute(options.source), failed);
  if (!fs::exists(out, failed)) {
    error = options.out + ": no such file or folder (the translated site to review)";
    return false;
  }
  if (fs::is_directory(source, failed)) {
    if (!fs::is_directory(out, failed)) {
      error = options.out + ": the source " + options.source +
              " is a folder, so this must be the folder of its translation";
      return false;
    }
    host::SiteContents site;
    host::WalkOptions walk;
    walk.outDir = out.string();
    if (!host::WalkSite({source.string()}, walk, site, error)) return false;
    sourceRoot_ = site.root;
    outputRoot_ = out;
    for (const host::SiteFile& file : site.pages) {
      ReviewPage page;
      page.path = Slashed(file.relative);
      page.source = file.source;
      page.output = out / file.relative;
      pages_.push_back(std::move(page));
    }
  } else if (fs::is_regular_file(source, failed)) {
    sourceRoot_ = source.parent_path();
    ReviewPage page;
    page.path = source.filename().string();
    page.source = source;
    // With source /s/a.html, an OUT folder /o gives /o/a.html, while an OUT that is a file is
    // taken as the translation itself. In both cases the output root is the folder holding that
    // file.
    page.output = fs::is_directory(out, failed) ? out / source.filename() : out;
    outputRoot_ = page.output.parent_path();
    pages_.push_back(std::move(page));
  } else {
    error = options.source + ": no such page or folder (the source of the translated site)";
    return false;
  }
  if (pages_.empty()) {
    error = options.source + ": holds no page to review";
    return false;
  }

  // A registry of our own: the review renders pages for as long as it runs, and a translate
  // run beside it must not find the component Busy.
  std::string pattern = (fs::temp_directory_path() / "orvhtml-review-XXXXXX").string();
  // mkdtemp writes the chosen name over the XXXXXX in place, hence the mutable string. folder_ is
  // set only after it succeeds, so the destructor never deletes a folder that was not made here.
  if (!mkdtemp(pattern.data())) {
    error =
        "cannot make a folder for the review in " + fs::temp_directory_path().string() + ": " + std::strerror(errno);
    return false;
  }
  folder_ = pattern;
  const std::string registry = (folder_ / "registry.db").string();
  // RegistryFile() names the user's file only until SetRegistryFile is called, so the copy has to
  // come first. Both come before the session and the WriteSetting calls, which then work on the
  // copy. A user without a registry file starts with none.
  if (fs::exists(RegistryFile(), failed) && !host::CopyRegistryFile(RegistryFile(), registry, error)) return false;
  SetRegistryFile(registry);

  memory_ = engines::TranslationMemory::Open(options.memory, error);
  if (!memory_) return false;
  session_ = std::make_unique<host::Session>();
  if (!session_->MakeObject(true, error)) return false;
  // The copy is ours alone: a Busy that a killed run left in the user's file does not hold here.
  std::string quickMode = options.job.quick ? "1" : "0";
  if (!host::WriteSetting(*host::FindSetting(kSettingBusy), "0", error) ||
      !host::WriteSetting(*host::FindSetting(kSettingQuickMode), quickMode, error) ||
      !host::WriteExtensionSettings(options.job.extensions, error)) {
    return false;
  }
  const engines::EngineSettings& settings = options.job.engineSettings;
  const std::string engineKey = engines::AnswersKey(options.job.engine, settings);
  engine_ = ReviewEngine::Make(
      *memory_, engineKey,
      engines::ReviewedIdentity(engines::LanguagesIdentity(settings.sourceLanguage, settings.targetLanguage)));
  if (!engine_) {
    error = "out of memory";
    return false;
  }
  if (!memory_->ForEach(
          [&](const engines::MemoryEntry& entry) {
            // Only entries under the key of the engine chosen for this job count; answers of other
            // engines or settings are passed over. The map is filled here once and Save leaves it
            // alone.
            if (entry.key.engine == engineKey && !entry.unknown.empty()) unknown_[TextKey(entry.key)] = entry.unknown;
          },
          error)) {
    return false;
  }
  for (ReviewPage& page : pages_) {
    if (!Render(page, error)) return false;
  }
  return true;
}

// Returns a reference in every case, so a text without an entry gets the shared empty list.
const std::vector<std::string>& ReviewSite::UnknownWords(const engines::MemoryKey& key) const {
  static const std::vector<std::string> kNone;
  auto found = unknown_.find(TextKey(key));
  return found == unknown_.end() ? kNone : found->second;
}

const ReviewPage* ReviewSite::FindPage(const std::string& path) const {
  for (const ReviewPage& page : pages_) {
    if (page.path == path) return &page;
  }
  return nullptr;
}

html::OpenResult ReviewSite::OpenSource(const ReviewPage& page, std::string& error) const {
  html::LoadOptions load;
  load.charset = options_.job.charset;
  load.allowedFolders = {sourceRoot_.string()};
  html::OpenResult opened = html::OpenPageFile(page.source.string(), load);
  if (!opened.ok) error = page.path + ": " + opened.error;
  return opened;
}

bool ReviewSite::Render(ReviewPage& page, std::string& error) {
  html::OpenResult opened = OpenSource(page, error);
  if (!opened.ok) return false;
  engine_->Begin(true);
  const HRESULT ran = session_->Object()->TranslateAll2(static_cast<IDispatch*>(engine_.Get()), opened.page.top.Get());
  // S_FALSE is the one result taken as a finished render; any other value, S_OK included, ends in
  // the error.
  if (ran != S_FALSE) {
    error = page.path + ": the component refused to render the page (see the host settings)";
    return false;
  }
  // The index comes from pointer arithmetic, so `page` must be an element of pages_ and never a
  // copy.
  const size_t index = static_cast<size_t>(&page - pages_.data());
  // Has to run before page.texts is replaced, because Use reads the old texts to know which
  // entries to take out. The matching call with true below enters the new ones.
  Use(index, false);
  page.texts = engine_->Texts();
  page.served.clear();
  const fs::path folder = fs::path(page.path).parent_path();
  for (const html::OpenedDocument& document : opened.page.documents) {
    std::string bytes;
    if (!html::SerializeDocumentInto(document.document.Get(), bytes, error)) {
      error = page.path + ": " + error;
      return false;
    }
    const std::string path = Slashed(folder / document.relativePath);
    // Its texts are named "P:N" (text N of page P): a frame's copy comes from one page's render,
    // wherever it is shown.
    page.served[path] = TagMarkedPage(bytes, std::to_string(index) + ":");
    // emplace keeps an existing entry, so a frame shared by several pages stays with the page that
    // was rendered first.
    documentPage_.emplace(path, index);
  }
  Use(index, true);
  page.stale = false;
  return true;
}

void ReviewSite::Use(size_t page, bool add) {
  for (const ReviewText& text : pages_[page].texts) {
    const std::string key = TextKey(text.key);
    if (add) {
      // A set of page indexes, so a text that occurs three times on one page still counts as one
      // page in PagesUsing.
      usedOn_[key].insert(page);
    } else if (auto found = usedOn_.find(key); found != usedOn_.end()) {
      found->second.erase(page);
      if (found->second.empty()) usedOn_.erase(found);
    }
  }
}

int ReviewSite::PagesUsing(const engines::MemoryKey& key) const {
  auto found = usedOn_.find(TextKey(key));
  return found == usedOn_.end() ? 0 : static_cast<int>(found->second.size());
}

// Null with `error` untouched means that no page holds the path; null after a failed render comes
// with a message. The pointer holds only until that page is rendered again, since Render clears
// the served map.
const std::string* ReviewSite::ServedDocument(const std::string& path, std::string& error) {
  auto found = documentPage_.find(path);
  if (found == documentPage_.end()) return nullptr;
  ReviewPage& page = pages_[found->second];
  if (page.stale && !Render(page, error)) return nullptr;
  auto served = page.served.find(path);
  return served == page.served.end() ? nullptr : &served->second;
}

std::string ReviewSite::EditorText(const std::u16string& text, const std::vector<engines::RunValues>& runs,
                                   bool formatted) {
  if (!formatted) return Utf16ToUtf8(text);
  std::string marked = engines::MarkText(text, runs);
  // The 7 is the length of "{0}" plus "{/0}": "{0}Hi{/0}" has 9 characters, so 2 are kept from
  // position 3, giving "Hi". ReadEditorText puts the same pair back.
  if (marked.starts_with("{0}") && marked.ends_with("{/0}")) marked = marked.substr(3, marked.size() - 7);
  return marked;
}

bool ReviewSite::ReadEditorText(const std::string& edited, const engines::MemoryKey& key, engines::MemoryAnswer& answer,
                                std::string& problem) {
  answer = {};
  answer.reviewed = true;
  if (!key.formatted) {
    // Without formatting there are no marks to read, so a typed "{1}" stays in the text as
    // ordinary characters.
    answer.text = Utf8ToUtf16(edited);
    return true;
  }
  if (!engines::UnmarkText("{0}" + edited + "{/0}", key.runs.size(), answer.text, answer.runs, problem)) return false;
  for (size_t d = 0; d < answer.runs.size(); ++d) {
    // Everything about a run except its place comes from the source's run of the same index; the
    // edited text decides only start and length. A correction can therefore move formatting but
    // not alter it.
    engines::RunValues placed = key.runs[d];
    placed.start = answer.runs[d].start;
    placed.length = answer.runs[d].length;
    answer.runs[d] = placed;
  }
  // Held to the runs' tree where the runs sent keep it, as an engine's answer is.
  if (engines::CheckRunTree(key.runs, key.text.size(), key.runs).empty()) {
    problem = engines::CheckRunTree(key.runs, answer.text.size(), answer.runs);
  } else {
    problem = engines::CheckRunsInText(key.runs, answer.text.size(), answer.runs);
  }
  return problem.empty();
}

SaveResult ReviewSite::Save(const std::string& path, int id, const std::string& translation, std::string& message) {
  auto page = std::find_if(pages_.begin(), pages_.end(), [&](const ReviewPage& p) { return p.path == path; });
  if (page == pages_.end()) {
    message = "no page " + path;
    return SaveResult::NoSuchText;
  }
  // Ids are positions in the texts of the last render, so a stale page is brought up to date
  // before the id is looked up. A page with 3 texts accepts 0 to 2.
  if (page->stale && !Render(*page, message)) return SaveResult::RenderFailed;
  if (id < 0 || static_cast<size_t>(id) >= page->texts.size()) {
    message = "page " + path + " has no text " + std::to_string(id);
    return SaveResult::NoSuchText;
  }
  const engines::MemoryKey key = page->texts[static_cast<size_t>(id)].key;
  engines::MemoryEntry entry;
  entry.key = key;
  entry.key.engine = engine_->ReviewedKey();
  // The steps that can refuse the correction come first: a bad text or a failed import returns
  // before the engine or any page's texts are touched.
  if (!ReadEditorText(translation, key, entry.answer, message)) return SaveResult::BadText;
  if (!memory_->Import({entry}, message)) return SaveResult::MemoryFailed;
  engine_->Forget(key);

  // Every page that uses the text shows the correction: this one now, the others when asked.
  const std::set<size_t> using_ = usedOn_[TextKey(key)];
  for (size_t other : using_) {
    for (ReviewText& text : pages_[other].texts) {
      if (TextKey(text.key) != TextKey(key)) continue;
      // Answer and origin are set at once, so Reviewed() is right for the other pages even before
      // they are rendered again. If pages 0 and 2 share the text and page 0 is edited, both turn
      // stale and page 2 stays so for now.
      text.answer = entry.answer;
      text.origin = TextOrigin::Reviewed;
    }
    pages_[other].stale = true;
  }
  message.clear();
  if (options_.write) {
    for (size_t other : using_) {
      std::string problem;
      // A page that cannot be written does not stop the rest or undo the save: the problems are
      // joined with "; " and the result can still be Saved with a message. A failed render below
      // replaces that message.
      if (!WritePage(pages_[other], problem)) message += (message.empty() ? "" : "; ") + problem;
    }
  }
  std::string problem;
  if (!Render(*page, problem)) {
    message = problem;
    return SaveResult::RenderFailed;
  }
  return SaveResult::Saved;
}

bool ReviewSite::WritePage(const ReviewPage& page, std::string& error) {
  // Works on a freshly opened source and leaves the page's texts, served copies and stale flag as
  // they are, so writing never stands in for Render.
  html::OpenResult opened = OpenSource(page, error);
  if (!opened.ok) return false;
  engine_->Begin(false);
  if (session_->Object()->TranslateAll2(static_cast<IDispatch*>(engine_.Get()), opened.page.top.Get()) != S_FALSE) {
    error = page.path + ": the component refused to render the page";
    return false;
  }
  std::vector<host::PagePlan> plans;
  std::vector<std::string> warnings;
  host::OutputChoice choice{host::OutputChoice::Kind::File, page.output.string()};
  std::string written;
  // One page goes in with one file as its output, so the first plan is the one to save.
  if (!host::PlanOutputs({{page.source.string(), &opened.page}}, choice, plans, warnings, error) ||
      !host::SavePage(plans.front(), written, error)) {
    error = page.path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace review
