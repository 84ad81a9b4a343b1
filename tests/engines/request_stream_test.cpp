// Requests streamed to engine programs: in order with many in flight, sent once, and failures
// that leave the call to the engine's usual path.
#include <gtest/gtest.h>
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <fstream>

#include "engines/command_engine.h"
#include "engines/pipelined_process.h"
#include "engines/request_stream.h"

namespace {

namespace fs = std::filesystem;
using engines::PipelinedProcess;
using engines::RequestStream;
using namespace std::chrono_literals;

class Stream : public orvtest::InTemporaryFolder {
 protected:
  // A program that writes down every line it reads, before it answers it upper-cased, so that
  // the log holds every request that has had its answer.
  std::vector<std::string> Counting() const {
    return {"/bin/sh", "-c",
            "while IFS= read -r line; do printf '%s\\n' \"$line\" >> '" + Log() +
                "'; printf '%s\\n' \"$line\" | tr a-z A-Z; done"};
  }
  std::string Log() const { return (folder_ / "requests.log").string(); }
  std::vector<std::string> Logged() const {
    std::ifstream in(Log());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(Stream, ManyRequestsInFlightComeBackInOrderAndAFailureBreaksOnlyThoseWaiting) {
  // More than a pipe holds, all written before the first answer is read.
  PipelinedProcess pipeline({"/bin/sh", "-c", "stdbuf -oL tr a-z A-Z"}, '\n', 10s);
  std::vector<PipelinedProcess::TicketPtr> tickets;
  std::string error, answer, why;
  for (int i = 0; i < 3000; ++i) {
    tickets.push_back(pipeline.Submit("request number " + std::to_string(i) + std::string(40, 'x') + "\n", error));
    ASSERT_TRUE(tickets.back()) << error;
  }
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(pipeline.Wait(tickets[i], answer, why)) << why;
    ASSERT_EQ(answer, "REQUEST NUMBER " + std::to_string(i) + std::string(40, 'X'));
  }

  // A program that answers once and then dies fails what waits; the next request starts it again.
  PipelinedProcess dying({"/bin/sh", "-c", "read line; echo \"$line\"; echo gone >&2; exit 3"}, '\n', 10s);
  auto first = dying.Submit("one\n", error);
  auto second = dying.Submit("two\n", error);
  ASSERT_TRUE(dying.Wait(first, answer, why)) << why;
  EXPECT_EQ(answer, "one");
  EXPECT_FALSE(dying.Wait(second, answer, why));
  EXPECT_NE(why.find("gone"), std::string::npos) << why;
  auto third = dying.Submit("three\n", error);
  ASSERT_TRUE(dying.Wait(third, answer, why)) << why;
  EXPECT_EQ(answer, "three");
  EXPECT_EQ(dying.Starts(), 2);

  // A program that goes while a helper it started outside its group holds the pipes open fails
  // what waits at once, not at the timeout.
  PipelinedProcess leaving({"/bin/sh", "-c", "read line; echo \"$line\"; setsid sleep 10 & exit 3"}, '\n', 20s);
  auto answered = leaving.Submit("one\n", error);
  auto left = leaving.Submit("two\n", error);
  ASSERT_TRUE(leaving.Wait(answered, answer, why)) << why;
  const auto leftAt = std::chrono::steady_clock::now();
  EXPECT_FALSE(leaving.Wait(left, answer, why));
  EXPECT_LT(std::chrono::steady_clock::now() - leftAt, 5s) << why;

  // Silence past the timeout fails the request.
  PipelinedProcess silent({"/bin/sh", "-c", "cat > /dev/null"}, '\n', 200ms);
  auto unanswered = silent.Submit("hello\n", error);
  EXPECT_FALSE(silent.Wait(unanswered, answer, why));
  EXPECT_NE(why.find("no answer within 200 ms"), std::string::npos) << why;
}

TEST_F(Stream, ARequestIsSentOnceWhetherForeseenRepeatedOrAskedLiveAndSpreadOverTheCopies) {
  RequestStream stream(Counting(), '\n', 3, 10s);
  for (const char* request : {"alpha\n", "beta\n", "alpha\n", "gamma\n", "delta\n"}) stream.SendAhead(request);
  std::string answer;
  for (const char* request : {"beta\n", "alpha\n", "alpha\n", "epsilon\n", "epsilon\n", "gamma\n", "delta\n"}) {
    ASSERT_TRUE(stream.Answer(request, answer)) << request;
    std::string upper = request;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(answer + "\n", upper);
  }
  EXPECT_EQ(stream.Counts().sentAhead, 4);
  EXPECT_EQ(stream.Counts().servedAhead, 5);  // a request asked for again counts once
  EXPECT_EQ(stream.Counts().sentLive, 1);
  std::vector<std::string> logged = Logged();
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged, (std::vector<std::string>{"alpha", "beta", "delta", "epsilon", "gamma"}));
}

TEST_F(Stream, TheCommandEngineGivesTheSameAnswersStreamedAndATextThatKillsTheProgramFailsAlone) {
  // Answers upper-cased text and the runs as sent; exits on a text that says "crash".
  const std::string program =
      "python3 -c \"\nimport json, sys\nfor line in sys.stdin:\n  r = json.loads(line)\n"
      "  if 'crash' in r['text']: sys.exit(1)\n  a = {'text': r['text'].upper()}\n"
      "  if 'runs' in r: a['runs'] = [{'start': x['start'], 'length': x['length']} for x in r['runs']]\n"
      "  print(json.dumps(a), flush=True)\n\"";
  auto engine = engines::MakeEngine<engines::CommandEngine>(program, 10000ms);
  std::string error;
  ASSERT_TRUE(engine->StartStreaming(2, error)) << error;
  const engines::FormattedText texts[] = {
      {u"the red car", {{0, 11, 0, 0, -1, 1}, {4, 3, 1, 1, 0, 0}}},
      {u"please crash now", {}},
      {u"after the crash comes more", {}},
      {u"still going", {}},
  };
  for (const auto& text : texts) engine->Foresee(text, !text.runs.empty());
  engines::FormattedText result;
  ASSERT_EQ(engine->TranslateFormatted(texts[0], result), S_OK);
  EXPECT_EQ(result.text, u"THE RED CAR");
  EXPECT_EQ(result.runs[1].start, 4);
  std::u16string plain;
  EXPECT_TRUE(FAILED(engine->TranslatePlain(texts[1].text, plain)));
  EXPECT_TRUE(FAILED(engine->TranslatePlain(texts[2].text, plain)));
  ASSERT_EQ(engine->TranslatePlain(texts[3].text, plain), S_OK);
  EXPECT_EQ(plain, u"STILL GOING");
}

// A JSON lines program in Python: `body` runs with `answer(r)` (the answer line to request r,
// upper-cased, its id copied when `copyIds`) and the lines of standard input in `lines`.
std::string PythonEngine(const std::string& body, bool copyIds) {
  return "python3 -c \"\nimport json, sys\nlines = iter(sys.stdin)\ndef answer(r):\n"
         "  a = {'text': r['text'].upper()}\n" +
         std::string(copyIds ? "  if 'id' in r: a['id'] = r['id']\n" : "") + "  return json.dumps(a) + '\\\\n'\n" +
         body + "\"";
}

TEST_F(Stream, AnAnswerIsNeverTakenForAnotherRequest) {
  struct Case {
    const char* name;
    std::string program;
  };
  const std::string twice =
      "for line in lines:\n  a = answer(json.loads(line))\n  sys.stdout.write(a + a)\n"
      "  sys.stdout.flush()\n";
  // Answers the first request at once, then two at a time, the second first.
  const std::string swapped =
      "sys.stdout.write(answer(json.loads(next(lines)))); sys.stdout.flush()\n"
      "for line in lines:\n  r = json.loads(line); s = json.loads(next(lines))\n"
      "  sys.stdout.write(answer(s) + answer(r)); sys.stdout.flush()\n";
  const Case cases[] = {
      {"twice, without ids", PythonEngine(twice, false)},
      {"twice, with ids", PythonEngine(twice, true)},
      {"out of order, with ids", PythonEngine(swapped, true)},
  };
  const std::u16string texts[] = {u"one", u"two", u"three", u"four", u"five", u"six"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = engines::MakeEngine<engines::CommandEngine>(c.program, 500ms);
    std::string error;
    ASSERT_TRUE(engine->StartStreaming(1, error)) << error;
    for (const auto& text : texts) engine->Foresee({text, {}}, false);
    int failed = 0;
    for (const auto& text : texts) {
      std::u16string plain;
      if (FAILED(engine->TranslatePlain(text, plain))) {
        ++failed;
        continue;
      }
      std::u16string upper = text;
      for (char16_t& unit : upper) unit = char16_t(std::toupper(unit));
      EXPECT_EQ(plain, upper);
    }
    EXPECT_GT(failed, 0) << "the program was not caught";
  }
}

TEST_F(Stream, AProgramThatCopiesTheIdsIsSentManyRequestsAtOnce) {
  // After its first answer it answers only once it has two requests in hand: one request at a
  // time would leave it waiting.
  const std::string pairs =
      "sys.stdout.write(answer(json.loads(next(lines)))); sys.stdout.flush()\n"
      "for line in lines:\n  r = json.loads(line); s = json.loads(next(lines))\n"
      "  sys.stdout.write(answer(r) + answer(s)); sys.stdout.flush()\n";
  auto engine = engines::MakeEngine<engines::CommandEngine>(PythonEngine(pairs, true), 10000ms);
  std::string error;
  ASSERT_TRUE(engine->StartStreaming(1, error)) << error;
  const std::u16string texts[] = {u"one", u"two", u"three"};
  for (const auto& text : texts) engine->Foresee({text, {}}, false);
  for (const auto& text : texts) {
    std::u16string plain;
    ASSERT_EQ(engine->TranslatePlain(text, plain), S_OK);
    EXPECT_EQ(plain.size(), text.size());
  }
  EXPECT_EQ(engine->Streamed().failed, 0);
}

}  // namespace
