// Exchanges with the server: units sent in libpq's pipeline mode, one round trip for all that
// waits, the answers awaited beside the session; a lock another session keeps waited out in
// slices; a lost connection reopened and what was under way sent again, looked up or given up;
// the shared transaction; the catalog.
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "control/errors.h"
#include "storage/postgres_connection.h"
#include "storage/record_file.h"
#include "storage/storage_wait.h"

namespace vandara::rt::pg {

namespace {

// A statement waiting for another session's lock comes back after this long, and is sent again
// once the session has been served (and the box shown).
constexpr int kLockSliceMs = 500;
// A session that gave the wait up (the caller hung up, the time ran out) waits this much longer
// for an answer before the connection is let go, so that it ends soon.
constexpr auto kLastWait = std::chrono::seconds(2);

bool isLockWait(const std::string& state) { return state == "55P03" || state == "40P01"; }

Statement plain(std::string sql) { return {std::move(sql), std::nullopt}; }

int64_t idleTimeoutMs() { return std::max<int64_t>(holdTime().count(), 2000); }

std::vector<Statement> savepointUndo() {
    return {plain("ROLLBACK TO SAVEPOINT vandara_step"), plain("RELEASE SAVEPOINT vandara_step")};
}

}  // namespace

// A unit as it went: the statements on the wire around its own, and what a failure leaves.
struct Connection::Sent {
    Unit* unit = nullptr;
    std::vector<Statement> wire;
    std::vector<std::string> preparing;  // per statement: the name it is prepared under now
    size_t own = 0;                      // where the unit's own statements begin in `wire`
    bool explicitTransaction = false;    // a failure leaves a transaction block to roll back
    int64_t token = 0;
    bool failed = false;                     // the first failure among its statements:
    std::string failedState, failedMessage;  // its SQLSTATE and text (none: a rollback at COMMIT)
    std::unique_ptr<Unit> internal;          // a unit of the connection's own (settings, undo)
};

// The catalog's statements: each a unit of its own, so that the meta table's absence spoils
// none of the others.
struct Connection::CatalogUnits {
    Unit columns, indexes, rights, functions, meta;
    std::vector<Unit*> all() { return {&columns, &indexes, &rights, &functions, &meta}; }

    CatalogUnits() {
        const std::string inSchema = "(SELECT oid FROM pg_namespace WHERE nspname = current_schema())";
        columns.statements = {
            plain("SELECT c.relname, a.attname FROM pg_class c JOIN pg_attribute a ON a.attrelid = "
                  "c.oid WHERE c.relnamespace = " +
                  inSchema +
                  " AND c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped ORDER BY "
                  "c.relname, a.attnum")};
        indexes.statements = {plain(
            "SELECT t.relname, c.relname, x.indisunique, x.indpred IS NOT NULL, x.indisvalid, (SELECT "
            "string_agg(a.attname::text, ',' ORDER BY k.o) FROM unnest(x.indkey::int2[]) WITH ORDINALITY k(n, o) JOIN "
            "pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.n) FROM pg_index x JOIN pg_class c ON c.oid = "
            "x.indexrelid JOIN pg_class t ON t.oid = x.indrelid WHERE t.relnamespace = " +
            inSchema + " AND NOT x.indisprimary")};
        rights.statements = {
            plain("SELECT c.relname, has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE') AND "
                  "has_table_privilege(c.oid, 'DELETE') FROM pg_class c WHERE c.relnamespace = " +
                  inSchema + " AND c.relkind IN ('r', 'p')"),
            plain("SELECT pg_is_in_recovery() OR current_setting('transaction_read_only') = 'on'")};
        functions.statements = {plain("SELECT p.oid::regprocedure::text FROM pg_proc p WHERE p.pronamespace = " +
                                      inSchema + " AND p.proname LIKE 'vandara%'")};
        // The meta table of the schema, when it has one (the name may stand for another schema's).
        meta.statements = {plain("SELECT file, name, value FROM vandara_meta")};
        meta.mayFail = true;
    }

