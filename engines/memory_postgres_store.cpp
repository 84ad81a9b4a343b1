#include "engines/memory_postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>

#include "engines/memory_location.h"
#include "engines/translation_memory.h"

namespace engines {
namespace {

// The lock every process takes while it makes the tables: "ORVM", as in an SQLite memory.
constexpr char kSchema[] =
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(1330795085);"
    // Texts are kept as their UTF-16 units, as in the file, so that every text comes back
    // exactly as it went. A text may be longer than an index entry can be: the key holds the
    // digest of the source's runs and units in their place.
    "CREATE TABLE IF NOT EXISTS orv_memory_entries("
    " id bigserial PRIMARY KEY, engine text NOT NULL, formatted smallint NOT NULL, source bytea NOT NULL,"
    " source_runs text NOT NULL, answer bytea NOT NULL, answer_runs text NOT NULL,"
    " reviewed smallint NOT NULL DEFAULT 0, unknown text NOT NULL DEFAULT '', source_digest bytea NOT NULL,"
    " UNIQUE(engine, formatted, source_digest));"
    "CREATE TABLE IF NOT EXISTS orv_memory_uses("
    " entry bigint NOT NULL, page text NOT NULL, place bigint NOT NULL, element text NOT NULL,"
    " marks text NOT NULL, PRIMARY KEY(entry, page, element));"
    "CREATE INDEX IF NOT EXISTS orv_memory_uses_by_page ON orv_memory_uses(page, place);"
    "COMMIT";

constexpr char kHasDigest[] =
    "SELECT count(*)::bigint FROM information_schema.columns"
    " WHERE table_schema = current_schema() AND table_name = 'orv_memory_entries' AND column_name = 'source_digest'";
constexpr char kHasTable[] = "SELECT count(*)::bigint FROM pg_class WHERE oid = to_regclass('orv_memory_entries')";

#define ORV_DIGEST "sha256(convert_to($4, 'UTF8') || '\\x1f'::bytea || $3)"
// $1 engine, $2 formatted, $3 source, $4 source runs: the key, as every statement below names it.
#define ORV_KEY_MATCHES \
  "engine = $1 AND formatted = $2 AND source_digest = " ORV_DIGEST " AND source = $3 AND source_runs = $4"

constexpr char kFind[] =
    "SELECT answer, answer_runs, reviewed::bigint, id FROM orv_memory_entries WHERE " ORV_KEY_MATCHES;
// A machine answer never replaces a reviewed one; a reviewed answer replaces anything.
constexpr char kUpsert[] =
    "INSERT INTO orv_memory_entries AS e(engine, formatted, source, source_runs, answer, answer_runs, reviewed,"
    " unknown, source_digest) VALUES($1, $2, $3, $4, $5, $6, $7, $8, " ORV_DIGEST
    ") ON CONFLICT(engine, formatted, source_digest) DO UPDATE SET"
    " answer = excluded.answer, answer_runs = excluded.answer_runs, reviewed = excluded.reviewed,"
    " unknown = excluded.unknown WHERE excluded.reviewed = 1 OR e.reviewed = 0";
constexpr char kReplace[] =
    "INSERT INTO orv_memory_entries AS e(engine, formatted, source, source_runs, answer, answer_runs, reviewed,"
    " unknown, source_digest) VALUES($1, $2, $3, $4, $5, $6, $7, $8, " ORV_DIGEST
    ") ON CONFLICT(engine, formatted, source_digest) DO UPDATE SET"
    " answer = excluded.answer, answer_runs = excluded.answer_runs, reviewed = excluded.reviewed,"
    " unknown = excluded.unknown";
constexpr char kForgetPage[] =
    "DELETE FROM orv_memory_uses WHERE page = $1 AND entry IN (SELECT id FROM orv_memory_entries WHERE engine = $2)";
constexpr char kAddUse[] =
    "INSERT INTO orv_memory_uses(entry, page, place, element, marks)"
    " SELECT id, $5, $6, $7, $8 FROM orv_memory_entries WHERE " ORV_KEY_MATCHES " ON CONFLICT DO NOTHING";
constexpr char kUpdate[] = "UPDATE orv_memory_entries SET answer = $1, answer_runs = $2, reviewed = $3 WHERE id = $4";
constexpr char kStats[] =
    "SELECT engine, count(*)::bigint, sum(reviewed)::bigint FROM orv_memory_entries"
    " GROUP BY engine ORDER BY engine COLLATE \"C\"";
constexpr char kEntries[] =
    "SELECT engine, formatted::bigint, source, source_runs, answer, answer_runs, reviewed::bigint, unknown, id"
    " FROM orv_memory_entries ORDER BY engine COLLATE \"C\", source, formatted, source_runs COLLATE \"C\"";
constexpr char kAllUses[] =
    "SELECT entry, page, place, element, marks FROM orv_memory_uses"
    " ORDER BY page COLLATE \"C\", place, element COLLATE \"C\"";
constexpr char kUsesOf[] =
    "SELECT entry, page, place, element, marks FROM orv_memory_uses WHERE entry = $1"
    " ORDER BY page COLLATE \"C\", place";
constexpr char kLastId[] = "SELECT coalesce(max(id), 0)::bigint FROM orv_memory_entries";

// Types of the values bound (pg_type's fixed ids).
constexpr Oid kText = 25, kBytea = 17, kBigint = 20;

struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

struct ConnectionFree {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionFree>;

// Values of one statement, every one sent in binary form with its length (a text as its bytes).
class Values {
 public:
  Values& Text(const std::string& text) { return Add(kText, text); }
  Values& Units(const std::u16string& units) {
    return Add(kBytea, std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)));
  }
  Values& Number(int64_t value) {
    std::string bytes(8, '\0');
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<char>((static_cast<uint64_t>(value) >> (56 - 8 * k)) & 0xFF);
    return Add(kBigint, bytes);
  }
  Values& Key(const StoredKey& key) {
    return Text(key.engine).Number(key.formatted).Units(key.source).Text(key.sourceRuns);
  }
  int Count() const { return static_cast<int>(bytes_.size()); }
  const Oid* Types() const { return types_.data(); }
  // Valid as long as the values are not changed.
  void Pointers(std::vector<const char*>& data, std::vector<int>& lengths, std::vector<int>& formats) const {
    for (const std::string& bytes : bytes_) {
      data.push_back(bytes.data());
      lengths.push_back(static_cast<int>(bytes.size()));
      formats.push_back(1);
    }
  }

