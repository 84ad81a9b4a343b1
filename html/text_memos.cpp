#include "html/text_memos.h"

#include <functional>

namespace html {

namespace {

// At most this many code units of text are kept (2 MB), and no text longer than a quarter of
// that; past it everything kept is dropped and keeping starts again. Texts of nested elements
// overlap, so their sum can grow with the square of the page's text, and what they would keep
// must stay small beside the page; the reads that come again follow one another closely.
constexpr size_t kMaxKeptUnits = size_t(1) << 20;
constexpr size_t kMaxKeptText = kMaxKeptUnits / 4;

size_t Mix(size_t seed, size_t value) { return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }

size_t HashSpot(size_t seed, const Spot& spot) {
  seed = Mix(seed, std::hash<const void*>()(spot.node));
  seed = Mix(seed, std::hash<const void*>()(spot.child));
  return Mix(seed, spot.offset);
}

}  // namespace

size_t TextMemos::KeyHash::operator()(const Key& key) const {
  size_t seed = std::hash<const void*>()(key.owner);
  seed = HashSpot(seed, key.start);
  return HashSpot(seed, key.end);
}

std::shared_ptr<const TextMemo> TextMemos::Find(const Node* owner, const Spot& start, const Spot& end,
                                                uint64_t version) {
  if (!kept_) return nullptr;
  if (version != version_) {
    Drop();
    version_ = version;
    return nullptr;
  }
  auto found = memos_.find(Key{owner, start, end});
  return found == memos_.end() ? nullptr : found->second;
}

void TextMemos::Keep(const Node* owner, std::shared_ptr<const TextMemo> memo) {
  if (!kept_ || !memo) return;
  if (memo->version != version_) {
    Drop();
    version_ = memo->version;
  }
  const size_t units = memo->text.size();
  if (units > kMaxKeptText) return;
  if (units_ + units > kMaxKeptUnits) Drop();
  Key key{owner, memo->start, memo->end};
  auto [at, inserted] = memos_.try_emplace(key, nullptr);
  if (!inserted) units_ -= at->second->text.size();
  at->second = std::move(memo);
  units_ += units;
}

std::shared_ptr<const ElementTexts> TextMemos::ElementTextsOf(Node* owner, uint64_t version, bool walkWhenStale) {
  if (!kept_) return nullptr;
  const ElementTexts* kept = elementTexts_.get();
  if (kept && kept->owner() == owner && (kept->version() == version || !walkWhenStale)) return elementTexts_;
  elementTexts_ = ElementTexts::Walk(owner, version);
  return elementTexts_;
}

void TextMemos::SetKept(bool kept) {
  kept_ = kept;
  if (!kept) {
    Drop();
    elementTexts_.reset();
  }
}

void TextMemos::Drop() {
  // Clearing keeps the buckets and would wipe all of them at every change of the document; a
  // write-back changes it at every step, with a few texts kept in between.
  if (memos_.bucket_count() > 64)
    decltype(memos_)().swap(memos_);
  else
    memos_.clear();
  units_ = 0;
}

TextMemos& TextMemosOf(Document* document) {
  if (!document->textMemos) document->textMemos = std::make_shared<TextMemos>();
  return *document->textMemos;
}

}  // namespace html
