/*
 * Deals a site's pages, frames, assets and links out to a number of parts, and reads and shows
 * which part a run takes. PartitionSite weighs pages with their frames and deals them by size;
 * assets and links then follow the pages, so pages must be placed first. Parts are numbered from 0
 * inside: ReadShard takes the user's base off and ShownShard puts it back. EstimateWords stands
 * apart and shares just the file reading and the search.
 */
#include "host/site_shards.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "html/page_io.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Where `word` (in lower case) comes in `bytes` at or after `from`, in any case; npos when not.
size_t FindAnyCase(const std::string& bytes, const std::string& word, size_t from) {
  auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
  // Clamping `from` keeps the iterator in range. The bytes are lowered but `word` is not, so a
  // capital in it would never match.
  const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end(),
                                 word.begin(), word.end(), same);
  return found == bytes.end() ? std::string::npos : static_cast<size_t>(found - bytes.begin());
}

bool HoldsFrame(const std::string& bytes) { return FindAnyCase(bytes, "frame", 0) != std::string::npos; }

// The files a page frames that are no page of the site, nested ones too, in document order. A
// page without the word "frame" anywhere holds none and is not opened.
std::vector<std::string> FramesOf(const SiteFile& page, const fs::path& root, const std::set<std::string>& pages) {
  std::vector<std::string> frames;
  if (!HoldsFrame(ReadBytes(page.source))) return frames;
  html::LoadOptions options;
  options.allowedFolders = {root.string()};
  options.openFrame = [&](const std::string& path) {
    // A page of the site is a unit of its own and must not be dealt out again as a frame. The test
    // compares whole strings with SiteFile::source.
    if (pages.count(path)) return false;
    frames.push_back(path);
    return true;
  };
  html::OpenPageFile(page.source, options);
  return frames;
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code failed;
  const std::uintmax_t size = fs::file_size(path, failed);
  return failed ? 0 : size;
}

// The part of the first page in each folder, by path.
class FolderParts {
 public:
  // emplace keeps the first entry for a folder, so pages must be added in path order for the first
  // page to win.
  void Add(const std::string& relative, int part) { folders_.emplace(fs::path(relative).parent_path().string(), part); }
  // Climbs from the file's folder: a/b/x.png tries a/b, then a, then the empty root path, then
  // falls back to part 0. The path must be relative for the climb to end.
  int Of(const std::string& relative) const {
    fs::path folder = fs::path(relative).parent_path();
    for (;;) {
      auto found = folders_.find(folder.string());
      if (found != folders_.end()) return found->second;
      if (folder.empty()) return 0;
      folder = folder.parent_path();
    }
  }

 private:
  std::map<std::string, int> folders_;
};

}  // namespace

bool ReadShard(const std::string& text, int base, ShardChoice& shard, std::string& problem) {
  const std::string range = base == 0 ? "0 to N-1" : "1 to N";
  problem = "--shard takes K/N, the K-th of N parts of the site with K from " + range + ", not \"" + text + "\"";
  const size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size()) return false;
  const std::string first = text.substr(0, slash), second = text.substr(slash + 1);
  for (const std::string* part : {&first, &second}) {
    // At most nine digits keep both numbers within int for atoi; signs and blanks are refused here
    // too.
    if (part->size() > 9 || !std::all_of(part->begin(), part->end(), [](unsigned char c) { return std::isdigit(c); }))
      return false;
  }
  const int k = std::atoi(first.c_str()), n = std::atoi(second.c_str());
  if (n < 1) return false;
  // With base 1, 8/8 passes as index 7; with base 0, K may be 0 to 7, and 8/8 fails with a hint
  // about the base.
  if (k < base || k > n - 1 + base) {
    if (base == 1 && k == 0) problem += " (an index that counts from 0 needs --shard-base 0)";
    if (base == 0 && k == n) problem += " (an index that counts from 1 needs --shard-base 1)";
    return false;
  }
  problem.clear();
  shard.index = k - base;
  shard.count = n;
  shard.base = base;
  shard.given = true;
  return true;
}

bool ReadShardBase(const std::string& text, int& base, std::string& problem) {
  if (text != "0" && text != "1") {
    problem = "--shard-base is 0 or 1 (what K of --shard K/N counts from), not \"" + text + "\"";
    return false;
  }
  base = text == "0" ? 0 : 1;
  return true;
}

std::string ShownShard(const ShardChoice& shard) {
  return std::to_string(shard.index + shard.base) + "/" + std::to_string(shard.count);
}

