/*
 * Turns the named files and folders into the pages, assets, links and notes that make up a site.
 * WalkSite first resolves and checks every input, because the root is worked out from all of them
 * together and the walk needs it to shorten paths. A Walker then fills the shared SiteContents,
 * named files before folders, dropping files it has already met. Relative paths and sorting come
 * last, once both lists are complete.
 */
#include "host/site_walk.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "host/site_layout.h"
#include "platform/ascii.h"

namespace host {
namespace fs = std::filesystem;

namespace {

class Walker {
 public:
  // Resolved like the inputs, so that Walk can find the output folder by plain comparison; it
  // stays empty when the folder does not exist yet, as there is then nothing to leave out.
  Walker(const WalkOptions& options, SiteContents& site) : options_(options), site_(site) {
    std::error_code failed;
    if (!options.outDir.empty() && fs::exists(options.outDir, failed)) outDir_ = fs::canonical(options.outDir, failed);
  }

  void AddPage(const fs::path& file, std::uintmax_t size) {
    if (seen_.insert(file.string()).second) site_.pages.push_back({file.string(), {}, size});
  }

  // Expects a canonical folder: links are not followed on the way down, so the paths built below
  // it are canonical too and can be compared with outDir_ and the entries of seen_.
  bool Walk(const fs::path& folder, std::string& error) {
    std::error_code failed;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, failed);
    if (failed) {
      error = folder.string() + ": cannot read the folder: " + failed.message();
      return false;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(failed)) {
      if (failed) {
        error = folder.string() + ": cannot read all of the folder: " + failed.message();
        return false;
      }
      const fs::directory_entry& entry = *it;
      const fs::path path = entry.path().lexically_normal();
      std::string shown = path.lexically_relative(site_.root).string();
      // Comes before the folder and file tests, which look through a link to its target and would
      // take a linked folder for a real one.
      if (entry.is_symlink(failed)) {
        KeepLink(path, folder, shown);
        continue;
      }
      if (entry.is_directory(failed)) {
        if (!outDir_.empty() && path == outDir_) {
          site_.notes.push_back(shown + "/ left out: it is the output folder");
          it.disable_recursion_pending();
        } else if (fs::exists(path / kOutputMarker, failed)) {
          site_.notes.push_back(shown + "/ left out: it holds the output of an earlier run");
          it.disable_recursion_pending();
        }
        continue;
      }
      if (!entry.is_regular_file(failed)) {
        site_.notes.push_back(shown + " left out: not a regular file");
        continue;
      }
      if (path.filename() == kOutputMarker) continue;
      std::uintmax_t size = entry.file_size(failed);
      if (HasPageExtension(path) || (options_.sniff && SniffsAsHtml(path.string()))) {
        AddPage(path, size);
      } else if (seen_.insert(path.string()).second) {
        site_.assets.push_back({path.string(), {}, size});
      }
    }
    return true;
  }

 private:
  // Judges the link by its final target, after any chain of links, and against the walked input
  // folder, not the site's root: a link from one input folder into a separate one is not followed.
  void KeepLink(const fs::path& link, const fs::path& folder, const std::string& shown) {
    std::error_code failed;
    fs::path target = fs::canonical(link, failed);
    if (failed) {
      site_.notes.push_back(shown + " left out: a link to nothing");
      return;
    }
    if (!IsInsideFolder(target, folder)) {
      site_.notes.push_back(shown + " not followed: the link leads out of " + folder.string() + " (to " +
                            target.string() + ")");
      return;
    }
    if (options_.outDir.empty()) return;  // in place, the link stays as it is
    // With root /s, a link /s/a/x.html to /s/c/y.html is kept as a/x.html holding ../c/y.html, so
    // it stays within whichever tree it is made in.
    site_.links.push_back(
        {link.lexically_relative(site_.root).string(), target.lexically_relative(link.parent_path()).string()});
  }

