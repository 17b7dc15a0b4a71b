// Waits of the record files: another station keeps a file locked or a record held, or a
// database server has not answered yet. While one lasts, the file operation asks this service
// every little while whether to go on; what answers is installed by the program (a session goes
// on serving its caller and shows a box: session/storage_wait_box.h). Without it, a wait for a
// file gives up after the lock wait (record_file.h), and any wait on a request to end.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

namespace vandara::rt {

enum class WaitCause : uint8_t {
    Server,             // a statement the database server has not answered yet
    ServerUnreachable,  // the connection to the server is lost and being reopened
    FileInUse,          // another station keeps `file` locked
    RecordHeld,         // another station holds the record of `file` (it ends by the hold time)
};

struct StorageWait {
    WaitCause cause = WaitCause::Server;
    std::string file;                             // with FileInUse and RecordHeld, as the caller knows it: "ITEMS.DAT"
    std::chrono::steady_clock::time_point since;  // when the wait began
};

// Pauses about `maxMs` milliseconds, less when `fd` (-1: none) becomes ready for `events`
// (poll(2) events) first. False: give up now.
bool waitForStorage(const StorageWait& wait, int fd = -1, short events = 0, int maxMs = 20);

// The operation that waited is over, however it ended.
void storageWaitOver();

// What the program installs to answer the waits. It must not use the record files.
class StorageWaiter {
public:
    virtual ~StorageWaiter() = default;
    virtual bool wait(const StorageWait& wait, int fd, short events, int maxMs) = 0;
    virtual void over() = 0;
};
void setStorageWaiter(StorageWaiter* waiter);  // null: the default answer

// The default answer: a pause, then true, but for a file past the lock wait, a request to end, or
// a server being reconnected to in the closing steps.
bool waitWithoutSession(const StorageWait& wait, int fd, short events, int maxMs);

// An exception a waiter met while the operation waited (a pass of control: the caller hung up,
// the time ran out): the waiter keeps it and gives up, since it cannot go through the storage
// engine's own code; the record file throws it once the operation is over.
void keepForLater(std::exception_ptr exception);
void throwKept();  // nothing when none is kept, or while another exception unwinds

}  // namespace vandara::rt
