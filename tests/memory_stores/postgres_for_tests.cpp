#include "tests/memory_stores/postgres_for_tests.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvtest {
namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string ServerAddress(const std::string& state, std::string& skipped) {
  std::string address = FirstLine(state + "/url");
  if (address.empty()) {
    skipped = FirstLine(state + "/skipped");
    if (skipped.empty()) skipped = "the tests' PostgreSQL server was not started (run the tests with ctest)";
  }
  return address;
}

}  // namespace

std::string FreshDatabase(const std::string& name, std::string& skipped) {
  const std::string address = ServerAddress(ORV_POSTGRES_STATE, skipped);
  if (address.empty()) return {};
  static std::atomic<int> made{0};
  const std::string schema = "t_" + name + "_" + std::to_string(getpid()) + "_" + std::to_string(made++);
  PGconn* connection = PQconnectdb(address.c_str());
  bool ok = PQstatus(connection) == CONNECTION_OK;
  if (ok) {
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    // The name is the test's own (letters, digits and '_'), quoted as an identifier all the same.
    char* quoted = PQescapeIdentifier(connection, schema.c_str(), schema.size());
    const std::string sql = std::string("DROP SCHEMA IF EXISTS ") + quoted + " CASCADE; CREATE SCHEMA " + quoted;
    PQfreemem(quoted);
    PGresult* result = PQexec(connection, sql.c_str());
    ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) skipped = PQresultErrorMessage(result);
    PQclear(result);
  } else {
    skipped = PQerrorMessage(connection);
  }
  PQfinish(connection);
  if (!ok) return {};
  return address + "?options=-csearch_path%3D" + schema;
}

OwnServer::OwnServer(const std::string& state) : state_(state) {
  const std::string command = std::string(ORV_POSTGRES_SCRIPT) + " start '" + state_ + "' >/dev/null";
  if (std::system(command.c_str()) != 0) {
    skipped_ = "the test's own PostgreSQL server did not start";
    return;
  }
  address_ = ServerAddress(state_, skipped_);
}

OwnServer::~OwnServer() {
  const std::string command = std::string(ORV_POSTGRES_SCRIPT) + " stop '" + state_ + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return;
}

bool OwnServer::Restart() const {
  const std::string command = std::string(ORV_POSTGRES_SCRIPT) + " restart '" + state_ + "' >/dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace orvtest