  const WalkOptions& options_;
  SiteContents& site_;
  fs::path outDir_;
  std::set<std::string> seen_;
};

}  // namespace

bool HasPageExtension(const fs::path& path) {
  std::string extension = AsciiLowered(path.extension().string());
  return extension == ".html" || extension == ".htm" || extension == ".xhtml";
}

bool SniffsAsHtml(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char buffer[512];
  in.read(buffer, sizeof buffer);
  std::string head(buffer, static_cast<size_t>(in.gcount()));
  size_t at = head.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < head.size() && IsAsciiWhitespace(head[at])) ++at;
  std::string rest = AsciiLowered(head.substr(at));
  if (rest.rfind("<!--", 0) == 0) return true;
  static const char* const kOpenings[] = {
      "<!doctype html", "<html", "<head",  "<script", "<iframe", "<h1",   "<div", "<font",
      "<table",         "<a",    "<style", "<title",  "<b",      "<body", "<br",  "<p"};
  for (const char* opening : kOpenings) {
    std::string start(opening);
    // The tag name must be complete: a button element also starts with the opening for b, but the
    // u after it is neither a closing bracket nor a blank. Text that ends right after the name is
    // refused as well.
    if (rest.rfind(start, 0) != 0 || rest.size() <= start.size()) continue;
    char next = rest[start.size()];
    if (next == '>' || IsAsciiWhitespace(next)) return true;
  }
  return false;
}

bool WalkSite(const std::vector<std::string>& inputs, const WalkOptions& options, SiteContents& site,
              std::string& error) {
  site = SiteContents{};
  std::vector<fs::path> resolved;
  std::vector<fs::path> holders;
  std::error_code failed;
  fs::path outDir;
  if (!options.outDir.empty() && fs::exists(options.outDir, failed)) outDir = fs::canonical(options.outDir, failed);
  for (const std::string& input : inputs) {
    fs::path path = fs::canonical(input, failed);
    if (failed) {
      error = input + ": " + failed.message();
      return false;
    }
    bool folder = fs::is_directory(path, failed);
    if (!folder && !fs::is_regular_file(path, failed)) {
      error = input + ": neither a page nor a folder";
      return false;
    }
    if (folder && !outDir.empty() && IsInsideFolder(path, outDir)) {
      error = input + ": lies in the output folder " + options.outDir + "; give the sources instead";
      return false;
    }
    if (folder && fs::exists(path / kOutputMarker, failed)) {
      error = input + ": holds the output of an earlier run (it has a " + std::string(kOutputMarker) +
              " file); give the sources instead";
      return false;
    }
    resolved.push_back(path);
    // A folder is its own holder and a page is held by its parent, so comparing holders[i] with
    // resolved[i] later tells the two apart: /s/a gives /s/a, /s/b/c.html gives /s/b.
    holders.push_back(folder ? path : path.parent_path());
  }
  site.root = CommonFolder(holders);
  Walker walker(options, site);
  // Pages named on the command line first: they are pages whatever their names, even where a
  // folder given beside them holds them too.
  for (size_t i = 0; i < resolved.size(); ++i) {
    if (holders[i] != resolved[i]) walker.AddPage(resolved[i], fs::file_size(resolved[i], failed));
  }
  for (size_t i = 0; i < resolved.size(); ++i) {
    if (holders[i] == resolved[i] && !walker.Walk(resolved[i], error)) return false;
  }
  for (SiteFile& file : site.pages) file.relative = fs::path(file.source).lexically_relative(site.root).string();
  for (SiteFile& file : site.assets) file.relative = fs::path(file.source).lexically_relative(site.root).string();
  // Directory order is unspecified; sorting by relative path makes the order independent of it.
  auto byPath = [](const SiteFile& a, const SiteFile& b) { return a.relative < b.relative; };
  std::sort(site.pages.begin(), site.pages.end(), byPath);
  std::sort(site.assets.begin(), site.assets.end(), byPath);
  return true;
}

}  // namespace host