    // The catalog they read; the status of the first that failed (the meta table may be missing).
    Status read(Catalog& made) {
        for (Unit* unit : {&columns, &indexes, &rights, &functions})
            if (!unit->status.ok()) return unit->status;
        const Result& c = columns.results[0];
        for (int row = 0; row < c.rows(); ++row) {
            made.tables.insert(c.text(row, 0));
            made.columns[c.text(row, 0)].push_back(c.text(row, 1));
        }
        const Result& x = indexes.results[0];
        for (int row = 0; row < x.rows(); ++row)
            made.indexes[x.text(row, 0)].push_back({x.text(row, 1), x.boolean(row, 2), x.boolean(row, 3),
                                                    x.boolean(row, 4), x.isNull(row, 5) ? "" : x.text(row, 5)});
        const Result& r = rights.results[0];
        for (int row = 0; row < r.rows(); ++row) made.writable[r.text(row, 0)] = r.boolean(row, 1);
        made.readOnly = rights.results[1].boolean(0, 0);
        const Result& f = functions.results[0];
        for (int row = 0; row < f.rows(); ++row) made.functions.insert(f.text(row, 0));
        if (meta.status.ok() && made.tables.count("vandara_meta")) {
            made.metaRead = true;
            const Result& m = meta.results[0];
            for (int row = 0; row < m.rows(); ++row) made.meta[m.text(row, 0)][m.text(row, 1)] = m.text(row, 2);
        }
        made.loaded = true;
        return {};
    }
};

std::string Connection::tokenSql() const {
    return "INSERT INTO " + schema_ +
           ".vandara_saves AS s (station, token, saved) VALUES ($1, $2, clock_timestamp()) ON CONFLICT "
           "(station) DO UPDATE SET token = excluded.token, saved = excluded.saved";
}

Connection::Sent Connection::wire(Unit& unit, bool inShared) {
    Sent sent;
    sent.unit = &unit;
    auto own = [&] {
        sent.own = sent.wire.size();
        for (const Statement& statement : unit.statements) sent.wire.push_back(statement);
    };
    if (inShared) {
        const bool savepoint = unit.mayWait || unit.mayFail;
        if (savepoint) sent.wire.push_back(plain("SAVEPOINT vandara_step"));
        own();
        if (savepoint) sent.wire.push_back(plain("RELEASE SAVEPOINT vandara_step"));
        if (unit.kind == Unit::Kind::Commit && !schema_.empty()) {
            // the token goes just before the unit's own COMMIT
            sent.token = ++nextToken_;
            Params params;
            params.text(stationName()).bigint(sent.token);
            sent.wire.insert(sent.wire.end() - 1, Statement{tokenSql(), params});
        }
        return sent;
    }
    switch (unit.kind) {
        case Unit::Kind::Read:
        case Unit::Kind::Commit: own(); break;
        case Unit::Kind::Repeatable:
            if (!unit.unflushed) {
                own();
                break;
            }
            sent.explicitTransaction = true;
            sent.wire.push_back(plain("BEGIN"));
            sent.wire.push_back(plain("SET LOCAL synchronous_commit TO off"));
            own();
            sent.wire.push_back(plain("COMMIT"));
            break;
        case Unit::Kind::Once:
            sent.explicitTransaction = true;
            sent.wire.push_back(plain("BEGIN"));
            own();
            if (!schema_.empty()) {
                sent.token = ++nextToken_;
                Params params;
                params.text(stationName()).bigint(sent.token);
                sent.wire.push_back(Statement{tokenSql(), params});
            }
            sent.wire.push_back(plain("COMMIT"));
            break;
    }
    return sent;
}

bool Connection::sendUnits(std::vector<Sent>& sent) {
    if (!conn_) return false;
    PQsetnonblocking(conn_, 1);
    if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1) return false;
    for (Sent& unit : sent) {
        unit.preparing.assign(unit.wire.size(), "");
        for (size_t i = 0; i < unit.wire.size(); ++i) {
            const Statement& statement = unit.wire[i];
            if (!statement.params) {
                if (PQsendQueryParams(conn_, statement.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) != 1)
                    return false;
                continue;
            }
            const Params& params = *statement.params;
            auto found = prepared_.find(statement.sql);
            std::string name = found != prepared_.end() ? found->second : "";
            if (name.empty()) {
                name = "vandara_" + std::to_string(++prepareCounter_);
                unit.preparing[i] = name;
                if (PQsendPrepare(conn_, name.c_str(), statement.sql.c_str(), params.count(), params.types()) != 1)
                    return false;
            }
            const std::vector<const char*> values = params.values();
            if (PQsendQueryPrepared(conn_, name.c_str(), params.count(), values.data(), params.lengths(),
                                    params.formats(), 1) != 1)
                return false;
        }
        if (PQpipelineSync(conn_) != 1) return false;
    }
    countRoundTrip();
    const Since since = std::chrono::steady_clock::now();
    for (;;) {
        const int flushed = PQflush(conn_);
        if (flushed == 0) return true;
        if (flushed < 0 || !await(POLLOUT | POLLIN, since, sent.empty() ? nullptr : sent.back().unit)) return false;
        if (PQconsumeInput(conn_) == 0) return false;
    }
}

