// libpq, loaded the first time a libpq function is called. Linked in the ordinary way, libpq and
// the libraries it needs (TLS, Kerberos, LDAP: some twenty) were mapped into every node at start
// and made up some 5 MB of each node's resident memory, 1 MB of it its own, on boards whose files
// are SQLite files and never use them. The functions the program calls are defined here with
// libpq's own declarations and forward to the library's; when it cannot be loaded, a connection
// fails with the loader's reason as its error message.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The library's name as the linker records it: the interface has kept it since PostgreSQL 8.
constexpr const char* kLibrary = "libpq.so.5";

// Outcome of the one load: either `handle` is set and `failure` is empty, or `handle` is null and
// `failure` holds the message to report.
struct Library {
    void* handle = nullptr;
    std::string failure;
};

// The function-local static runs the load once, on the first call, even if threads race for it. A
// failure is kept as well, so a later call does not try again. The handle is never closed, which
// keeps the function pointers taken from it valid.
const Library& library() {
    static const Library loaded = [] {
        Library library;
        // RTLD_NOW resolves the library's function references here, so a missing one shows up as a
        // failed load and not in the middle of a later call. RTLD_LOCAL keeps its symbols from
        // being used to resolve libraries loaded afterwards.
        library.handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library.handle) {
            // dlerror clears its message as it returns it, so it is called once and kept; should
            // it give null, the library's name stands in. The text ends in a newline, as libpq's
            // own messages do.
            const char* why = dlerror();
            library.failure =
                std::string("the PostgreSQL client library could not be loaded: ") + (why ? why : kLibrary) + "\n";
        }
        return library;
    }();
    return loaded;
}

// Null means that the library did not load or that it lacks this function, as a libpq older than
// the pipeline calls would; both take the caller's fallback. The lookup goes through the handle
// because this file defines the same names itself.
template <typename Function>
Function real(const char* name) {
    const Library& loaded = library();
    return loaded.handle ? reinterpret_cast<Function>(dlsym(loaded.handle, name)) : nullptr;
}

// Takes the result type out of a function pointer type, so that the macro below need not be told
// it. The general template has no body: anything but a plain function pointer fails to compile.
template <typename Function>
struct Signature;
template <typename Result, typename... Arguments>
struct Signature<Result (*)(Arguments...)> {
    using Type = Result;
};

}  // namespace

