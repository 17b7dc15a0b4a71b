// Fuzzes the record files with damaged data files: the input is the file's bytes (the seeds are
// sound and damaged files of each kind). Opening it as each kind of data file, rebuilding its keys
// when asked to, walking every key both ways and getting by key and by number must each give a
// known error code and leave the record buffer as it was, or give a record; never crash, and
// let the file go when closed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "data/records.h"
#include "control/errors.h"
#include "storage/record_file.h"
#include "fuzz_support.h"

using namespace vandara;
namespace err = rt::err;

namespace {

const std::string& dataPath() {
    static const std::string path = fuzz::scratchFile("ITEMS.DAT");
    return path;
}

void writeDataFile(const uint8_t* data, size_t size) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((dataPath() + suffix).c_str());
    std::ofstream(dataPath(), std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A rebuild of records that break a unique key gives 40.
const std::set<int> kKnownCodes = {err::kNone,         err::kRecordNotAvailable, err::kRecordNotFound,
                                   err::kDuplicateKey, err::kKeyFileMustBeRebuilt, err::kFileNotOpen,
                                   err::kFileLocked,   err::kFileReadOnly,     err::kNotOurFile,
                                   err::kFileDamaged,  err::kIoError,          err::kOutOfMemory};

class Reader {
public:
    explicit Reader(const rt::RecordLayout& layout)
        : layout_(layout), buffer_(layout.size, 0xA5), file_(layout, dataPath(), buffer_.data()) {}

    // Runs an operation; a failure must leave the buffer as it was.
    template <class Operation>
    bool check(Operation operation) {
        const std::vector<unsigned char> before = buffer_;
        operation();
        const int code = rt::errorCode();
        REQUIRE(kKnownCodes.count(code) == 1);
        REQUIRE((code == 0) == rt::errorText().empty());
        if (code != 0) REQUIRE(buffer_ == before);
        return code == 0;
    }

    bool open() {
        if (check([&] { file_.open(); }) && file_.isOpen()) return true;
        if (rt::errorCode() != err::kKeyFileMustBeRebuilt) return file_.isOpen();
        file_.close();
        return check([&] { file_.build(); }) && check([&] { file_.open(); }) && file_.isOpen();
    }

    void walk(const rt::KeyDefinition* key, bool forward) {
        check([&] {
            if (key)
                forward ? file_.setToStart(*key) : file_.setToEnd(*key);
            else
                forward ? file_.setToStart() : file_.setToEnd();
        });
        for (int step = 0; step < 20; ++step) {
            if (!check([&] { forward ? file_.next() : file_.previous(); })) break;
            REQUIRE(file_.pointer() > 0);
            pointers_.insert(file_.pointer());
            if (key) getByKey(*key);
        }
    }

    // By the key value of the record in the buffer, from where it stands, and on the record.
    void getByKey(const rt::KeyDefinition& key) {
        const rt::RecordPointer at = file_.pointer();
        check([&] { file_.get(key); });
        check([&] { file_.set(key); });
        check([&] { file_.setAt(key, at); });
        check([&] { file_.skip(1); });
        file_.eof();
        file_.bof();
        check([&] { file_.get(at); });
    }

    void run() {
        if (!open()) return;
        walk(nullptr, true);
        walk(nullptr, false);
        for (const rt::KeyDefinition* key : layout_.keys) {
            walk(key, true);
            walk(key, false);
        }
        for (rt::RecordPointer p : {rt::RecordPointer{1}, rt::RecordPointer{2}, rt::RecordPointer{1000}})
            pointers_.insert(p);
        for (rt::RecordPointer p : pointers_) check([&] { file_.get(p); });
        file_.close();
    }

private:
    const rt::RecordLayout& layout_;
    std::vector<unsigned char> buffer_;
    rt::RecordFile file_;
    std::set<rt::RecordPointer> pointers_;
};

size_t openDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const rt::RecordLayout* layout : {&controlLayout, &usersLayout, &itemsLayout, &memoLayout, &calLayout}) {
        writeDataFile(data, size);
        const size_t descriptors = openDescriptors();
        Reader(*layout).run();
        REQUIRE(openDescriptors() == descriptors);  // the file was let go
    }
    return 0;
}
