// The PostgreSQL connection that all record files of a process share, so that batches on several
// files are one transaction: statements prepared once by their text, every value bound in binary
// form (never spliced into SQL), results read in binary form, and the server's errors as
// record-file errors. Statements go in exchanges of one round trip each (libpq's pipeline mode),
// waited for beside the session; a lost connection is reopened and what was under way sent again
// or looked up.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/record_file_engine.h"
#include "storage/record_file_keys.h"
#include "storage/storage_wait.h"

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

// One statement of an exchange with the server.
struct Statement {
    std::string sql;
    std::optional<Params> params;  // none: sent as it stands (BEGIN, LOCK TABLE ...)
};

// What one record-file operation sends: statements that stand or fall together, and what became
// of them.
struct Unit {
    enum class Kind : uint8_t {
        Read,        // writes nothing: sent again after a lost connection
        Repeatable,  // a write whose repetition does no harm (a hold taken or given up): the same
        Once,        // a write made exactly once: on its own it is a transaction that also writes
                     // a token, by which the door finds out after a lost connection whether it
                     // went through before it is sent again
        Commit,      // the end of the shared transaction, looked up the same way
    };
    Kind kind = Kind::Read;
    std::vector<Statement> statements;
    std::string file;        // the file it is for ("ITEMS.DAT"): what a wait and a failure name
    bool mayWait = false;    // it may wait for another session's lock, so a failure of it is undone alone
    bool mayFail = false;    // its failure is its own: the transaction around it goes on
    bool unflushed = false;  // on its own, a transaction whose commit does not wait for the disk

    std::vector<Result> results;  // one per statement, once answered
    Status status;                // its outcome
    bool answered = false;
    bool doneUnseen = false;  // a Once write that went through, its answer lost with the connection
};

// What the tables of the schema are like, read at once for all files when the first one opens.
struct Catalog {
    struct Index {
        std::string name;
        bool unique = false, partial = false, valid = false;
        std::string columns;  // comma-separated
    };
    bool loaded = false;
    std::set<std::string> tables;  // of the schema
    std::map<std::string, std::vector<std::string>> columns;
    std::map<std::string, std::vector<Index>> indexes;
    std::map<std::string, bool> writable;                            // INSERT, UPDATE and DELETE allowed
    std::set<std::string> functions;                                 // the signatures found of those asked for
    bool readOnly = false;                                           // a standby, or a read-only session
    bool metaRead = false;                                           // the meta table exists and was read
    std::map<std::string, std::map<std::string, std::string>> meta;  // file, name: value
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
    // The server stayed away past the reconnect limit (or the session gave the wait up): every
    // later operation fails at once.
    bool lost() const { return givenUp_; }

    // The schema the tables live in, quoted: the first of the connection's search path that
    // exists; empty when none does.
    const std::string& schema() const { return schema_; }
    // Makes the first schema of the search path when it is missing (inside a transaction, it goes
    // with it).
    Status makeSchema();
    std::string quote(std::string_view identifier) const;

    // --- The session's way: exchanges that wait beside the session and survive a lost connection.

    // Sends what waits (deferred units) and then the unit, in one round trip, and waits for the
    // answers: beside the session (storage_wait.h) once it takes a moment. A lock another session
    // keeps is waited for in slices, the unit tried again after each. A connection found lost is
    // reopened (record_store.h: the reconnect limit), and what was under way is then sent again
    // (a read, a repeatable write), looked up and sent again only when it did not go through (a
    // Once write), or, inside a transaction, given up: the transaction is lost
    // (kTransactionLost, or kTransactionTimedOut when the server ended it for being idle).
    Status exchange(Unit& unit);
    // Inside the shared transaction: the unit goes with the next exchange, its failure reported
    // there (and by the transaction's end), naming its file.
    void defer(std::shared_ptr<Unit> unit);
    Status flush();
    // The catalog, read with one exchange on first use.
    const Catalog& catalog(Status& status);
    void forgetCatalog() { catalog_ = {}; }

    // The transaction that the batches of the files share: begun by the first batch (its BEGIN
    // goes with the next exchange), ended by the first end or cancel of any of them; the others'
    // ends then give its outcome. Each has a number, so that a file can tell whether what it did
    // in one was kept.
    Status beginShared();
    bool sharedOpen() const { return sharedOpen_; }
    uint64_t sharedTransaction() const { return shared_; }
    // Commits (keep) or rolls back the transaction when it is still open; otherwise its outcome.
    Status endShared(uint64_t transaction, bool keep);
    bool rolledBack(uint64_t transaction) const { return rolledBack_.count(transaction) > 0; }
    // The first failure of the open shared transaction (ok while none).
    const Status& sharedFailure() const { return sharedFailure_; }

