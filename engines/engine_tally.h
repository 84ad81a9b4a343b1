// What became of the texts an engine was given during a run, for the message that closes it.
//
//   tally.Given();                                    // every text handed to the engine
//   tally.Kept(u"Opening hours", "quota used up");    // ... and each one that stayed as it was
//   tally.StoppedWorking("no answer three times in a row");
//   for (const std::string& line : tally.Summary()) print(line);
//
// The first few texts kept are remembered with their reasons (an excerpt of each text); the
// rest are only counted. A value type: copy it freely.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engines {

class EngineTally {
 public:
  static constexpr size_t kReasonsShown = 3;

  void Given() { ++given_; }
  void Kept(std::u16string_view text, const std::string& reason);
  // The engine cannot work any more (or was given up); only the first reason is kept.
  void StoppedWorking(const std::string& why);

  int TextsGiven() const { return given_; }
  int TextsKept() const { return kept_; }
  bool Stopped() const { return !stopped_.empty(); }
  const std::string& StoppedReason() const { return stopped_; }
  // The first few texts kept, each as `"excerpt": reason`.
  const std::vector<std::string>& FirstReasons() const { return reasons_; }

  // The closing message, one line per element; empty when every text was translated and the
  // engine kept working.
  std::vector<std::string> Summary() const;

 private:
  int given_ = 0;
  int kept_ = 0;
  std::vector<std::string> reasons_;
  std::string stopped_;
};

}  // namespace engines