 private:
  Values& Add(Oid type, std::string bytes) {
    types_.push_back(type);
    bytes_.push_back(std::move(bytes));
    return *this;
  }
  std::vector<Oid> types_;
  std::vector<std::string> bytes_;
};

// Columns of a row received in binary form.
struct Row {
  const PGresult* result;
  int row;
  std::string Text(int column) const {
    return std::string(PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column)));
  }
  std::u16string Units(int column) const {
    const size_t bytes = static_cast<size_t>(PQgetlength(result, row, column));
    std::u16string units(bytes / sizeof(char16_t), u'\0');
    if (!units.empty()) std::memcpy(units.data(), PQgetvalue(result, row, column), units.size() * sizeof(char16_t));
    return units;
  }
  int64_t Number(int column) const {
    if (PQgetisnull(result, row, column) || PQgetlength(result, row, column) != 8) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column));
    uint64_t value = 0;
    for (int k = 0; k < 8; ++k) value = (value << 8) | bytes[k];
    return static_cast<int64_t>(value);
  }
};

enum class Failure {
  None,
  Again,      // the transaction lost a race (a deadlock or serialisation failure): run it again
  Reconnect,  // the connection is gone: connect again, then run it again
  Final,      // the statement is refused: report it
};

// Waits between attempts of an operation whose connection dropped: about 30 s in all.
constexpr int kWaitsMilliseconds[] = {100, 200, 400, 800, 1600, 3200, 5000, 8000, 10000};

class PostgresStore final : public MemoryStore {
 public:
  bool Open(const std::string& address, std::string& error);

  const std::string& Name() const override { return shown_; }
  bool ReadOnly() const override { return false; }
  int64_t OpenMark() const override { return openMark_; }
  std::optional<StoredEntry> Find(const StoredKey& key) override;
  std::optional<std::pair<size_t, StoredEntry>> FindFirst(const std::vector<StoredKey>& keys) override;
  bool Write(const std::vector<const StoredEntry*>& entries, WriteRule rule, const std::vector<StoredPage>& pages,
             std::string& error) override;
  bool Update(const std::vector<StoredEntry>& entries, int64_t& changed, std::string& error) override;
  bool Clear(std::string& error) override;
  bool Stats(MemoryStats& stats, std::string& error) override;
  bool ForEach(const std::function<void(const StoredEntry&)>& visit, std::string& error) override;
  bool ForEachUse(int64_t entry, const std::function<void(const StoredUse&)>& visit, std::string& error) override;

