// Finding the files of a site: the pages and folders given on the command line, each folder
// walked to its bottom.
//
// A page is a file named *.html, *.htm or *.xhtml, any file named on the command line, and,
// when sniffing is asked for, any file whose first bytes look like HTML. Every other regular
// file is an asset, copied as it is. A symbolic link that stays inside its folder is kept as a
// link; one that leads out of it is not followed, and a note says so. The output folder, and
// any folder that an earlier run wrote (it holds kOutputMarker), are left out with a note, so
// that a rerun translates the sources and never an earlier translation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

// The file that marks a folder as the output of a run.
inline constexpr char kOutputMarker[] = ".orvhtml-output";

struct SiteFile {
  std::string source;    // absolute and normalised, links of its folders resolved
  std::string relative;  // relative to the site's root
  std::uintmax_t size = 0;
};

// A link inside a walked folder, to be made again beside the outputs.
struct SiteLink {
  std::string relative;  // the link's own path, relative to the root
  std::string target;    // what the new link holds: the target relative to the link's folder
};

struct SiteContents {
  std::filesystem::path root;  // the common folder of the inputs
  std::vector<SiteFile> pages;
  std::vector<SiteFile> assets;
  std::vector<SiteLink> links;
  std::vector<std::string> notes;  // what was left out, and why
};

struct WalkOptions {
  bool sniff = false;
  std::string outDir;  // empty for --in-place
};

// False with `error` when an input is missing or cannot be read, or names the output folder.
bool WalkSite(const std::vector<std::string>& inputs, const WalkOptions& options, SiteContents& site,
              std::string& error);

// True when the file's first bytes open an HTML document (after blanks and a byte-order mark:
// a doctype, a comment or one of the tags that only HTML starts with).
bool SniffsAsHtml(const std::string& path);

// True when the name ends in .html, .htm or .xhtml, in any case.
bool HasPageExtension(const std::filesystem::path& path);

}  // namespace host
