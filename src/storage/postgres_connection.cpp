// The shared PostgreSQL connection: values and results, connecting and reopening, errors, and the
// plain SQL of the installer and the key rebuild.
#include "storage/postgres_connection.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <random>
#include <utility>

#include "control/errors.h"
#include "platform/event_log.h"
#include "platform/settings.h"
#include "storage/record_file.h"
#include "storage/storage_wait.h"
#include "values/strings.h"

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

namespace {

std::atomic<uint64_t> roundTripCount{0};

// A connection that does not answer a lost link's packets is found dead within this time.
constexpr const char* kUserTimeoutMs = "9000";

std::string applicationName() { return ("vandara " + stationName()).substr(0, 63); }

// The defaults come first and the setting last, so that what it says wins: a time-out for servers
// that do not answer, keepalives and a user time-out that find a dead link within 10 seconds, and
// with several hosts the one that takes writes.
struct ConnectOptions {
    std::vector<std::string> keywords, values;

    explicit ConnectOptions(const std::string& setting) {
        add("connect_timeout", "10");
        add("keepalives_idle", "3");
        add("keepalives_interval", "2");
        add("keepalives_count", "3");
        add("tcp_user_timeout", kUserTimeoutMs);
        add("fallback_application_name", applicationName());
        // Kerberos encryption only when the setting asks for it: trying it costs a round trip.
        add("gssencmode", "disable");
        if (namesSeveralHosts(setting)) add("target_session_attrs", "read-write");
        add("dbname", setting);
    }
    void add(const std::string& keyword, const std::string& value) {
        keywords.push_back(keyword);
        values.push_back(value);
    }
    PGconn* connect(bool wait = true) const {
        std::vector<const char*> k, v;
        for (size_t i = 0; i < keywords.size(); ++i) {
            k.push_back(keywords[i].c_str());
            v.push_back(values[i].c_str());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        return wait ? PQconnectdbParams(k.data(), v.data(), 1) : PQconnectStartParams(k.data(), v.data(), 1);
    }

    static bool namesSeveralHosts(const std::string& setting) {
        if (!isConnectionString(setting)) return false;
        PQconninfoOption* options = PQconninfoParse(setting.c_str(), nullptr);
        if (!options) return false;
        bool several = false, given = false;
        for (const PQconninfoOption* option = options; option->keyword; ++option) {
            const std::string keyword = option->keyword;
            if ((keyword == "host" || keyword == "hostaddr") && option->val && std::strchr(option->val, ','))
                several = true;
            if (keyword == "target_session_attrs" && option->val) given = true;
        }
        PQconninfoFree(options);
        return several && !given;
    }
};

// The hosts of the setting turned by `turn` places (host, hostaddr and port lists alike), as
// keywords that come after the setting and so win over it: a host that does not answer at all
// is not the first one tried on every attempt.
std::vector<std::pair<std::string, std::string>> turnedHosts(const std::string& setting, size_t turn) {
    std::vector<std::pair<std::string, std::string>> turned;
    if (turn == 0 || !isConnectionString(setting)) return turned;
    PQconninfoOption* options = PQconninfoParse(setting.c_str(), nullptr);
    if (!options) return turned;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        const std::string keyword = option->keyword;
        if ((keyword != "host" && keyword != "hostaddr" && keyword != "port") || !option->val) continue;
        std::vector<std::string> parts;
        std::string part;
        for (const char* c = option->val;; ++c) {
            if (*c == ',' || *c == 0) {
                parts.push_back(part);
                part.clear();
                if (*c == 0) break;
            } else {
                part += *c;
            }
        }
        if (parts.size() < 2) continue;
        std::rotate(parts.begin(), parts.begin() + static_cast<long>(turn % parts.size()), parts.end());
        std::string list;
        for (const std::string& one : parts) list += (list.empty() ? "" : ",") + one;
        turned.emplace_back(keyword, list);
    }
    PQconninfoFree(options);
    return turned;
}

// The connect time-out the setting gives, 10 seconds unless it says.
std::chrono::seconds connectTimeout(const std::string& setting) {
    std::chrono::seconds timeout(10);
    PQconninfoOption* options = isConnectionString(setting) ? PQconninfoParse(setting.c_str(), nullptr) : nullptr;
    if (!options) return timeout;
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val && std::atoi(option->val) > 0)
            timeout = std::chrono::seconds(std::max(2, std::atoi(option->val)));
    PQconninfoFree(options);
    return timeout;
}

}  // namespace

uint64_t Connection::roundTrips() { return roundTripCount.load(); }
void Connection::countRoundTrip() { ++roundTripCount; }

