// The lines a page worker tells its run, read back as they were meant: a reason with any bytes in
// it, a refusal by its name, and lines that are no message of ours (a half-written one, another
// program's output) left alone.
#include <gtest/gtest.h>

#include "host/worker_messages.h"

namespace {

using host::PageEnd;
using host::PageOutcome;
using host::WorkerMessage;

TEST(WorkerMessages, AnEndReadsBackAsItWasTold) {
  PageEnd end;
  end.outcome = PageOutcome::Refused;
  end.status = 5;
  end.refusal = host::Refusal::RunUnderWay;
  end.holder = 4242;
  end.reason = "a \"quoted\"\nreason with a newline, \xff a byte that is no UTF-8, and result translated";
  end.counts.sent = 7;
  end.counts.served = 3;
  end.counts.remembered = 1;
  end.counts.failed = 2;
  end.counts.words = 40;
  end.saved = {"out/a b.html", "out/frame.html"};
  const std::string line = host::EndMessage(end);
  ASSERT_EQ(line.find('\n'), std::string::npos) << line;
  WorkerMessage message;
  ASSERT_TRUE(host::ReadWorkerMessage(line, message)) << line;
  ASSERT_EQ(message.kind, WorkerMessage::Kind::End);
  EXPECT_EQ(message.end.outcome, PageOutcome::Refused);
  EXPECT_EQ(message.end.status, 5);
  EXPECT_EQ(message.end.refusal, host::Refusal::RunUnderWay);
  EXPECT_EQ(message.end.holder, 4242);
  EXPECT_EQ(message.end.reason.substr(0, 33), "a \"quoted\"\nreason with a newline,");
  EXPECT_EQ(message.end.counts.sent, 7);
  EXPECT_EQ(message.end.counts.remembered, 1);
  EXPECT_EQ(message.end.counts.words, 40);
  EXPECT_EQ(message.end.saved, end.saved);
}

TEST(WorkerMessages, LinesThatAreNoMessageOfOursAreLeftAlone) {
  const std::string status = host::StatusMessage(40, 3);
  WorkerMessage message;
  ASSERT_TRUE(host::ReadWorkerMessage(status, message));
  EXPECT_EQ(message.kind, WorkerMessage::Kind::Status);
  EXPECT_EQ(message.percent, 40);
  EXPECT_EQ(message.phase, 3);
  for (const std::string& line : {status.substr(0, status.size() / 2), std::string("result translated"),
                                  std::string("{\"end\": 3}"), std::string("{\"status\": \"x\"}"), std::string()}) {
    EXPECT_FALSE(host::ReadWorkerMessage(line, message)) << line;
  }
}

}  // namespace