// A function whose result without the library is its value-initialised one (null, 0); those that
// can be called without a connection having been made come after, one by one.
#define VANDARA_LIBPQ(name, parameters, arguments)                   \
    Signature<decltype(&::name)>::Type name parameters {             \
        static const auto function = real<decltype(&::name)>(#name); \
        if (!function) return Signature<decltype(&::name)>::Type();  \
        return function arguments;                                   \
    }

// Each definition takes its C linkage from the declaration in libpq-fe.h, and a mismatched
// parameter list does not compile. The static pointer makes the lookup happen once per function.
// Without the library the zero results still fit together: PQconnectdb gives a null connection,
// PQconnectPoll gives 0, which is PGRES_POLLING_FAILED, and PQgetResult gives null, which ends a
// loop that drains results. For void functions such as PQclear the fallback simply returns.
VANDARA_LIBPQ(PQconnectdb, (const char* conninfo), (conninfo))
VANDARA_LIBPQ(PQconnectdbParams, (const char* const* keywords, const char* const* values, int expandDbname),
              (keywords, values, expandDbname))
VANDARA_LIBPQ(PQconnectStartParams, (const char* const* keywords, const char* const* values, int expandDbname),
              (keywords, values, expandDbname))
VANDARA_LIBPQ(PQconnectPoll, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQsetnonblocking, (PGconn * conn, int arg), (conn, arg))
VANDARA_LIBPQ(PQflush, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQconsumeInput, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQisBusy, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQpipelineStatus, (const PGconn* conn), (conn))
VANDARA_LIBPQ(PQexec, (PGconn * conn, const char* query), (conn, query))
VANDARA_LIBPQ(PQexecParams,
              (PGconn * conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues,
               const int* paramLengths, const int* paramFormats, int resultFormat),
              (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
VANDARA_LIBPQ(PQprepare, (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),
              (conn, stmtName, query, nParams, paramTypes))
VANDARA_LIBPQ(PQexecPrepared,
              (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues,
               const int* paramLengths, const int* paramFormats, int resultFormat),
              (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
VANDARA_LIBPQ(PQsendQueryParams,
              (PGconn * conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues,
               const int* paramLengths, const int* paramFormats, int resultFormat),
              (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
VANDARA_LIBPQ(PQsendPrepare,
              (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),
              (conn, stmtName, query, nParams, paramTypes))
VANDARA_LIBPQ(PQsendQueryPrepared,
              (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues,
               const int* paramLengths, const int* paramFormats, int resultFormat),
              (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
VANDARA_LIBPQ(PQgetResult, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQenterPipelineMode, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQexitPipelineMode, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQpipelineSync, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQputCopyData, (PGconn * conn, const char* buffer, int nbytes), (conn, buffer, nbytes))
VANDARA_LIBPQ(PQputCopyEnd, (PGconn * conn, const char* errormsg), (conn, errormsg))
VANDARA_LIBPQ(PQsetNoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg))
VANDARA_LIBPQ(PQserverVersion, (const PGconn* conn), (conn))
VANDARA_LIBPQ(PQescapeIdentifier, (PGconn * conn, const char* str, size_t len), (conn, str, len))
VANDARA_LIBPQ(PQntuples, (const PGresult* res), (res))
VANDARA_LIBPQ(PQnfields, (const PGresult* res), (res))
VANDARA_LIBPQ(PQfformat, (const PGresult* res, int fieldNum), (res, fieldNum))
VANDARA_LIBPQ(PQgetvalue, (const PGresult* res, int tupNum, int fieldNum), (res, tupNum, fieldNum))
VANDARA_LIBPQ(PQgetlength, (const PGresult* res, int tupNum, int fieldNum), (res, tupNum, fieldNum))
VANDARA_LIBPQ(PQgetisnull, (const PGresult* res, int tupNum, int fieldNum), (res, tupNum, fieldNum))
VANDARA_LIBPQ(PQcmdStatus, (PGresult * res), (res))
VANDARA_LIBPQ(PQcmdTuples, (PGresult * res), (res))
VANDARA_LIBPQ(PQresultErrorMessage, (const PGresult* res), (res))
VANDARA_LIBPQ(PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
VANDARA_LIBPQ(PQclear, (PGresult * res), (res))
VANDARA_LIBPQ(PQfinish, (PGconn * conn), (conn))
VANDARA_LIBPQ(PQconninfoFree, (PQconninfoOption * connOptions), (connOptions))

#undef VANDARA_LIBPQ

ConnStatusType PQstatus(const PGconn* conn) {
    // Written out because CONNECTION_OK is 0: the macro's fallback would report a working
    // connection.
    static const auto function = real<decltype(&::PQstatus)>("PQstatus");
    return function ? function(conn) : CONNECTION_BAD;
}

PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    // PQTRANS_IDLE is 0, so a zero fallback would claim a live session outside any transaction.
    static const auto function = real<decltype(&::PQtransactionStatus)>("PQtransactionStatus");
    return function ? function(conn) : PQTRANS_UNKNOWN;
}

ExecStatusType PQresultStatus(const PGresult* res) {
    // Zero would be PGRES_EMPTY_QUERY; the fatal error is also what libpq answers for a null
    // result.
    static const auto function = real<decltype(&::PQresultStatus)>("PQresultStatus");
    return function ? function(res) : PGRES_FATAL_ERROR;
}

int PQsocket(const PGconn* conn) {
    // Zero is a valid descriptor, usually standard input; -1 is libpq's own answer for no socket,
    // and poll skips negative descriptors.
    static const auto function = real<decltype(&::PQsocket)>("PQsocket");
    return function ? function(conn) : -1;
}

char* PQerrorMessage(const PGconn* conn) {
    // The fallback text belongs to the static Library, so callers must neither change nor free it;
    // the cast only satisfies libpq's signature.
    static const auto function = real<decltype(&::PQerrorMessage)>("PQerrorMessage");
    return function ? function(conn) : const_cast<char*>(library().failure.c_str());
}

void PQfreemem(void* ptr) {
    // Memory from the library goes back through the library. Without it, the only such memory made
    // here is the strdup copy from PQconninfoParse, which free matches; null is accepted.
    static const auto function = real<decltype(&::PQfreemem)>("PQfreemem");
    if (function)
        function(ptr);
    else
        std::free(ptr);
}

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
    static const auto function = real<decltype(&::PQconninfoParse)>("PQconninfoParse");
    if (function) return function(conninfo, errmsg);
    // A copy, since the caller releases the message with PQfreemem. `errmsg` may be null, as when
    // namesSeveralHosts asks only for the options.
    if (errmsg) *errmsg = strdup(library().failure.c_str());
    return nullptr;
}
