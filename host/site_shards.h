// Shards of a site for runs on several machines (or several runs on one): --shard K/N translates
// the K-th of N shards, and `orvhtml plan --shards N` shows them.
//
// The parts are made from the site alone, so every machine that walks the same site makes the
// same ones, whatever order its file system lists the folders in:
// - A page, with the frames it opens that are no page of the site, is one unit; a frame that
//   several pages open goes with the first of them in the order of their paths. Units are dealt
//   biggest first (ties by path) to the part with the fewest bytes so far (ties: the lowest).
// - Every other file, and every link, goes with the part of the first page (by path) in its own
//   folder or, when that folder holds none, in the nearest folder above; a file that a page frames
//   goes with that page; what has no page above it goes with the first part.
// So every document and every file of the site belongs to exactly one part, and N runs, one per
// part, write what one run writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/site_walk.h"

namespace host {

// Which part a run translates. `index` counts from 0 whatever the user's base.
struct ShardChoice {
  int index = 0;
  int count = 1;       // 1: the whole site
  int base = 1;        // how the user counts: K of --shard K/N runs from `base` to N - 1 + `base`
  bool given = false;  // --shard was given (even 1/1): the run's summary says which part it was
};

// Reads "K/N" counted from `base` (0 or 1); false with a usage message that names the range.
bool ReadShard(const std::string& text, int base, ShardChoice& shard, std::string& problem);

// The value of --shard-base: "0" or "1"; false with a usage message.
bool ReadShardBase(const std::string& text, int& base, std::string& problem);

// "3/8" as the user counts.
std::string ShownShard(const ShardChoice& shard);

struct SitePart {
  std::vector<size_t> pages;        // indexes into SiteContents::pages, by path
  std::vector<size_t> assets;       // into SiteContents::assets
  std::vector<size_t> links;        // into SiteContents::links
  std::vector<std::string> frames;  // the sources of the frames (no pages) it translates
  std::uintmax_t bytes = 0;         // of its pages and those frames
};

// The site in `count` parts. The pages that hold a frame are opened (without translating) to
// learn which files they frame.
std::vector<SitePart> PartitionSite(const SiteContents& site, int count);

// A rough count of the words of an HTML file: runs of letters and digits outside tags, comments,
// scripts and styles.
std::uintmax_t EstimateWords(const std::string& path);

}  // namespace host