std::chrono::milliseconds reconnectLimit() {
    const std::optional<int64_t> seconds = parseNumber(trim(platform::setting("VANDARA_RECONNECT_SECONDS")));
    if (!seconds || *seconds < 0) return std::chrono::minutes(2);
    return std::chrono::seconds(std::min<int64_t>(*seconds, 86400));
}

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
    setting_ = setting;
    bool readable = true;
    password_ = passwordOf(setting, readable);
    if (!readable) {
        platform::logEvent("database: the setting VANDARA_DATABASE is not a connection string libpq can read");
        return {err::kDatabaseUnreachable, "VANDARA_DATABASE IS NOT A CONNECTION STRING"};
    }
    nextToken_ = static_cast<int64_t>(std::random_device{}() & 0x3fffffff) << 20;
    conn_ = ConnectOptions(setting).connect();
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const std::string reason = conn_ ? oneLine(PQerrorMessage(conn_)) : "out of memory";
        platform::logEvent("database: cannot connect: " + redacted(reason, password_));
        PQfinish(conn_);
        conn_ = nullptr;
        return {err::kDatabaseUnreachable, "CANNOT REACH THE DATABASE"};
    }
    countRoundTrip();
    return opened(true);
}

// A connection just made: its notices go nowhere, and its session is set up (the first one's
// with the catalog).
Status Connection::opened(bool first) {
    // The server's notices (a table that did not exist, ...) are nothing for the program's output.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    if (PQserverVersion(conn_) < 100000) {
        platform::logEvent("database: the server is older than PostgreSQL 10");
        return {err::kDatabaseUnreachable, "DATABASE SERVER TOO OLD"};
    }
    lost_ = false;
    prepared_.clear();
    prepareCounter_ = 0;
    idleTimeoutSet_ = -1;
    return setUp(first);
}

// The connection is dead: it is closed, and the next exchange opens another.
void Connection::markLost(const std::string& why) {
    if (lost_) return;
    lost_ = true;
    platform::logEvent("database: connection lost: " + redacted(why, password_));
    if (!conn_) return;
    oldBackendPid_ = backendPid_;
    oldBackendStart_ = backendStart_;
    if (ours())
        PQfinish(conn_);
    else
        ::close(PQsocket(conn_));
    conn_ = nullptr;
    unread_ = 0;
}

// One attempt at a connection beside the session (libpq's own steps, awaited on its socket):
// the connection, or null after the connect time-out or a failure (`reason` says which), or
// when the session gave the wait up (`gaveUp`).
PGconn* Connection::attempt(size_t turn, Since since, std::string& reason, bool& gaveUp) {
    ConnectOptions options(setting_);
    for (const auto& [keyword, value] : turnedHosts(setting_, turn)) options.add(keyword, value);
    PGconn* made = options.connect(false);
    if (!made || PQstatus(made) == CONNECTION_BAD) {
        reason = made ? oneLine(PQerrorMessage(made)) : "out of memory";
        PQfinish(made);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + connectTimeout(setting_);
    const StorageWait wait{WaitCause::ServerUnreachable, "", since};
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;;) {
        if (state == PGRES_POLLING_OK) return made;
        if (state == PGRES_POLLING_FAILED || std::chrono::steady_clock::now() >= deadline) {
            reason =
                state == PGRES_POLLING_FAILED ? oneLine(PQerrorMessage(made)) : "no answer within the connect time-out";
            PQfinish(made);
            return nullptr;
        }
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        const int socket = PQsocket(made);
        if (!waitForStorage(wait, socket, events, 100)) {
            gaveUp = true;
            PQfinish(made);
            return nullptr;
        }
        pollfd ready{socket, events, 0};
        if (socket < 0 || poll(&ready, 1, 0) > 0) state = PQconnectPoll(made);
    }
}

// Opens a new connection, trying again after a growing pause, while the session is served and a
// box tells the caller, until the reconnect limit has passed since the trouble began.
Status Connection::reopen(Since since) {
    if (givenUp_) return lostStatus();
    auto pause = std::chrono::milliseconds(100);
    bool told = false;
    const auto giveUp = [this](const char* why) {
        givenUp_ = true;
        platform::logEvent(std::string("database: ") + why);
        return lostStatus();
    };
    for (size_t turn = 0;; ++turn) {
        std::string reason;
        bool gaveUp = false;
        PGconn* made = attempt(turn, since, reason, gaveUp);
        countRoundTrip();
        if (gaveUp) return giveUp("reconnecting given up");
        if (made) {
            conn_ = made;
            if (Status status = opened(false); status.ok()) {
                platform::logEvent("database: connection reopened");
                return {};
            }
            PQfinish(conn_);
            conn_ = nullptr;
        } else if (!told) {
            told = true;
            platform::logEvent("database: cannot reconnect yet: " + redacted(reason, password_));
        }
        lost_ = true;
        if (std::chrono::steady_clock::now() - since >= reconnectLimit())
            return giveUp("the server stayed away past the reconnect limit");
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until) {
            if (!waitForStorage({WaitCause::ServerUnreachable, "", since}, -1, 0, 100))
                return giveUp("reconnecting given up");
        }
        pause = std::min(pause * 2, std::chrono::milliseconds(5000));
    }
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