// Waits for the socket: quietly for a moment, then beside the session (which the box tells of
// after a while), and once the session has given the wait up, quietly again for a last while.
bool Connection::await(short events, Since since, const Unit* unit) {
    const int socket = PQsocket(conn_);
    if (socket < 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - since < kQuietWait || plainWaitSince_) {
        if (plainWaitSince_ && now - *plainWaitSince_ > kLastWait) return false;
        pollfd fd{socket, events, 0};
        poll(&fd, 1, 50);
        return true;
    }
    // A statement sent again after it met another session's lock is waiting for that lock.
    const StorageWait wait = lockWait_ ? *lockWait_ : StorageWait{WaitCause::Server, unit ? unit->file : "", since};
    if (!waitForStorage(wait, socket, events, 100)) plainWaitSince_ = now;
    return true;
}

// The next result of the pipeline, and the end of its command; false when the connection is lost.
bool Connection::nextResult(Result& out, Since since, const Unit* unit) {
    const auto ready = [&] {
        while (PQisBusy(conn_)) {
            if (!await(POLLIN, since, unit) || PQconsumeInput(conn_) == 0) return false;
        }
        return true;
    };
    if (!ready()) return false;
    PGresult* raw = PQgetResult(conn_);
    if (raw && PQresultStatus(raw) == PGRES_FATAL_ERROR) {
        const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
        if (state && std::strcmp(state, "25P03") == 0) lossTimedOut_ = true;
    }
    if (!raw || PQstatus(conn_) != CONNECTION_OK) {
        PQclear(raw);
        return false;
    }
    out = Result(raw);
    if (PQresultStatus(raw) == PGRES_PIPELINE_SYNC) return true;
    if (!ready()) return false;
    PQclear(PQgetResult(conn_));  // the null that ends the command
    return PQstatus(conn_) == CONNECTION_OK;
}

bool Connection::readUnits(std::vector<Sent>& sent, Since since) {
    for (; unread_ > 0; --unread_) {
        for (;;) {
            Result result;
            if (!nextResult(result, since, nullptr)) return false;
            if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
        }
    }
    for (Sent& one : sent) {
        Unit& unit = *one.unit;
        unit.results.clear();
        unit.results.resize(unit.statements.size());
        for (size_t i = 0; i < one.wire.size(); ++i) {
            if (!one.preparing[i].empty()) {
                Result prepared;
                if (!nextResult(prepared, since, &unit)) return false;
                if (prepared.ok()) {
                    prepared_.emplace(one.wire[i].sql, one.preparing[i]);
                } else if (!one.failed && PQresultStatus(prepared.get()) != PGRES_PIPELINE_ABORTED) {
                    one.failed = true;
                    one.failedState = prepared.sqlState();
                    one.failedMessage = prepared.message();
                }
            }
            Result result;
            if (!nextResult(result, since, &unit)) return false;
            const ExecStatusType status = PQresultStatus(result.get());
            // A transaction block that met an error ends in a rollback, which COMMIT calls done.
            const bool rolledBack = status == PGRES_COMMAND_OK && one.wire[i].sql == "COMMIT" &&
                                    std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0;
            if (!one.failed && ((!result.ok() && status != PGRES_PIPELINE_ABORTED) || rolledBack)) {
                one.failed = true;
                if (!rolledBack) {
                    one.failedState = result.sqlState();
                    one.failedMessage = result.message();
                }
            }
            if (i >= one.own && i < one.own + unit.statements.size()) unit.results[i - one.own] = std::move(result);
        }
        Result sync;
        if (!nextResult(sync, since, &unit)) return false;
        unit.answered = true;
        if (one.failed) {
            unit.status = one.failedState.empty()
                              ? Status{err::kIoError, "DATABASE ERROR: THE TRANSACTION WAS ROLLED BACK"}
                              : fromFailure(one.failedState, one.failedMessage);
            if (lost_) return false;
        }
    }
    return true;
}