 private:
  // Runs `attempt` (which returns its failure), in a transaction when `transaction`, again after
  // a lost race or a dropped connection; false with a message naming `what`.
  bool Attempt(const char* what, bool transaction, const std::function<Failure()>& attempt, std::string& error);
  // Runs one statement with values; the result, or null with the failure in `failure_`.
  Result Run(const char* sql, const Values& values);
  // Runs statements in order, in pipelines; the first failure. `received` (when given) is
  // called with each statement's place and result.
  Failure RunAll(const std::vector<std::pair<const char*, Values>>& statements,
                 const std::function<void(size_t, const PGresult*)>& received = {});
  // The name of `sql` prepared on this connection (prepared now when it is not yet).
  bool Prepare(const char* sql, const Values& values, std::string& name);
  bool Command(const char* sql);  // a statement without values or rows
  // Streams the rows of a query, one at a time.
  Failure Rows(const char* sql, const Values& values, const std::function<void(const Row&)>& visit);
  Failure FailureOf(const PGresult* result);
  std::string Message(const char* what) const;

  Connection connection_;
  std::string address_;
  std::string shown_;
  std::string lastError_;
  Failure failure_ = Failure::None;
  // Statements prepared on this connection, by their text (each text is one of the constants above).
  std::vector<const char*> prepared_;
  int64_t openMark_ = 0;
  // After an operation ran out of attempts, the next ones try once until one succeeds, so that a
  // run whose database is gone goes on without waiting at every text.
  bool unreachable_ = false;
};

std::string PostgresStore::Message(const char* what) const {
  std::string reason = lastError_;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  for (char& c : reason)
    if (c == '\n') c = ' ';
  return "translation memory " + shown_ + ": " + what + (reason.empty() ? "" : ": " + reason);
}

Failure PostgresStore::FailureOf(const PGresult* result) {
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) return Failure::None;
  lastError_ = result ? PQresultErrorMessage(result) : PQerrorMessage(connection_.get());
  if (PQstatus(connection_.get()) != CONNECTION_OK) return Failure::Reconnect;
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state ? state : "";
  if (code == "40001" || code == "40P01") return Failure::Again;
  // A connection problem, or the server shutting down or starting; an error of libpq's own
  // (no state: the server closed the connection, a pipeline broke) is one as well, whether or
  // not the connection has noticed yet.
  if (code.empty() || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0) return Failure::Reconnect;
  return Failure::Final;
}

bool PostgresStore::Prepare(const char* sql, const Values& values, std::string& name) {
  auto found = std::find(prepared_.begin(), prepared_.end(), sql);
  if (found == prepared_.end()) {
    name = "orv" + std::to_string(prepared_.size());
    Result made(PQprepare(connection_.get(), name.c_str(), sql, values.Count(), values.Types()));
    if ((failure_ = FailureOf(made.get())) != Failure::None) return false;
    prepared_.push_back(sql);
    return true;
  }
  name = "orv" + std::to_string(found - prepared_.begin());
  return true;
}

Result PostgresStore::Run(const char* sql, const Values& values) {
  failure_ = Failure::None;
  std::string name;
  if (!Prepare(sql, values, name)) return nullptr;
  std::vector<const char*> data;
  std::vector<int> lengths, formats;
  values.Pointers(data, lengths, formats);
  Result result(
      PQexecPrepared(connection_.get(), name.c_str(), values.Count(), data.data(), lengths.data(), formats.data(), 1));
  if ((failure_ = FailureOf(result.get())) != Failure::None) return nullptr;
  return result;
}

