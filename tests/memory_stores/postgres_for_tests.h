// The tests' PostgreSQL server (started around them by tests/support/postgres_server.sh) and a
// fresh schema of it for each test, so that tests running at once never meet.
//
//   std::string skipped;
//   std::string address = orvtest::FreshDatabase("keys", skipped);
//   if (address.empty()) GTEST_SKIP() << skipped;
#pragma once

#include <string>

namespace orvtest {

// The address of a schema of its own on the tests' server (made empty for each call, its name
// from `name`); empty with the reason in `skipped` when there is no server.
std::string FreshDatabase(const std::string& name, std::string& skipped);

// A second server of the test's own, which the test may stop and start again.
class OwnServer {
 public:
  explicit OwnServer(const std::string& state);
  ~OwnServer();
  const std::string& Address() const { return address_; }
  const std::string& Skipped() const { return skipped_; }
  bool Restart() const;

 private:
  std::string state_;
  std::string address_;
  std::string skipped_;
};

}  // namespace orvtest
