/*
 * Turns a page's progress and end into single lines of JSON and reads such lines back. The writers
 * each build an object with one outer key, and that key is what the reader goes by to tell the
 * kinds apart. Outcomes and refusals travel as words from two tables that serve both directions,
 * so a new enumerator needs its row there. Reading is lenient about absent fields, which take
 * defaults, and strict about types, which make the whole line unreadable.
 */
#include "host/worker_messages.h"

#include <nlohmann/json.hpp>

namespace host {
namespace {

using Json = nlohmann::json;

constexpr std::pair<PageOutcome, const char*> kOutcomes[] = {
    {PageOutcome::Translated, "translated"},
    {PageOutcome::Failed, "failed"},
    {PageOutcome::Stopped, "stopped"},
    {PageOutcome::Refused, "refused"},
};

constexpr std::pair<Refusal, const char*> kRefusals[] = {
    {Refusal::None, "none"},         {Refusal::Context, "context"},
    {Refusal::Busy, "busy"},         {Refusal::RunUnderWay, "run-under-way"},
    {Refusal::Unexplained, "other"},
};

const char* RefusalName(Refusal refusal) {
  for (auto [value, name] : kRefusals) {
    if (value == refusal) return name;
  }
  // The same word as the Unexplained row, so a value without a row reads back as Unexplained.
  return "other";
}

// Unexplained for a name this run does not know.
Refusal RefusalNamed(const std::string& name) {
  for (auto [value, known] : kRefusals) {
    if (name == known) return value;
  }
  return Refusal::Unexplained;
}

Json CountsJson(const TextCounts& counts) {
  return {
      {"sent", counts.sent},   {"served", counts.served}, {"remembered", counts.remembered},  {"failed", counts.failed},
      {"words", counts.words}, {"asked", counts.asked},   {"servedAhead", counts.servedAhead}};
}

// The keys must match those of CountsJson letter for letter: a misspelt one would silently read as
// 0. A count of the wrong type throws, which ReadWorkerMessage catches.
TextCounts CountsOf(const Json& json) {
  TextCounts counts;
  counts.sent = json.value("sent", 0L);
  counts.served = json.value("served", 0L);
  counts.remembered = json.value("remembered", 0L);
  counts.failed = json.value("failed", 0L);
  counts.words = json.value("words", 0L);
  counts.asked = json.value("asked", 0L);
  counts.servedAhead = json.value("servedAhead", 0L);
  return counts;
}

}  // namespace

const char* OutcomeWord(PageOutcome outcome) {
  for (auto [value, word] : kOutcomes) {
    if (value == outcome) return word;
  }
  return "failed";
}

std::string DocumentsMessage(size_t documents) { return Json{{"documents", documents}}.dump(); }

std::string StatusMessage(int percent, int phase) {
  return Json{{"status", {{"percent", percent}, {"phase", phase}}}}.dump();
}

std::string EndMessage(const PageEnd& end) {
  Json body = {{"outcome", OutcomeWord(end.outcome)},
               {"status", end.status},
               {"texts", CountsJson(end.counts)},
               {"saved", end.saved}};
  if (end.outcome == PageOutcome::Refused) {
    body["refusal"] = RefusalName(end.refusal);
    // Zero means no holder and is left out; the reader's default brings it back as 0.
    if (end.holder) body["holder"] = end.holder;
  }
  if (!end.reason.empty()) body["reason"] = end.reason;
  // A reason may hold bytes of a file name that are no UTF-8: they travel replaced.
  return Json{{"end", body}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// On false the message may be partly overwritten, since the kind is set before the values are
// read.
bool ReadWorkerMessage(const std::string& line, WorkerMessage& message) {
  // With exceptions off, broken JSON gives a discarded value, which is no object and so fails the
  // next test.
  const Json json = Json::parse(line, nullptr, false);
  if (!json.is_object()) return false;
  try {
    if (json.contains("documents")) {
      message.kind = WorkerMessage::Kind::Documents;
      message.documents = json.at("documents").get<size_t>();
      return true;
    }
    if (json.contains("status")) {
      message.kind = WorkerMessage::Kind::Status;
      message.percent = json.at("status").value("percent", 0);
      message.phase = json.at("status").value("phase", 0);
      return true;
    }
    if (json.contains("end")) {
      const Json& body = json.at("end");
      message.kind = WorkerMessage::Kind::End;
      PageEnd& end = message.end;
      // Clears what an earlier line left when the caller reuses the message.
      end = PageEnd();
      const std::string outcome = body.value("outcome", "failed");
      // An unknown word matches no row and leaves the outcome at Failed, the default of PageEnd.
      for (auto [value, word] : kOutcomes) {
        if (outcome == word) end.outcome = value;
      }
      end.status = body.value("status", 0);
      end.refusal = RefusalNamed(body.value("refusal", "none"));
      end.holder = body.value("holder", 0L);
      end.reason = body.value("reason", "");
      if (body.contains("texts")) end.counts = CountsOf(body.at("texts"));
      if (body.contains("saved")) end.saved = body.at("saved").get<std::vector<std::string>>();
      return true;
    }
  } catch (const Json::exception&) {
    return false;  // a value of the wrong type: no message of ours
  }
  return false;
}

}  // namespace host