Failure PostgresStore::RunAll(const std::vector<std::pair<const char*, Values>>& statements,
                              const std::function<void(size_t, const PGresult*)>& received) {
  PGconn* connection = connection_.get();
  std::vector<std::string> names(statements.size());
  for (size_t k = 0; k < statements.size(); ++k) {
    if (!Prepare(statements[k].first, statements[k].second, names[k])) return failure_;
  }
  // Sent in a pipeline, a few hundred at a time, so that a page costs a round trip or two
  // rather than one a text, and neither side's buffer fills while the other waits.
  constexpr size_t kPipelined = 256;
  for (size_t begin = 0; begin < statements.size(); begin += kPipelined) {
    const size_t end = std::min(statements.size(), begin + kPipelined);
    if (!PQenterPipelineMode(connection)) return FailureOf(nullptr);
    Failure failure = Failure::None;
    size_t sent = begin;
    for (; sent < end; ++sent) {
      std::vector<const char*> data;
      std::vector<int> lengths, formats;
      statements[sent].second.Pointers(data, lengths, formats);
      if (!PQsendQueryPrepared(connection, names[sent].c_str(), statements[sent].second.Count(), data.data(),
                               lengths.data(), formats.data(), 1)) {
        break;
      }
    }
    if (sent < end || !PQpipelineSync(connection)) failure = FailureOf(nullptr);
    // Each statement's result ends with a null; the sync's result comes last, alone.
    for (size_t ended = begin; failure == Failure::None && ended < sent;) {
      Result result(PQgetResult(connection));
      if (!result) {
        ++ended;
      } else if (PQresultStatus(result.get()) == PGRES_PIPELINE_ABORTED || FailureOf(result.get()) != Failure::None) {
        failure = PQresultStatus(result.get()) == PGRES_PIPELINE_ABORTED ? Failure::Again : FailureOf(result.get());
      } else if (received) {
        received(ended, result.get());
      }
    }
    if (failure == Failure::None) {
      Result synced(PQgetResult(connection));
      if (!synced || PQresultStatus(synced.get()) != PGRES_PIPELINE_SYNC) failure = FailureOf(synced.get());
    } else if (PQstatus(connection) == CONNECTION_OK) {
      // What is left of the pipeline is read and dropped, up to its sync.
      for (int nulls = 0; nulls < 4 * static_cast<int>(kPipelined);) {
        Result rest(PQgetResult(connection));
        if (!rest) {
          ++nulls;
          continue;
        }
        if (PQresultStatus(rest.get()) == PGRES_PIPELINE_SYNC) break;
      }
    }
    PQexitPipelineMode(connection);
    if (failure != Failure::None) return failure;
  }
  return Failure::None;
}

bool PostgresStore::Command(const char* sql) {
  Result result(PQexec(connection_.get(), sql));
  failure_ = FailureOf(result.get());
  return failure_ == Failure::None;
}

Failure PostgresStore::Rows(const char* sql, const Values& values, const std::function<void(const Row&)>& visit) {
  std::vector<const char*> data;
  std::vector<int> lengths, formats;
  values.Pointers(data, lengths, formats);
  PGconn* connection = connection_.get();
  if (!PQsendQueryParams(connection, sql, values.Count(), values.Types(), data.data(), lengths.data(), formats.data(),
                         1)) {
    return FailureOf(nullptr);
  }
  PQsetSingleRowMode(connection);
  Failure failure = Failure::None;
  while (PGresult* received = PQgetResult(connection)) {
    Result result(received);
    if (failure != Failure::None) continue;  // the rest of the results are read and dropped
    failure = FailureOf(result.get());
    if (failure == Failure::None && PQresultStatus(result.get()) == PGRES_SINGLE_TUPLE) visit({result.get(), 0});
  }
  return failure;
}

bool PostgresStore::Attempt(const char* what, bool transaction, const std::function<Failure()>& attempt,
                            std::string& error) {
  const size_t waits = unreachable_ ? 1 : std::size(kWaitsMilliseconds);
  for (size_t round = 0;; ++round) {
    Failure failure = Failure::None;
    if (transaction && !Command("BEGIN")) {
      failure = failure_;
    } else {
      failure = attempt();
      if (transaction) {
        if (failure == Failure::None && !Command("COMMIT")) failure = failure_;
        if (failure != Failure::None && PQstatus(connection_.get()) == CONNECTION_OK) {
          Result rollback(PQexec(connection_.get(), "ROLLBACK"));
        }
      }
    }
    if (failure == Failure::None) {
      unreachable_ = false;
      return true;
    }
    if (failure == Failure::Final || round + 1 >= waits + 1) {
      if (failure != Failure::Final) unreachable_ = true;
      error = Message(what);
      return false;
    }
    if (failure == Failure::Reconnect) {
      std::this_thread::sleep_for(std::chrono::milliseconds(unreachable_ ? 0 : kWaitsMilliseconds[round]));
      PQreset(connection_.get());
      prepared_.clear();
      if (PQstatus(connection_.get()) == CONNECTION_OK)
        PQsetClientEncoding(connection_.get(), "UTF8");
      else
        lastError_ = PQerrorMessage(connection_.get());
    }
  }
}

