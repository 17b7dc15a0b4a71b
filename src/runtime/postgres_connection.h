// The PostgreSQL connection that all record files of a process share, so that batches on several
// files are one transaction: statements prepared once by their text, every value bound in binary
// form (never spliced into SQL), results read in binary form, and the server's errors as
// record-file errors.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/record_file_engine.h"
#include "runtime/record_file_keys.h"

namespace vandara::rt::pg {

// The values of one statement, in order ($1, $2, ...).
class Params {
public:
    Params& bigint(int64_t value);
    Params& bytes(std::span<const unsigned char> value);
    Params& text(std::string_view value);
    Params& boolean(bool value);
    Params& key(const KeyComponent& value);  // bigint or bytea
    Params& nullOf(Oid type);

    int count() const { return static_cast<int>(types_.size()); }
    const Oid* types() const { return types_.data(); }
    // Pointers into the values: valid until the next change.
    std::vector<const char*> values() const;
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

private:
    Params& add(Oid type, const void* bytes, size_t size);

    std::string buffer_;
    std::vector<size_t> offsets_;
    std::vector<int> lengths_;  // -1: null
    std::vector<int> formats_;
    std::vector<Oid> types_;
};

inline constexpr Oid kBigint = 20, kBytea = 17, kText = 25, kBoolean = 16;

class Result {
public:
    Result() = default;
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result& operator=(Result&& other) noexcept;

    bool ok() const;
    int rows() const { return result_ ? PQntuples(result_) : 0; }
    int64_t affected() const;  // rows a write changed
    bool isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    // Columns of a binary result.
    int64_t bigint(int row, int column) const;
    bool boolean(int row, int column) const;
    std::span<const unsigned char> bytes(int row, int column) const;
    // A column as text (text in a binary result is its bytes too).
    std::string text(int row, int column) const;
    std::string sqlState() const;
    std::string message() const;  // the server's primary message
    PGresult* get() const { return result_; }

private:
    PGresult* result_ = nullptr;
};

// The binary form of COPY ... FROM STDIN: a header, rows of fields, a trailer.
class CopyRows {
public:
    CopyRows();
    void beginRow(int fields);
    void bigint(int64_t value);
    void bytes(std::span<const unsigned char> value);
    void key(const KeyComponent* value);  // null where a key does not list the record
    void finish();                        // the trailer, at the very end
    std::string& data() { return data_; }

private:
    std::string data_;
};

class Connection {
public:
    // The process's connection for the setting (a libpq connection string or URI), connected
    // when no record file holds one yet.
    static std::shared_ptr<Connection> shared(const std::string& setting, Status& status);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False in a forked child: the parent's connection is never used there, nor closed.
    bool ours() const;
    bool lost() const { return lost_; }

    // The schema the tables live in, quoted: the first of the connection's search path that
    // exists; empty when none does.
    const std::string& schema() const { return schema_; }
    // Makes the first schema of the search path when it is missing (inside a transaction, it goes
    // with it).
    Status makeSchema();
    std::string quote(std::string_view identifier) const;

    // A prepared statement (prepared on its first use), its results in binary form.
    Result run(const std::string& sql, const Params& params = {});
    // Plain SQL, text results; several statements allowed.
    Result execute(const std::string& sql);
    // One statement without values that cannot be prepared (FETCH), its results in binary form.
    Result executeBinary(const std::string& sql);

    // Statements sent together and run one after another, in one round trip to the server: the
    // results in order. Once one fails the rest are not run, and their results say so. A
    // statement without values is sent as it stands (BEGIN, SAVEPOINT ...).
    struct Call {
        const std::string& sql;
        const Params* params = nullptr;
    };
    std::vector<Result> pipeline(const std::vector<Call>& calls);
    // The record-file error of a result; 0 on success. A lost connection stays lost.
    Status statusOf(const Result& result);
    Status lostStatus() const;

    // COPY ... FROM STDIN: begin, send, end; nothing else runs in between.
    Status copyIn(const std::string& sql);
    Status copyData(const std::string& bytes);
    Status copyEnd();

    bool inTransaction() const;
    // Commits the open transaction; when that fails nothing of it is kept.
    Status commit();

    // The transaction that the batches of the files share: begun by the first batch, ended by the
    // first end or cancel of any of them; the others' ends then give its outcome. Each has a
    // number, so that a file can tell whether what it did in one was kept.
    Status beginShared();
    bool sharedOpen() const { return sharedOpen_ && inTransaction(); }
    uint64_t sharedTransaction() const { return shared_; }
    // Commits (keep) or rolls back the transaction when it is still open; otherwise its outcome.
    Status endShared(uint64_t transaction, bool keep);
    bool rolledBack(uint64_t transaction) const { return rolledBack_.count(transaction) > 0; }

private:
    Connection() = default;
    Status connect(const std::string& setting);
    Status fromFailure(const std::string& state, const std::string& message);
    void applyLockWait();

    PGconn* conn_ = nullptr;
    pid_t pid_ = 0;
    bool lost_ = false;
    std::string schema_;
    std::unordered_map<std::string, std::string> prepared_;  // SQL: statement name
    int64_t lockWaitSet_ = -1;                               // the lock_timeout the session has, in milliseconds
    uint64_t shared_ = 0;
    bool sharedOpen_ = false;
    std::set<uint64_t> rolledBack_;
    std::map<uint64_t, Status> outcomes_;  // of the last shared transactions
};

// A transaction of its own, or inside an open one (a batch) a savepoint of it: either all of
// its statements count or none.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();  // rolls back unless committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    const Status& begun() const { return begun_; }
    Status commit();

private:
    Connection& connection_;
    bool nested_;
    Status begun_;
    bool open_;
};

// Runs one statement as a transaction: on its own it is one already; inside a batch it goes in
// a savepoint, so that a refused write leaves the batch's other writes.
Result runAlone(Connection& connection, const std::string& sql, const Params& params, Status& status);

}  // namespace vandara::rt::pg
