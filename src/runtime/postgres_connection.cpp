// The shared PostgreSQL connection: connecting, prepared statements, results and errors.
#include "runtime/postgres_connection.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/event_log.h"
#include "runtime/errors.h"
#include "runtime/record_file.h"
#include "runtime/strings.h"

namespace vandara::rt::pg {

namespace {

void putBigEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t bigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// One line of a server or library message, for the log.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\t', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// libpq reads a value as a connection string when it is a URI or holds a keyword = value pair;
// otherwise it is a database name.
bool isConnectionString(const std::string& setting) {
    return setting.starts_with("postgresql://") || setting.starts_with("postgres://") ||
           setting.find('=') != std::string::npos;
}

// The password of the setting, if it names one, so that no message can show it.
std::string passwordOf(const std::string& setting, bool& readable) {
    readable = true;
    if (!isConnectionString(setting)) return {};
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(setting.c_str(), &error);
    if (!options) {
        PQfreemem(error);  // its text may quote the setting, password and all
        readable = false;
        return {};
    }
    std::string password;
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (std::strcmp(option->keyword, "password") == 0 && option->val) password = option->val;
    PQconninfoFree(options);
    return password;
}

std::string redacted(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (size_t at; (at = text.find(secret)) != std::string::npos;) text.replace(at, secret.size(), "********");
    return text;
}

// The first schema of a search path, as the server reads it: a quoted name as it stands, an
// unquoted one in lower case, "$user" the user's own.
std::string firstSchema(const std::string& searchPath, const std::string& user) {
    size_t at = searchPath.find_first_not_of(' ');
    if (at == std::string::npos) return {};
    std::string name;
    if (searchPath[at] == '"') {
        for (++at; at < searchPath.size(); ++at) {
            if (searchPath[at] == '"') {
                if (at + 1 < searchPath.size() && searchPath[at + 1] == '"') {
                    name += '"';
                    ++at;
                    continue;
                }
                break;
            }
            name += searchPath[at];
        }
        return name;
    }
    const size_t end = searchPath.find(',', at);
    name = searchPath.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    name = lower(name);
    return name == "$user" ? user : name;
}

}  // namespace

// --- Params

Params& Params::add(Oid type, const void* bytes, size_t size) {
    offsets_.push_back(buffer_.size());
    if (bytes) buffer_.append(static_cast<const char*>(bytes), size);
    lengths_.push_back(bytes ? static_cast<int>(size) : -1);
    formats_.push_back(1);
    types_.push_back(type);
    return *this;
}

Params& Params::bigint(int64_t value) {
    std::string bytes;
    putBigEndian(bytes, static_cast<uint64_t>(value), 8);
    return add(kBigint, bytes.data(), bytes.size());
}

Params& Params::bytes(std::span<const unsigned char> value) {
    static const char empty = 0;
    return add(kBytea, value.empty() ? &empty : static_cast<const void*>(value.data()), value.size());
}

Params& Params::text(std::string_view value) {
    static const char empty = 0;
    return add(kText, value.empty() ? &empty : value.data(), value.size());
}

Params& Params::boolean(bool value) {
    const char byte = value ? 1 : 0;
    return add(kBoolean, &byte, 1);
}

Params& Params::key(const KeyComponent& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) return bigint(*number);
    const auto& text = std::get<std::string>(value);
    return bytes({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

Params& Params::nullOf(Oid type) { return add(type, nullptr, 0); }

std::vector<const char*> Params::values() const {
    std::vector<const char*> values;
    for (size_t i = 0; i < offsets_.size(); ++i)
        values.push_back(lengths_[i] < 0 ? nullptr : buffer_.data() + offsets_[i]);
    return values;
}

// --- Result

Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        PQclear(result_);
        result_ = std::exchange(other.result_, nullptr);
    }
    return *this;
}

bool Result::ok() const {
    if (!result_) return false;
    const ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int64_t Result::affected() const {
    const char* count = result_ ? PQcmdTuples(result_) : "";
    return *count ? std::atoll(count) : 0;
}

int64_t Result::bigint(int row, int column) const {
    const auto* value = reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column));
    if (PQfformat(result_, column) == 0) return std::atoll(reinterpret_cast<const char*>(value));
    return static_cast<int64_t>(bigEndian(value, 8));
}