std::vector<SitePart> PartitionSite(const SiteContents& site, int count) {
  // At least one part has to exist, as files with no page above them go to part 0.
  std::vector<SitePart> parts(static_cast<size_t>(std::max(1, count)));
  std::vector<size_t> byPath(site.pages.size());
  for (size_t i = 0; i < byPath.size(); ++i) byPath[i] = i;
  std::sort(byPath.begin(), byPath.end(),
            [&](size_t a, size_t b) { return site.pages[a].relative < site.pages[b].relative; });
  std::set<std::string> pageSources;
  for (const SiteFile& page : site.pages) pageSources.insert(page.source);

  // Each page with the frames that are its own: those no earlier page (by path) opened.
  struct Unit {
    size_t page;
    std::vector<std::string> frames;
    std::uintmax_t bytes;
  };
  std::vector<Unit> units;
  std::set<std::string> framed;
  for (size_t page : byPath) {
    Unit unit{page, {}, site.pages[page].size};
    for (std::string& frame : FramesOf(site.pages[page], site.root, pageSources)) {
      // The set spans all pages, so a frame that a.html and b.html share is weighed and listed
      // once, under a.html.
      if (!framed.insert(frame).second) continue;
      unit.bytes += SizeOf(frame);
      unit.frames.push_back(std::move(frame));
    }
    units.push_back(std::move(unit));
  }
  std::vector<size_t> order(units.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable on the order by path, so that ties go by path.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return units[a].bytes > units[b].bytes; });
  std::vector<int> partOfPage(site.pages.size(), 0);
  std::map<std::string, int> partOfFrame;
  // Units of 50, 30, 20 and 10 bytes over two parts: 50 goes to part 0, 30 and 20 to part 1, and
  // 10, on a tie at 50, to part 0, because the comparison is strict.
  for (size_t at : order) {
    const Unit& unit = units[at];
    size_t least = 0;
    for (size_t p = 1; p < parts.size(); ++p) {
      if (parts[p].bytes < parts[least].bytes) least = p;
    }
    parts[least].bytes += unit.bytes;
    partOfPage[unit.page] = static_cast<int>(least);
    for (const std::string& frame : unit.frames) partOfFrame[frame] = static_cast<int>(least);
  }
  FolderParts folders;
  // By path again, not by size: this orders each part's pages and gives FolderParts the first page
  // of a folder first.
  for (size_t page : byPath) {
    parts[static_cast<size_t>(partOfPage[page])].pages.push_back(page);
    folders.Add(site.pages[page].relative, partOfPage[page]);
  }
  for (const Unit& unit : units) {
    for (const std::string& frame : unit.frames) parts[static_cast<size_t>(partOfFrame[frame])].frames.push_back(frame);
  }
  for (size_t i = 0; i < site.assets.size(); ++i) {
    // A framed file can be listed as an asset too; the part of its frame then wins over that of
    // its folder.
    auto frame = partOfFrame.find(site.assets[i].source);
    const int part = frame != partOfFrame.end() ? frame->second : folders.Of(site.assets[i].relative);
    parts[static_cast<size_t>(part)].assets.push_back(i);
  }
  for (size_t i = 0; i < site.links.size(); ++i) {
    parts[static_cast<size_t>(folders.Of(site.links[i].relative))].links.push_back(i);
  }
  return parts;
}

// Counts a word wherever a letter or digit follows something else: <p>Don't stop</p> gives Don, t
// and stop, so 3.
std::uintmax_t EstimateWords(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  std::uintmax_t words = 0;
  bool inWord = false;
  for (size_t at = 0; at < bytes.size();) {
    const char c = bytes[at];
    if (c == '<') {
      inWord = false;
      std::string closer = ">";
      if (bytes.compare(at, 4, "<!--") == 0) {
        closer = "-->";
      } else {
        std::string name;
        for (size_t n = at + 1; n < bytes.size() && std::isalpha(static_cast<unsigned char>(bytes[n])); ++n) {
          name += static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[n])));
        }
        // A script or style is skipped up to its end tag, since a > inside it closes nothing. The
        // closer stays in lower case for FindAnyCase.
        if (name == "script" || name == "style") closer = "</" + name;
      }
      const size_t end = FindAnyCase(bytes, closer, at + 1);
      if (end == std::string::npos) break;
      at = end + closer.size();
      continue;
    }
    // Bytes from 0x80 up count as letters, so an accented character in UTF-8 does not split its
    // word.
    const bool letter = std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    if (letter && !inWord) ++words;
    inWord = letter;
    ++at;
  }
  return words;
}

}  // namespace host