    // --- Plain SQL for the installer and the key rebuild: no waits beside a session, and a lost
    // connection stays lost for them.

    // A prepared statement (prepared on its first use), its results in binary form.
    Result run(const std::string& sql, const Params& params = {});
    // Plain SQL, text results; several statements allowed.
    Result execute(const std::string& sql);
    // One statement without values that cannot be prepared (FETCH), its results in binary form.
    Result executeBinary(const std::string& sql);
    // The record-file error of a result; 0 on success.
    Status statusOf(const Result& result);
    Status lostStatus() const;

    // COPY ... FROM STDIN: begin, send, end; nothing else runs in between.
    Status copyIn(const std::string& sql);
    Status copyData(const std::string& bytes);
    Status copyEnd();

    bool inTransaction() const;

    // Round trips to the server so far by all connections of the process (for the benchmarks).
    static uint64_t roundTrips();

private:
    struct Sent;  // a unit as it went to the server
    struct CatalogUnits;
    struct Exchange;                      // one exchange's units and how far they are answered
    enum class Next { Go, Again, Done };  // a step of an exchange: go on, start the round again, end
    using Since = std::chrono::steady_clock::time_point;

    Connection() = default;
    Status connect(const std::string& setting);
    Status opened(bool first);
    Status setUp(bool withCatalog);
    Status reopen(Since since);
    PGconn* attempt(size_t turn, Since since, std::string& reason, bool& gaveUp);
    Status retireOldSession(Since since, std::optional<int64_t>* token);
    Status fromFailure(const std::string& state, const std::string& message);
    void markLost(const std::string& why);
    static void countRoundTrip();
    Status runExchange(const std::vector<Unit*>& units);
    Next readyLink(Exchange& x);
    std::vector<Sent> wireExchange(Exchange& x, bool inShared, size_t& first);
    Next afterLoss(Exchange& x, const std::vector<Sent>& sent, size_t first, bool inShared, bool begins);
    Next afterAnswers(Exchange& x, const std::vector<Sent>& sent, size_t first, bool inShared);
    Next endExchange(Exchange& x, size_t from, const Status& status);
    Status exchangeDirectly(const std::vector<Unit*>& units, Since since);
    bool sendUnits(std::vector<Sent>& sent);
    bool readUnits(std::vector<Sent>& sent, Since since);
    bool nextResult(Result& out, Since since, const Unit* unit);
    bool await(short events, Since since, const Unit* unit);
    Sent wire(Unit& unit, bool inShared);
    void loseTransaction();
    Status failFrom(const std::vector<Unit*>& units, size_t from, const Status& status);
    std::string tokenSql() const;
    bool legacyReady();

    PGconn* conn_ = nullptr;
    std::string setting_;
    std::string password_;
    pid_t pid_ = 0;
    bool lost_ = false;     // this connection is dead; the next exchange opens another
    bool givenUp_ = false;  // no more are opened
    std::string schema_;
    std::unordered_map<std::string, std::string> prepared_;  // SQL: statement name
    int64_t idleTimeoutSet_ = -1;                            // idle_in_transaction_session_timeout, ms
    int backendPid_ = 0;
    std::string backendStart_;
    int oldBackendPid_ = 0;  // the session of a lost connection that may still hold locks
    std::string oldBackendStart_;
    int64_t nextToken_ = 0;
    uint64_t prepareCounter_ = 0;
    int unread_ = 0;                       // exchanges sent whose answers are still to be read (a rollback)
    std::optional<Since> plainWaitSince_;  // the session gave the wait up: it goes on without it
    std::optional<StorageWait> lockWait_;  // the exchange waits for another session's lock
    bool retireNeeded_ = false;            // the lost session may still hold locks
    bool lossTimedOut_ = false;            // the server ended the lost session for idling in a transaction
    uint64_t shared_ = 0;
    bool sharedOpen_ = false;
    bool beginSent_ = false;  // the shared transaction's BEGIN has gone to the server
    std::chrono::steady_clock::time_point lastInTransaction_{};
    Status sharedFailure_;
    std::vector<std::shared_ptr<Unit>> pending_;
    std::vector<Statement> undo_;  // to send first: what a lock wait left to roll back
    std::set<uint64_t> rolledBack_;
    std::map<uint64_t, Status> outcomes_;  // of the last shared transactions
    Catalog catalog_;
};

// How long a lost connection is tried again before the session ends: VANDARA_RECONNECT_SECONDS,
// two minutes unless set.
std::chrono::milliseconds reconnectLimit();

// A transaction of its own, or inside an open one (a batch) a savepoint of it: either all of
// its statements count or none. For the installer and the key rebuild.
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

}  // namespace vandara::rt::pg