bool PostgresStore::Open(const std::string& address, std::string& error) {
  address_ = address;
  shown_ = ShownAddress(address);
  // A server that is starting or stopping (a restart) is waited for, as a dropped connection is;
  // one that does not answer, a shorter while (a restart, or a wrong address); one that refuses
  // the user, not at all.
  for (size_t round = 0;; ++round) {
    connection_.reset(PQconnectdb(address.c_str()));
    if (connection_ && PQstatus(connection_.get()) == CONNECTION_OK &&
        PQsetClientEncoding(connection_.get(), "UTF8") == 0) {
      break;
    }
    lastError_ = connection_ ? PQerrorMessage(connection_.get()) : "out of memory";
    const PGPing ping = PQping(address.c_str());
    const size_t waits = ping == PQPING_REJECT ? std::size(kWaitsMilliseconds) : ping == PQPING_NO_RESPONSE ? 7 : 0;
    if (round >= waits) {
      error = Message("cannot connect to it");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitsMilliseconds[round]));
  }
  // Notices (a table that already exists) are not the user's concern.
  PQsetNoticeProcessor(
      connection_.get(), [](void*, const char*) {}, nullptr);
  auto count = [&](const char* sql, int64_t& number) {
    Result result(Run(sql, Values()));
    if (!result || PQntuples(result.get()) != 1) return failure_ == Failure::None ? Failure::Final : failure_;
    number = Row{result.get(), 0}.Number(0);
    return Failure::None;
  };
  int64_t tables = 0, digests = 0;
  if (!Attempt(
          "cannot read it", false, [&] { return count(kHasTable, tables); }, error))
    return false;
  if (tables != 0) {
    if (!Attempt(
            "cannot read it", false, [&] { return count(kHasDigest, digests); }, error))
      return false;
    if (digests == 0) {
      error = "translation memory " + shown_ +
              ": its table orv_memory_entries holds something else; the database was left as it is";
      return false;
    }
  }
  // Every step again after a connection that drops under it (a server restarting).
  if (!Attempt(
          "cannot set it up", false,
          [&] {
            if (Command(kSchema)) return Failure::None;
            if (PQstatus(connection_.get()) == CONNECTION_OK) Result rollback(PQexec(connection_.get(), "ROLLBACK"));
            return failure_;
          },
          error)) {
    return false;
  }
  return Attempt(
      "cannot read it", false, [&] { return count(kLastId, openMark_); }, error);
}

std::optional<StoredEntry> PostgresStore::Find(const StoredKey& key) {
  std::optional<StoredEntry> found;
  std::string error;
  Values values;
  values.Key(key);
  Attempt(
      "cannot read it", false,
      [&] {
        Result result = Run(kFind, values);
        if (!result) return failure_;
        if (PQntuples(result.get()) == 1) {
          const Row row{result.get(), 0};
          StoredEntry entry;
          entry.answer = row.Units(0);
          entry.answerRuns = row.Text(1);
          entry.reviewed = row.Number(2) != 0;
          entry.id = row.Number(3);
          found = std::move(entry);
        }
        return Failure::None;
      },
      error);
  return found;
}

std::optional<std::pair<size_t, StoredEntry>> PostgresStore::FindFirst(const std::vector<StoredKey>& keys) {
  if (keys.size() == 1) {
    std::optional<StoredEntry> found = Find(keys[0]);
    return found ? std::make_optional(std::make_pair(size_t{0}, std::move(*found))) : std::nullopt;
  }
  std::vector<std::pair<const char*, Values>> statements;
  for (const StoredKey& key : keys) {
    Values values;
    values.Key(key);
    statements.emplace_back(kFind, std::move(values));
  }
  std::optional<std::pair<size_t, StoredEntry>> first;
  std::string error;
  Attempt(
      "cannot read it", false,
      [&] {
        first.reset();
        return RunAll(statements, [&](size_t k, const PGresult* result) {
          if (PQntuples(result) != 1 || (first && first->first < k)) return;
          const Row row{result, 0};
          StoredEntry entry;
          entry.answer = row.Units(0);
          entry.answerRuns = row.Text(1);
          entry.reviewed = row.Number(2) != 0;
          entry.id = row.Number(3);
          first = std::make_pair(k, std::move(entry));
        });
      },
      error);
  return first;
}