// Sends the units on the connection as it is and reads their answers: false when it was lost.
Status Connection::exchangeDirectly(const std::vector<Unit*>& units, Since since) {
    std::vector<Sent> sent;
    for (Unit* unit : units) {
        unit->answered = false;
        unit->status = {};
        sent.push_back(wire(*unit, false));
    }
    if (!sendUnits(sent) || !readUnits(sent, since)) {
        markLost(conn_ ? PQerrorMessage(conn_) : "closed");
        return lostStatus();
    }
    for (Unit* unit : units)
        if (!unit->status.ok()) return unit->status;
    return {};
}

Status Connection::failFrom(const std::vector<Unit*>& units, size_t from, const Status& status) {
    for (size_t i = from; i < units.size(); ++i) {
        units[i]->answered = true;
        units[i]->status = status;
    }
    return status;
}

void Connection::loseTransaction() {
    sharedFailure_ = Status::of(lossTimedOut_ ? err::kTransactionTimedOut : err::kTransactionLost);
    pending_.clear();
    undo_.clear();
    beginSent_ = false;
    retireNeeded_ = true;
}

Status Connection::exchange(Unit& unit) {
    catalog_.loaded = false;  // what the files open with is read afresh after anything else
    const Status status = runExchange({&unit});
    return status.ok() ? unit.status : status;
}

Status Connection::flush() {
    catalog_.loaded = false;
    return runExchange({});
}

void Connection::defer(std::shared_ptr<Unit> unit) {
    unit->answered = false;
    unit->status = {};
    pending_.push_back(std::move(unit));
}

// One exchange's units and how far they are answered.
struct Connection::Exchange {
    std::vector<Unit*> units;
    size_t from = 0;  // the first unit not answered yet
    Since since;
    Status result;  // what the exchange ends with, when a step ends it
};

Status Connection::runExchange(const std::vector<Unit*>& mine) {
    const std::vector<std::shared_ptr<Unit>> deferred = std::exchange(pending_, {});
    Exchange x;
    x.units.reserve(deferred.size() + mine.size());
    for (const std::shared_ptr<Unit>& unit : deferred) x.units.push_back(unit.get());
    x.units.insert(x.units.end(), mine.begin(), mine.end());
    for (Unit* unit : x.units) {
        unit->answered = unit->doneUnseen = false;
        unit->status = {};
    }
    x.since = std::chrono::steady_clock::now();
    plainWaitSince_.reset();
    lockWait_.reset();
    struct Over {
        std::optional<StorageWait>& wait;
        ~Over() { wait.reset(); }
    } over{lockWait_};
    for (;;) {
        if (const Next next = readyLink(x); next != Next::Go) {
            if (next == Next::Done) return x.result;
            continue;
        }
        if (x.from >= x.units.size() && undo_.empty() && unread_ == 0) return {};

        const bool inShared = sharedOpen_;
        size_t first = 0;
        std::vector<Sent> sent = wireExchange(x, inShared, first);
        const bool begins = inShared && !beginSent_;
        // The server ends a transaction left idle past its time, and the lost session may not have
        // said why: this one idled so long before it was sent.
        const auto sentAt = std::chrono::steady_clock::now();
        if (begins) lastInTransaction_ = sentAt;
        const bool idledOut = inShared && !begins && idleTimeoutSet_ > 0 &&
                              sentAt - lastInTransaction_ >= std::chrono::milliseconds(idleTimeoutSet_);
        if (!sendUnits(sent) || !readUnits(sent, x.since)) {
            if (idledOut) lossTimedOut_ = true;
            markLost(conn_ ? PQerrorMessage(conn_) : "closed");
            if (plainWaitSince_) givenUp_ = true;  // the session ended and the server did not answer
            if (afterLoss(x, sent, first, inShared, begins) == Next::Done) return x.result;
            continue;
        }
        if (begins) beginSent_ = true;
        if (inShared) lastInTransaction_ = std::chrono::steady_clock::now();
        if (afterAnswers(x, sent, first, inShared) == Next::Done) return x.result;
    }
}

