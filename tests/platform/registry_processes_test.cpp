// Several processes on one registry file, and where the file is by default.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/platform/registry_fixture.h"

// POSIX leaves this declaration to the program. It is passed on when a peer should inherit the
// test's environment.
extern char** environ;

namespace {

// Both fields stay -1 when nothing was started. Each run goes to FinishPeer once, which closes the
// pipe and reaps the process.
struct PeerRun {
  pid_t pid = -1;
  int output = -1;  // read end of the peer's standard output
};

// Starts the peer with `arguments`; `environment` replaces the whole environment when given.
PeerRun StartPeer(const std::vector<std::string>& arguments, const std::vector<std::string>* environment = nullptr) {
  PeerRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  // `all` owns the text that argv points into, so it must be complete before the pointers are
  // taken and must outlive the spawn. The peer's program path comes first, as argv[0].
  std::vector<std::string> all{ORV_REGISTRY_PEER};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentCopy = environment ? *environment : std::vector<std::string>();
  std::vector<char*> envp;
  for (auto& entry : environmentCopy) envp.push_back(entry.data());
  envp.push_back(nullptr);
  if (posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), environment ? envp.data() : environ) != 0) {
    // posix_spawn leaves the pid unspecified on failure, so it is set back for FinishPeer to
    // recognise.
    run.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go, or reading in FinishPeer would never reach the end of the
  // output. Closing it here also keeps peers started later from inheriting it.
  close(pipeEnds[1]);
  run.output = pipeEnds[0];
  return run;
}

// Waits for the peer; gives its output without the last newline, or "<exit N>" when it failed.
std::string FinishPeer(PeerRun run) {
  std::string output;
  char buffer[512];
  // Reads to the end before waiting: a peer blocked on a full pipe would not exit, and waitpid
  // would hang.
  for (ssize_t count; (count = read(run.output, buffer, sizeof buffer)) > 0;) output.append(buffer, count);
  close(run.output);
  int status = 0;
  if (run.pid < 0 || waitpid(run.pid, &status, 0) != run.pid) return "<not started>";
  if (!output.empty() && output.back() == '\n') output.pop_back();
  // A peer that failed but printed "<error N>" is reported by that text. N in "<exit N>" is the
  // raw wait status, so on Linux exit code 2 reads as 512.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && output.empty()))
    return "<exit " + std::to_string(status) + ">";
  return output;
}

std::string RunPeer(const std::vector<std::string>& arguments) { return FinishPeer(StartPeer(arguments)); }

using RegistryProcessesTest = RegistryTest;

const char kSettings[] = "Software\\Quenmar\\Vetlan\\Vetlan Internet 2.0\\Projects\\";

TEST_F(RegistryProcessesTest, TwoProcessesSeeEachOthersWrites) {
  const std::string file = folder_.File("registry.db");
  HKEY key = Create(kSettings);
  ASSERT_EQ(SetString(key, "Busy", "1"), ERROR_SUCCESS);
  EXPECT_EQ(RunPeer({file, "get", kSettings, "Busy"}), "1");

  // This process keeps its connection open while the other one writes.
  EXPECT_EQ(RunPeer({file, "set", "software\\quenmar\\vetlan\\vetlan internet 2.0\\projects", "Busy", "0"}), "");
  // Read through the handle opened before the peer wrote, so a value cached in this process would
  // show up as "1".
  EXPECT_EQ(GetString(key, "Busy"), "0");
  RegCloseKey(key);
}

TEST_F(RegistryProcessesTest, ProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 60;
  const std::string file = folder_.File("registry.db");
  HKEY key = Create("Shared");
  std::vector<PeerRun> runs;
  for (const char* prefix : {"a", "b", "c"})
    runs.push_back(StartPeer({file, "fill", "Shared", prefix, std::to_string(kEach)}));
  // Runs after all peers are started and before any is waited for, so the writes can overlap. The
  // prefixes a, b, c and own keep the names apart, giving 4 * 60 = 240 values.
  for (int i = 0; i < kEach; ++i) EXPECT_EQ(SetString(key, ("own" + std::to_string(i)).c_str(), "1"), ERROR_SUCCESS);
  for (PeerRun& run : runs) EXPECT_EQ(FinishPeer(run), "");

  DWORD count = 0;
  char name[32];
  for (DWORD size = sizeof name;
       RegEnumValueA(key, count, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       size = sizeof name) {
    ++count;
  }
  EXPECT_EQ(count, static_cast<DWORD>(4 * kEach));
  RegCloseKey(key);
}

TEST(RegistryFileLocation, ComesFromTheEnvironment) {
  struct Case {
    std::vector<std::string> environment;
    std::string expected;
  };
  // The order of precedence, one step per case: the explicit file, then XDG_DATA_HOME, then HOME.
  // A variable set to nothing counts as unset, and a relative XDG_DATA_HOME is passed over. The
  // peer sees only the entries listed, so the settings of whoever runs the tests cannot interfere.
  const Case cases[] = {
      {{"ORV_REGISTRY_FILE=/data/reg.db", "XDG_DATA_HOME=/xdg", "HOME=/home/u"}, "/data/reg.db"},
      {{"ORV_REGISTRY_FILE=", "XDG_DATA_HOME=/xdg", "HOME=/home/u"}, "/xdg/orvhtmlparser/registry.db"},
      {{"XDG_DATA_HOME=relative", "HOME=/home/u"}, "/home/u/.local/share/orvhtmlparser/registry.db"},
      {{"HOME=/home/u"}, "/home/u/.local/share/orvhtmlparser/registry.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FinishPeer(StartPeer({"where"}, &c.environment)), c.expected);
  }
}

}  // namespace
