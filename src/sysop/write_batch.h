// The many writes of a maintenance run, grouped into batches of the record files so that they
// reach the disk together rather than one by one. A batch is ended and a new one begun every
// little while, so other nodes' writes to the same files never wait long.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "storage/record_file.h"

namespace vandara::sysop {

class WriteBatch {
public:
    // Begins a batch on each file; they are ended in the order given.
    explicit WriteBatch(std::initializer_list<rt::RecordFile*> files);
    ~WriteBatch();  // ends them
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Call after each write: once the batches have run their while, ends them and begins new ones.
    // False when one could not be written (failure() says why); nothing more is batched then.
    bool pace();
    // Ends the batches; false when one could not be written.
    bool finish();
    // The file's label and the error of the batch that failed: "items - DISK FULL".
    const std::string& failure() const { return failure_; }

private:
    bool end();
    void begin();

    std::vector<rt::RecordFile*> files_;
    std::chrono::steady_clock::time_point started_;
    bool open_ = false;
    std::string failure_;
};

}  // namespace vandara::sysop