Connection::Next Connection::endExchange(Exchange& x, size_t from, const Status& status) {
    x.result = failFrom(x.units, from, status);
    return Next::Done;
}

// A connection to send on, opened again when lost.
Connection::Next Connection::readyLink(Exchange& x) {
    if (!ours()) return endExchange(x, x.from, Status::of(err::kFileNotOpen));
    if (sharedOpen_ && !sharedFailure_.ok()) return endExchange(x, x.from, sharedFailure_);
    if (givenUp_) return endExchange(x, x.from, lostStatus());
    if (!lost_ && conn_) return Next::Go;
    // A transaction does not outlive its connection.
    if (sharedOpen_ && beginSent_) {
        loseTransaction();
        return Next::Again;
    }
    if (Status status = reopen(x.since); !status.ok()) return endExchange(x, x.from, status);
    if (retireNeeded_) {
        if (Status status = retireOldSession(x.since, nullptr); !status.ok())
            return lost_ ? Next::Again : endExchange(x, x.from, status);
    }
    return Next::Go;
}

// What goes to the server: first what a lock wait left to undo, and a changed hold time, outside
// transactions; then the units not answered yet, the first of them at `first`.
std::vector<Connection::Sent> Connection::wireExchange(Exchange& x, bool inShared, size_t& first) {
    std::vector<Sent> sent;
    auto internal = [&](std::vector<Statement> statements) {
        Sent one;
        one.internal = std::make_unique<Unit>();
        one.internal->statements = std::move(statements);
        one.unit = one.internal.get();
        one.own = 0;
        one.wire = one.unit->statements;
        sent.push_back(std::move(one));
    };
    if (!undo_.empty()) internal(std::exchange(undo_, {}));
    if (!inTransaction() && idleTimeoutMs() != idleTimeoutSet_) {
        internal({plain("SET idle_in_transaction_session_timeout = " + std::to_string(idleTimeoutMs()))});
        idleTimeoutSet_ = idleTimeoutMs();
    }
    first = sent.size();
    for (size_t i = x.from; i < x.units.size(); ++i) {
        x.units[i]->answered = false;
        x.units[i]->status = {};
        sent.push_back(wire(*x.units[i], inShared));
    }
    return sent;
}

// The connection was lost with the units sent: the unit (a write on its own, or the shared
// transaction's end) whose outcome is unknown, if any, is looked up, and what did not go through
// goes again.
Connection::Next Connection::afterLoss(Exchange& x, const std::vector<Sent>& sent, size_t first, bool inShared,
                                       bool begins) {
    std::vector<Unit*>& units = x.units;
    size_t k = x.from;
    while (k < units.size() && units[k]->answered) ++k;
    const Unit::Kind kind = k < units.size() ? units[k]->kind : Unit::Kind::Read;
    const bool ending = inShared && units.back()->kind == Unit::Kind::Commit;
    bool done = false;
    if (((!inShared && kind == Unit::Kind::Once) || ending) && !givenUp_) {
        const int64_t token = ending ? sent.back().token : sent[first + (k - x.from)].token;
        const bool timedOut = lossTimedOut_;
        if (Status status = reopen(x.since); !status.ok()) {
            if (inShared) loseTransaction();
            return endExchange(x, k, status);
        }
        lossTimedOut_ = timedOut;
        std::optional<int64_t> stored;
        const Status looked = retireOldSession(x.since, &stored);
        if (!looked.ok() && !lost_) return endExchange(x, k, looked);
        done = looked.ok() && token != 0 && stored == token;
    }
    if (inShared && (beginSent_ || begins)) {
        if (ending && done) {
            for (size_t i = k; i < units.size(); ++i) {
                units[i]->answered = units[i]->doneUnseen = true;
                units[i]->status = {};
            }
            beginSent_ = false;
            x.result = {};
            return Next::Done;
        }
        loseTransaction();
        return Next::Again;
    }
    if (done) {
        units[k]->answered = units[k]->doneUnseen = true;
        units[k]->status = {};
        ++k;
    }
    x.from = k;
    return Next::Again;
}

