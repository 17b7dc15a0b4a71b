// Memory tables: an in-memory list of entries numbered from 1, with the error code and text of
// the runtime services. An entry that does not exist gives 30 "ENTRY NOT FOUND"; running out of
// memory gives "OUT OF MEMORY" and leaves the table as it was.
//
//     rt::MemoryTable<Line> lines;
//     lines.add(header);                       // entry 1
//     if (!lines.get(n, line)) ...             // rt::errorCode() == 30 when n is not an entry
//     lines.sort([](const Line& a, const Line& b) { return a.time < b.time; });
#pragma once

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "control/errors.h"

namespace vandara::rt {

template <class T>
class MemoryTable {
public:
    // Appends an entry; it becomes entry count().
    bool add(const T& entry) { return insertAt(count() + 1, entry); }

    // Puts an entry before entry n (1 to count() + 1); the entries from n on move up by one.
    bool insertAt(int n, const T& entry) {
        if (n < 1 || n > count() + 1) return notFound();
        try {
            entries_.insert(entries_.begin() + (n - 1), entry);
        } catch (const std::bad_alloc&) {
            setError(err::kOutOfMemory);
            return false;
        }
        clearError();
        return true;
    }

    // Copies entry n into `into`.
    bool get(int n, T& into) const {
        if (!exists(n)) return notFound();
        into = entries_[n - 1];
        clearError();
        return true;
    }

    // Replaces entry n.
    bool rewrite(int n, const T& entry) {
        if (!exists(n)) return notFound();
        entries_[n - 1] = entry;
        clearError();
        return true;
    }

    // Deletes entry n; the entries after it move down by one.
    bool remove(int n) {
        if (!exists(n)) return notFound();
        entries_.erase(entries_.begin() + (n - 1));
        clearError();
        return true;
    }

    // Deletes every entry and gives their memory back.
    void free() {
        std::vector<T>().swap(entries_);
        clearError();
    }

    int count() const { return static_cast<int>(entries_.size()); }

    // Orders the entries; entries that compare equal keep their order.
    template <class Less = std::less<T>>
    void sort(Less less = Less{}) {
        std::stable_sort(entries_.begin(), entries_.end(), less);
        clearError();
    }

private:
    bool exists(int n) const { return n >= 1 && n <= count(); }
    static bool notFound() {
        setError(err::kEntryNotFound);
        return false;
    }

    std::vector<T> entries_;
};

}  // namespace vandara::rt