bool Result::boolean(int row, int column) const {
    const char* value = PQgetvalue(result_, row, column);
    return PQfformat(result_, column) == 0 ? value[0] == 't' : value[0] != 0;
}

std::span<const unsigned char> Result::bytes(int row, int column) const {
    return {reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column)),
            static_cast<size_t>(PQgetlength(result_, row, column))};
}

std::string Result::text(int row, int column) const {
    return {PQgetvalue(result_, row, column), static_cast<size_t>(PQgetlength(result_, row, column))};
}

std::string Result::sqlState() const {
    const char* state = result_ ? PQresultErrorField(result_, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

std::string Result::message() const {
    const char* text = result_ ? PQresultErrorField(result_, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return text ? text : "";
}

// --- CopyRows

CopyRows::CopyRows() {
    static const char signature[] = "PGCOPY\n\377\r\n";
    data_.assign(signature, sizeof signature);  // with its closing zero byte
    putBigEndian(data_, 0, 4);                  // flags
    putBigEndian(data_, 0, 4);                  // no header extension
}

void CopyRows::beginRow(int fields) { putBigEndian(data_, static_cast<uint64_t>(fields), 2); }

void CopyRows::bigint(int64_t value) {
    putBigEndian(data_, 8, 4);
    putBigEndian(data_, static_cast<uint64_t>(value), 8);
}

void CopyRows::bytes(std::span<const unsigned char> value) {
    putBigEndian(data_, value.size(), 4);
    data_.append(reinterpret_cast<const char*>(value.data()), value.size());
}

void CopyRows::key(const KeyComponent* value) {
    if (!value) {
        putBigEndian(data_, 0xffffffff, 4);
    } else if (const auto* number = std::get_if<int64_t>(value)) {
        bigint(*number);
    } else {
        const auto& text = std::get<std::string>(*value);
        bytes({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    }
}

void CopyRows::finish() { putBigEndian(data_, 0xffff, 2); }

// --- Connection

std::shared_ptr<Connection> Connection::shared(const std::string& setting, Status& status) {
    // Never destroyed: files still open at exit reach it from their destructors.
    static auto* connections = new std::unordered_map<std::string, std::weak_ptr<Connection>>();
    status = {};
    if (auto found = (*connections)[setting].lock(); found && found->ours() && !found->lost()) return found;
    std::shared_ptr<Connection> made(new Connection());
    status = made->connect(setting);
    if (!status.ok()) return nullptr;
    (*connections)[setting] = made;
    return made;
}

Status Connection::connect(const std::string& setting) {
    pid_ = getpid();
    bool readable = true;
    const std::string password = passwordOf(setting, readable);
    if (!readable) {
        platform::logEvent("database: the setting VANDARA_DATABASE is not a connection string libpq can read");
        return {err::kDatabaseUnreachable, "VANDARA_DATABASE IS NOT A CONNECTION STRING"};
    }
    // The setting comes last, so that what it says wins over these defaults: a time-out for
    // servers that do not answer, and keepalives that find a connection dead within a minute.
    const std::string application = ("vandara " + stationName()).substr(0, 63);
    const char* keywords[] = {"connect_timeout",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "tcp_user_timeout",
                              "fallback_application_name",
                              "dbname",
                              nullptr};
    const char* values[] = {"10", "30", "10", "3", "60000", application.c_str(), setting.c_str(), nullptr};
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const std::string reason = conn_ ? oneLine(PQerrorMessage(conn_)) : "out of memory";
        platform::logEvent("database: cannot connect: " + redacted(reason, password));
        PQfinish(conn_);
        conn_ = nullptr;
        return {err::kDatabaseUnreachable, "CANNOT REACH THE DATABASE"};
    }
    // The server's notices (a table that did not exist, ...) are nothing for the program's output.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    if (PQserverVersion(conn_) < 100000) {
        platform::logEvent("database: the server is older than PostgreSQL 10");
        return {err::kDatabaseUnreachable, "DATABASE SERVER TOO OLD"};
    }
    Result schema = execute("SELECT current_schema()");
    if (Status status = statusOf(schema); !status.ok()) return status;
    schema_ = schema.rows() == 1 && !schema.isNull(0, 0) ? quote(schema.text(0, 0)) : "";
    return {};
}

Connection::~Connection() {
    if (!conn_) return;
    if (ours()) {
        PQfinish(conn_);
    } else {
        // A forked child: finishing would tell the server to end the parent's session. The
        // child lets go of its copy of the socket and leaves the rest.
        ::close(PQsocket(conn_));
    }
}

bool Connection::ours() const { return conn_ && pid_ == getpid(); }

std::string Connection::quote(std::string_view identifier) const {
    char* quoted = PQescapeIdentifier(conn_, identifier.data(), identifier.size());
    if (!quoted) return "\"\"";
    std::string text(quoted);
    PQfreemem(quoted);
    return text;
}

Status Connection::makeSchema() {
    Result path = execute("SELECT current_setting('search_path'), current_user");
    if (Status status = statusOf(path); !status.ok()) return status;
    const std::string name = firstSchema(path.text(0, 0), path.text(0, 1));
    if (name.empty()) return {err::kFileNotFound, "NO SCHEMA IN THE SEARCH PATH"};
    if (Status status = statusOf(execute("CREATE SCHEMA IF NOT EXISTS " + quote(name))); !status.ok()) return status;
    Result schema = execute("SELECT current_schema()");
    if (Status status = statusOf(schema); !status.ok()) return status;
    schema_ = schema.rows() == 1 && !schema.isNull(0, 0) ? quote(schema.text(0, 0)) : "";
    return {};
}

// A write waits for another session's lock on a record as long as the record files' lock wait;
// it is set between transactions, where a change of it stays.
void Connection::applyLockWait() {
    const int64_t wait = lockWait().count();
    if (wait == lockWaitSet_ || PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
    const std::string sql = "SET lock_timeout = " + std::to_string(wait);
    PGresult* result = PQexec(conn_, sql.c_str());
    if (PQresultStatus(result) == PGRES_COMMAND_OK) lockWaitSet_ = wait;
    PQclear(result);
}

Result Connection::run(const std::string& sql, const Params& params) {
    if (lost_ || !ours()) return Result();
    applyLockWait();
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        const std::string name = "vandara_" + std::to_string(prepared_.size() + 1);
        Result prepared(PQprepare(conn_, name.c_str(), sql.c_str(), params.count(), params.types()));
        if (!prepared.ok()) return prepared;
        found = prepared_.emplace(sql, name).first;
    }
    const std::vector<const char*> values = params.values();
    return Result(PQexecPrepared(conn_, found->second.c_str(), params.count(), values.data(), params.lengths(),
                                 params.formats(), 1));
}

Result Connection::execute(const std::string& sql) {
    if (lost_ || !ours()) return Result();
    applyLockWait();
    return Result(PQexec(conn_, sql.c_str()));
}

std::vector<Result> Connection::pipeline(const std::vector<Call>& calls) {
    std::vector<Result> results(calls.size());
    if (lost_ || !ours()) return results;
    applyLockWait();
    if (PQenterPipelineMode(conn_) != 1) return results;
    std::vector<std::string> preparing(calls.size());  // the names of statements prepared here
    bool sent = true;
    for (size_t i = 0; i < calls.size() && sent; ++i) {
        const Call& call = calls[i];
        if (!call.params) {
            sent = PQsendQueryParams(conn_, call.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) == 1;
            continue;
        }
        auto found = prepared_.find(call.sql);
        std::string name = found != prepared_.end() ? found->second : "";
        if (name.empty()) {
            name = "vandara_" + std::to_string(prepared_.size() + 1) + "_" + std::to_string(i);
            preparing[i] = name;
            sent =
                PQsendPrepare(conn_, name.c_str(), call.sql.c_str(), call.params->count(), call.params->types()) == 1;
        }
        const std::vector<const char*> values = call.params->values();
        sent = sent && PQsendQueryPrepared(conn_, name.c_str(), call.params->count(), values.data(),
                                           call.params->lengths(), call.params->formats(), 1) == 1;
    }
    sent = sent && PQpipelineSync(conn_) == 1;
    // Each command's results end with a null; a prepare is a command of its own.
    auto next = [&]() -> Result {
        Result result(PQgetResult(conn_));
        if (result.get())
            while (PGresult* more = PQgetResult(conn_)) PQclear(more);
        return result;
    };
    for (size_t i = 0; i < calls.size() && sent; ++i) {
        if (!preparing[i].empty()) {
            if (Result prepared = next(); prepared.ok()) prepared_.emplace(calls[i].sql, preparing[i]);
        }
        results[i] = next();
    }
    if (sent) {
        while (PGresult* raw = PQgetResult(conn_)) {  // up to the sync's own result
            const bool synced = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
            PQclear(raw);
            if (synced) break;
        }
    }
    PQexitPipelineMode(conn_);
    return results;
}

Result Connection::executeBinary(const std::string& sql) {
    if (lost_ || !ours()) return Result();
    return Result(PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1));
}

Status Connection::lostStatus() const { return {err::kDatabaseUnreachable, "DATABASE CONNECTION LOST"}; }

Status Connection::statusOf(const Result& result) {
    if (result.ok()) return {};
    if (!ours()) return Status::of(err::kFileNotOpen);
    if (lost_) return lostStatus();
    if (PQstatus(conn_) != CONNECTION_OK) {
        lost_ = true;
        platform::logEvent("database: connection lost: " + oneLine(PQerrorMessage(conn_)));
        return lostStatus();
    }
    if (!result.get()) return Status::of(err::kOutOfMemory);
    return fromFailure(result.sqlState(), result.message());
}

Status Connection::fromFailure(const std::string& state, const std::string& message) {
    const std::string kind = state.substr(0, 2);
    if (kind == "08" || state == "57P01" || state == "57P02" || state == "57P03") {
        lost_ = true;
        platform::logEvent("database: connection lost: " + oneLine(message));
        return lostStatus();
    }
    if (state == "23505") return Status::of(err::kDuplicateKey);
    if (state == "VH043") return Status::of(err::kRecordHeld);  // a write another station's hold refused
    if (state == "42501") return Status::of(err::kAccessDenied);
    if (state == "25006") return Status::of(err::kFileReadOnly);
    if (state == "53100") return Status::of(err::kDiskFull);
    if (state == "53200") return Status::of(err::kOutOfMemory);
    if (state == "40P01" || state == "40001" || state == "55P03") return Status::of(err::kFileLocked);
    if (state == "42P01") return Status::of(err::kFileNotFound);
    if (state == "42P07") return Status::of(err::kFileExists);
    if (kind == "XX") return Status::of(err::kFileDamaged);
    if (kind == "58") return Status::of(err::kIoError);
    return {err::kIoError, upper("DATABASE ERROR " + state + ": " + oneLine(message))};
}

bool Connection::inTransaction() const {
    if (!ours()) return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

Status Connection::commit() {
    Result result = execute("COMMIT");
    Status status = statusOf(result);
    // A transaction that met an error ends in a rollback, which COMMIT reports as done.
    if (status.ok() && std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
        status = {err::kIoError, "DATABASE ERROR: THE TRANSACTION WAS ROLLED BACK"};
    if (!status.ok() && inTransaction()) execute("ROLLBACK");
    return status;
}

Status Connection::beginShared() {
    ++shared_;
    Status status = statusOf(execute("BEGIN"));
    sharedOpen_ = status.ok();
    return status;
}

Status Connection::endShared(uint64_t transaction, bool keep) {
    if (!sharedOpen_ || transaction != shared_) {
        const auto found = outcomes_.find(transaction);
        return found != outcomes_.end() ? found->second : Status{};
    }
    sharedOpen_ = false;
    Status status;
    if (lost_) {
        status = lostStatus();
    } else if (keep) {
        status = commit();
    } else {
        if (inTransaction()) execute("ROLLBACK");
        status = {err::kIoError, "DATABASE ERROR: THE BATCH WAS CANCELLED"};  // what the other files hear
    }
    if (!keep || !status.ok()) rolledBack_.insert(transaction);
    outcomes_[transaction] = status;
    if (outcomes_.size() > 16) outcomes_.erase(outcomes_.begin());
    return keep ? status : Status{};
}

Status Connection::copyIn(const std::string& sql) {
    if (lost_ || !ours()) return statusOf(Result());
    Result result(PQexec(conn_, sql.c_str()));
    if (result.get() && PQresultStatus(result.get()) == PGRES_COPY_IN) return {};
    Status status = statusOf(result);
    return status.ok() ? Status{err::kIoError, "DATABASE ERROR: NO COPY"} : status;
}

Status Connection::copyData(const std::string& bytes) {
    if (lost_ || !ours()) return statusOf(Result());
    if (PQputCopyData(conn_, bytes.data(), static_cast<int>(bytes.size())) == 1) return {};
    return statusOf(Result());
}

Status Connection::copyEnd() {
    if (lost_ || !ours()) return statusOf(Result());
    if (PQputCopyEnd(conn_, nullptr) != 1) return statusOf(Result());
    Status status;
    bool first = true;
    while (PGresult* raw = PQgetResult(conn_)) {
        Result result(raw);
        if (first) status = statusOf(result);
        first = false;
    }
    return first ? statusOf(Result()) : status;
}

// --- Transaction

Transaction::Transaction(Connection& connection)
    : connection_(connection),
      nested_(connection.inTransaction()),
      begun_(connection.statusOf(connection.execute(nested_ ? "SAVEPOINT vandara_step" : "BEGIN"))),
      open_(begun_.ok()) {}

Transaction::~Transaction() {
    if (!open_ || !connection_.ours() || connection_.lost()) return;
    connection_.execute(nested_ ? "ROLLBACK TO SAVEPOINT vandara_step; RELEASE SAVEPOINT vandara_step" : "ROLLBACK");
}

Status Transaction::commit() {
    Status status =
        nested_ ? connection_.statusOf(connection_.execute("RELEASE SAVEPOINT vandara_step")) : connection_.commit();
    if (status.ok() || !nested_) open_ = false;
    return status;
}

Result runAlone(Connection& connection, const std::string& sql, const Params& params, Status& status) {
    if (!connection.inTransaction()) {
        Result result = connection.run(sql, params);
        status = connection.statusOf(result);
        return result;
    }
    static const std::string savepoint = "SAVEPOINT vandara_step", release = "RELEASE SAVEPOINT vandara_step";
    std::vector<Result> results = connection.pipeline({{savepoint}, {sql, &params}, {release}});
    status = connection.statusOf(results[0]);
    if (status.ok()) status = connection.statusOf(results[1]);
    if (status.ok()) status = connection.statusOf(results[2]);
    if (!status.ok() && !connection.lost())
        connection.execute("ROLLBACK TO SAVEPOINT vandara_step; RELEASE SAVEPOINT vandara_step");
    return std::move(results[1]);
}

}  // namespace vandara::rt::pg