bool PostgresStore::Write(const std::vector<const StoredEntry*>& entries, WriteRule rule,
                          const std::vector<StoredPage>& pages, std::string& error) {
  // Every writer takes the rows' locks in the same order, so that two batches sharing texts
  // wait for each other instead of deadlocking.
  std::vector<const StoredEntry*> ordered(entries);
  std::sort(ordered.begin(), ordered.end(), [](const StoredEntry* a, const StoredEntry* b) {
    return std::tie(a->key.engine, a->key.formatted, a->key.sourceRuns, a->key.source) <
           std::tie(b->key.engine, b->key.formatted, b->key.sourceRuns, b->key.source);
  });
  const char* upsert = rule == WriteRule::Replace ? kReplace : kUpsert;
  std::vector<std::pair<const char*, Values>> statements;
  statements.reserve(ordered.size() + pages.size());
  for (const StoredEntry* entry : ordered) {
    Values values;
    values.Key(entry->key).Units(entry->answer).Text(entry->answerRuns).Number(entry->reviewed).Text(entry->unknown);
    statements.emplace_back(upsert, std::move(values));
  }
  for (const StoredPage& page : pages) {
    Values forget;
    forget.Text(page.page).Text(page.engine);
    statements.emplace_back(kForgetPage, std::move(forget));
    for (const auto& [key, use] : page.uses) {
      Values values;
      values.Key(key).Text(page.page).Number(use.place).Text(use.element).Text(use.marks);
      statements.emplace_back(kAddUse, std::move(values));
    }
  }
  return Attempt(
      "cannot write to it", true, [&] { return RunAll(statements); }, error);
}

bool PostgresStore::Update(const std::vector<StoredEntry>& entries, int64_t& changed, std::string& error) {
  return Attempt(
      "cannot write to it", true,
      [&] {
        changed = 0;
        for (const StoredEntry& entry : entries) {
          Values values;
          values.Units(entry.answer).Text(entry.answerRuns).Number(entry.reviewed).Number(entry.id);
          Result result = Run(kUpdate, values);
          if (!result) return failure_;
          changed += std::atoll(PQcmdTuples(result.get()));
        }
        return Failure::None;
      },
      error);
}

bool PostgresStore::Clear(std::string& error) {
  return Attempt(
      "cannot clear it", true,
      [&] {
        if (!Command("DELETE FROM orv_memory_entries") || !Command("DELETE FROM orv_memory_uses")) return failure_;
        return Failure::None;
      },
      error);
}

bool PostgresStore::Stats(MemoryStats& stats, std::string& error) {
  return Attempt(
      "cannot read it", false,
      [&] {
        stats = {};
        return Rows(kStats, Values(), [&](const Row& row) {
          stats.perEngine.push_back({row.Text(0), row.Number(1)});
          stats.entries += row.Number(1);
          stats.reviewed += row.Number(2);
        });
      },
      error);
}

bool PostgresStore::ForEach(const std::function<void(const StoredEntry&)>& visit, std::string& error) {
  return Attempt(
      "cannot read it", false,
      [&] {
        bool visited = false;
        const Failure failure = Rows(kEntries, Values(), [&](const Row& row) {
          StoredEntry entry;
          entry.key.engine = row.Text(0);
          entry.key.formatted = row.Number(1) != 0;
          entry.key.source = row.Units(2);
          entry.key.sourceRuns = row.Text(3);
          entry.answer = row.Units(4);
          entry.answerRuns = row.Text(5);
          entry.reviewed = row.Number(6) != 0;
          entry.unknown = row.Text(7);
          entry.id = row.Number(8);
          visited = true;
          visit(entry);
        });
        // Not again once an entry was visited: it would be visited twice.
        return visited && failure != Failure::None ? Failure::Final : failure;
      },
      error);
}

bool PostgresStore::ForEachUse(int64_t entry, const std::function<void(const StoredUse&)>& visit, std::string& error) {
  Values values;
  if (entry != 0) values.Number(entry);
  return Attempt(
      "cannot read it", false,
      [&] {
        bool visited = false;
        const Failure failure = Rows(entry == 0 ? kAllUses : kUsesOf, values, [&](const Row& row) {
          StoredUse use;
          use.entry = row.Number(0);
          use.page = row.Text(1);
          use.place = row.Number(2);
          use.element = row.Text(3);
          use.marks = row.Text(4);
          visited = true;
          visit(use);
        });
        return visited && failure != Failure::None ? Failure::Final : failure;
      },
      error);
}

}  // namespace

std::unique_ptr<MemoryStore> OpenPostgresStore(const std::string& address, std::string& error) {
  auto store = std::make_unique<PostgresStore>();
  if (!store->Open(address, error)) return nullptr;
  return store;
}

}  // namespace engines