bool Connection::ours() const { return pid_ == getpid(); }

std::string Connection::quote(std::string_view identifier) const {
    // The same as the server's quote_ident, without a connection.
    std::string text = "\"";
    for (const char c : identifier) {
        if (c == '"') text += '"';
        text += c;
    }
    return text + "\"";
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
    forgetCatalog();
    return {};
}

// --- The installer's and the key rebuild's plain SQL

// What the exchanges left to send goes first; the plain calls block.
bool Connection::legacyReady() {
    if (!ours() || lost_ || givenUp_ || !conn_) return false;
    if (!pending_.empty() || !undo_.empty() || unread_ > 0) flush();
    if (lost_ || !conn_) return false;
    if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
    PQsetnonblocking(conn_, 0);
    countRoundTrip();
    return true;
}

Result Connection::run(const std::string& sql, const Params& params) {
    if (!legacyReady()) return Result();
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        const std::string name = "vandara_" + std::to_string(++prepareCounter_);
        Result prepared(PQprepare(conn_, name.c_str(), sql.c_str(), params.count(), params.types()));
        if (!prepared.ok()) return prepared;
        found = prepared_.emplace(sql, name).first;
    }
    const std::vector<const char*> values = params.values();
    return Result(PQexecPrepared(conn_, found->second.c_str(), params.count(), values.data(), params.lengths(),
                                 params.formats(), 1));
}

Result Connection::execute(const std::string& sql) {
    if (!legacyReady()) return Result();
    return Result(PQexec(conn_, sql.c_str()));
}

Result Connection::executeBinary(const std::string& sql) {
    if (!legacyReady()) return Result();
    return Result(PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1));
}

Status Connection::lostStatus() const { return {err::kDatabaseUnreachable, "DATABASE CONNECTION LOST"}; }

Status Connection::statusOf(const Result& result) {
    if (result.ok()) return {};
    if (!ours()) return Status::of(err::kFileNotOpen);
    if (givenUp_) return lostStatus();
    if (lost_ || !conn_ || PQstatus(conn_) != CONNECTION_OK) {
        markLost(conn_ ? oneLine(PQerrorMessage(conn_)) : "closed");
        return lostStatus();
    }
    if (!result.get()) return Status::of(err::kOutOfMemory);
    return fromFailure(result.sqlState(), result.message());
}

Status Connection::fromFailure(const std::string& state, const std::string& message) {
    const std::string kind = state.substr(0, 2);
    if (kind == "08" || state == "57P01" || state == "57P02" || state == "57P03" || state == "25P03") {
        markLost(oneLine(message));
        return lostStatus();
    }
    if (state == "23505") return Status::of(err::kDuplicateKey);
    if (state == "VH043") return Status::of(err::kRecordHeld);      // a write another station's hold refused
    if (state == "VH035") return Status::of(err::kRecordNotFound);  // a write of a record that is gone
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
    if (sharedOpen_) return true;
    if (!conn_ || lost_) return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

Status Connection::copyIn(const std::string& sql) {
    if (!legacyReady()) return statusOf(Result());
    Result result(PQexec(conn_, sql.c_str()));
    if (result.get() && PQresultStatus(result.get()) == PGRES_COPY_IN) return {};
    Status status = statusOf(result);
    return status.ok() ? Status{err::kIoError, "DATABASE ERROR: NO COPY"} : status;
}

Status Connection::copyData(const std::string& bytes) {
    if (lost_ || !conn_ || !ours()) return statusOf(Result());
    if (PQputCopyData(conn_, bytes.data(), static_cast<int>(bytes.size())) == 1) return {};
    return statusOf(Result());
}

Status Connection::copyEnd() {
    if (lost_ || !conn_ || !ours()) return statusOf(Result());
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
    if (nested_) {
        Status status = connection_.statusOf(connection_.execute("RELEASE SAVEPOINT vandara_step"));
        if (status.ok()) open_ = false;
        return status;
    }
    open_ = false;
    Result result = connection_.execute("COMMIT");
    Status status = connection_.statusOf(result);
    // A transaction that met an error ends in a rollback, which COMMIT reports as done.
    if (status.ok() && std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
        status = {err::kIoError, "DATABASE ERROR: THE TRANSACTION WAS ROLLED BACK"};
    if (!status.ok() && connection_.inTransaction()) connection_.execute("ROLLBACK");
    return status;
}

}  // namespace vandara::rt::pg