// Every unit answered: the first that failed decides, waiting out a lock, going on past a unit
// allowed to fail, or failing the rest.
Connection::Next Connection::afterAnswers(Exchange& x, const std::vector<Sent>& sent, size_t first, bool inShared) {
    std::vector<Unit*>& units = x.units;
    size_t k = x.from;
    while (k < units.size() && units[k]->status.ok()) ++k;
    x.result = {};
    if (k == units.size()) return Next::Done;
    const Sent& failed = sent[first + (k - x.from)];
    if (failed.failed && isLockWait(failed.failedState) && units[k]->mayWait) {
        undo_ = inShared                     ? savepointUndo()
                : failed.explicitTransaction ? std::vector<Statement>{plain("ROLLBACK")}
                                             : std::vector<Statement>{};
        if (!lockWait_) lockWait_ = StorageWait{WaitCause::FileInUse, units[k]->file, std::chrono::steady_clock::now()};
        if (waitForStorage(*lockWait_, -1, 0, 20)) {
            x.from = k;
            return Next::Again;
        }
        Status locked = Status::of(err::kFileLocked);
        locked.file = units[k]->file;
        if (inShared) sharedFailure_ = locked;
        return endExchange(x, k, locked);
    }
    if (!inShared && failed.explicitTransaction) undo_ = {plain("ROLLBACK")};
    // A unit allowed to fail leaves the rest as it found them; in a transaction the rest
    // were refused after it, and go again.
    if (units[k]->mayFail) {
        if (inShared) undo_ = savepointUndo();  // with the next exchange
        if (inShared && k + 1 < units.size()) {
            x.from = k + 1;
            return Next::Again;
        }
        for (size_t i = k + 1; i < units.size(); ++i)
            if (!units[i]->status.ok() && !units[i]->mayFail) {
                x.result = units[i]->status;
                return Next::Done;
            }
        return Next::Done;
    }
    Status failure = units[k]->status;
    failure.file = units[k]->file;
    if (inShared) sharedFailure_ = failure;
    for (size_t i = k + 1; i < units.size(); ++i) units[i]->status = failure;
    x.result = failure;
    return Next::Done;
}

// Makes sure the session of a lost connection is gone (it may hold locks, or be about to commit)
// and, asked for, reads the token of this station's last write.
Status Connection::retireOldSession(Since since, std::optional<int64_t>* token) {
    for (;;) {
        Unit end, look;
        const bool old = oldBackendPid_ != 0;
        if (old) {
            Params who;
            who.bigint(oldBackendPid_).text(oldBackendStart_);
            end.statements.push_back(
                {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = $1::bigint::int AND "
                 "backend_start::text = $2 AND pid <> pg_backend_pid()",
                 who});
            look.statements.push_back(
                {"SELECT EXISTS (SELECT 1 FROM pg_stat_activity WHERE pid = $1::bigint::int AND "
                 "backend_start::text = $2 AND pid <> pg_backend_pid())",
                 who});
        }
        if (token && !schema_.empty()) {
            Params station;
            station.text(stationName());
            look.statements.push_back({"SELECT token FROM " + schema_ + ".vandara_saves WHERE station = $1", station});
        }
        if (look.statements.empty()) break;
        Status status = exchangeDirectly(old ? std::vector<Unit*>{&end, &look} : std::vector<Unit*>{&look}, since);
        if (lost_) return status;
        const bool gone = !old || (look.status.ok() && !look.results[0].boolean(0, 0));
        if (gone) {
            if (token && look.status.ok()) {
                const Result& row = look.results[old ? 1 : 0];
                *token = row.rows() == 1 ? std::optional<int64_t>(row.bigint(0, 0)) : std::nullopt;
            }
            break;
        }
        if (!waitForStorage({WaitCause::Server, "", since}, -1, 0, 100)) return lostStatus();
    }
    oldBackendPid_ = 0;
    retireNeeded_ = false;
    return {};
}

// A new connection's session: where its tables are, who it is, how long it waits for a lock at a
// time and how long the server lets a transaction idle.
Status Connection::setUp(bool withCatalog) {
    Unit session, cleanup;
    session.statements = {
        plain("SELECT current_schema(), pg_backend_pid()::bigint, (SELECT backend_start::text FROM pg_stat_activity "
              "WHERE pid = pg_backend_pid())"),
        plain("SET lock_timeout = " + std::to_string(kLockSliceMs)),
        plain("SET idle_in_transaction_session_timeout = " + std::to_string(idleTimeoutMs())),
    };
    // The tokens of writes long done; a role that may not is left alone.
    cleanup.statements = {plain("DELETE FROM vandara_saves WHERE saved < now() - interval '1 day'")};
    const Since since = std::chrono::steady_clock::now();
    // The first connection reads the catalog with it, for the files that are about to open.
    CatalogUnits catalog;
    std::vector<Unit*> units{&session, &cleanup};
    if (withCatalog)
        for (Unit* unit : catalog.all()) units.push_back(unit);
    Status status = exchangeDirectly(units, since);
    if (lost_) return status;
    if (!session.status.ok()) return session.status;
    Catalog made;
    if (withCatalog && catalog.read(made).ok()) catalog_ = std::move(made);
    const Result& row = session.results[0];
    schema_ = row.rows() == 1 && !row.isNull(0, 0) ? quote(row.text(0, 0)) : "";
    backendPid_ = static_cast<int>(row.bigint(0, 1));
    backendStart_ = row.isNull(0, 2) ? "" : row.text(0, 2);
    idleTimeoutSet_ = idleTimeoutMs();
    lossTimedOut_ = false;
    return {};
}

// --- The shared transaction

Status Connection::beginShared() {
    ++shared_;
    sharedOpen_ = true;
    beginSent_ = false;
    sharedFailure_ = {};
    auto begin = std::make_shared<Unit>();
    begin->statements = {plain("BEGIN")};
    pending_.push_back(std::move(begin));
    return {};
}

Status Connection::endShared(uint64_t transaction, bool keep) {
    if (!sharedOpen_ || transaction != shared_) {
        const auto found = outcomes_.find(transaction);
        return found != outcomes_.end() ? found->second : Status{};
    }
    Status status = sharedFailure_;
    if (status.ok() && keep) {
        Unit commit;
        commit.kind = Unit::Kind::Commit;
        commit.statements = {plain("COMMIT")};
        status = exchange(commit);
    }
    if (!keep || !status.ok()) {
        if (!keep && status.ok()) status = {err::kIoError, "DATABASE ERROR: THE BATCH WAS CANCELLED"};
        pending_.clear();
        undo_.clear();
        // The rollback goes at once, so that the locks go with it; its answer is read later.
        if (beginSent_ && conn_ && !lost_) {
            PQsetnonblocking(conn_, 1);
            if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn_) == 1) {
                if (PQsendQueryParams(conn_, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 1) == 1 &&
                    PQpipelineSync(conn_) == 1) {
                    ++unread_;
                    PQflush(conn_);
                }
            }
        }
        rolledBack_.insert(transaction);
    }
    sharedOpen_ = false;
    beginSent_ = false;
    sharedFailure_ = {};
    outcomes_[transaction] = status;
    if (outcomes_.size() > 16) outcomes_.erase(outcomes_.begin());
    return keep ? status : Status{};
}

// --- The catalog

const Catalog& Connection::catalog(Status& status) {
    status = {};
    if (catalog_.loaded) return catalog_;
    CatalogUnits units;
    const Status sent = runExchange(units.all());
    Catalog made;
    status = units.read(made);
    if (status.ok() && !sent.ok() && units.meta.status.ok()) status = sent;
    if (status.ok()) catalog_ = std::move(made);
    return catalog_;
}

}  // namespace vandara::rt::pg
