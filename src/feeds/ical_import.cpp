// Each occurrence of the file's events becomes an item through the item transaction a save uses,
// all of them in one. ITEMS.DAT's meta table keeps, for each file (known by its name), the item
// each occurrence became and a fingerprint of what it was made from, so that an import writes
// only what changed at the source: an occurrence the file no longer gives is removed, or its item
// takes the place of a new occurrence of the same event; the past stays as it was.
#include "feeds/ical_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "control/control.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/item_ids.h"
#include "data/records.h"
#include "feeds/feed_items.h"
#include "feeds/ical_reader.h"
#include "feeds/imported_text.h"
#include "items/day_counts.h"
#include "items/item_text.h"
#include "items/item_transaction.h"
#include "platform/console_output.h"
#include "platform/cp437.h"
#include "platform/event_log.h"
#include "platform/settings.h"
#include "values/dates.h"
#include "values/strings.h"

namespace vandara::sysop {

namespace {
constexpr std::string_view kTopic = "import/";
constexpr off_t kLargestFile = 64 << 20;
constexpr int kDefaultDays = 365;
constexpr int kMostDays = 3660;
constexpr std::string_view kDefaultOwner = "Sysop";

// VANDARA_IMPORT_DAYS: how far ahead recurring events are expanded; nothing when it is no number
// of days.
std::optional<int> importDays() {
    const std::string text = rt::trim(platform::setting("VANDARA_IMPORT_DAYS"));
    if (text.empty()) return kDefaultDays;
    const std::optional<int64_t> days = rt::parseNumber(text);
    if (!days || *days < 1 || *days > kMostDays) return std::nullopt;
    return static_cast<int>(*days);
}

// VANDARA_IMPORT_OWNER: whose items the imported ones are, as a user's name is kept.
std::string importOwner() {
    const std::string name = rt::trim(cp437OfUtf8(platform::setting("VANDARA_IMPORT_OWNER")));
    return name.empty() ? std::string(kDefaultOwner) : name.substr(0, FixedString<40>::size());
}

// The file's text; nothing, with the reason, when it cannot be read. Only a plain file is read,
// so that a FIFO or a device cannot keep the run waiting.
std::optional<std::string> readFile(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::string text;
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
    } else if (info.st_size > kLargestFile) {
        why = "larger than 64 MiB";
    } else {
        text.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = n < 0 ? std::strerror(errno) : "it grew shorter while it was read";
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!why.empty()) return std::nullopt;
    return text;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fingerprint of what an item is made from: the same at the source, the same item.
uint64_t fingerprintOf(const ItemRecord& item, const TextLines& text) {
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    };
    mix(std::to_string(static_cast<int32_t>(item.ilEventDate)) + " " +
        std::to_string(static_cast<int32_t>(item.ilEventTime)) + " ");
    mix(item.s70Desc.view());
    mix(textOf(text));
    return hash;
}

// An occurrence as the item it makes (its text made again when it is written, so that a large
// file is not held as texts twice).
struct Wanted {
    const IcalOccurrence* occurrence = nullptr;
    std::string name;   // the occurrence's entry in the meta table
    ItemRecord item{};  // its date, time and description
    uint64_t fingerprint = 0;

    const std::string& uid() const { return occurrence->uid; }
    TextLines text() const { return importedText(occurrence->description); }
};

// What the meta table keeps of an item an import made: "import/SOURCE/KEY/UID" is "ID FINGERPRINT
// OWNER", all of it UTF-8 (a database's text takes nothing else).
struct Tracked {
    std::string name, uid;
    int32_t id = 0;
    uint64_t fingerprint = 0;
    std::string owner;  // as the item names it, in UTF-8

    std::string value() const {
        char fingerprintText[20];
        std::snprintf(fingerprintText, sizeof fingerprintText, "%016llx", static_cast<unsigned long long>(fingerprint));
        return std::to_string(id) + " " + fingerprintText + " " + owner;
    }
};

std::optional<Tracked> trackedOf(const rt::MetaEntry& entry, size_t prefixSize) {
    Tracked tracked;
    tracked.name = entry.name;
    const std::string_view rest = std::string_view(entry.name).substr(prefixSize);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    tracked.uid = std::string(rest.substr(slash + 1));
    const std::string_view value = entry.value;
    const size_t first = value.find(' '), second = value.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
    const std::optional<int64_t> id = rt::parseNumber(value.substr(0, first));
    const std::string fingerprintText(value.substr(first + 1, second - first - 1));
    char* end = nullptr;
    tracked.fingerprint = std::strtoull(fingerprintText.c_str(), &end, 16);
    if (!id || *id < 1 || *id > std::numeric_limits<int32_t>::max() || fingerprintText.size() != 16 || *end != '\0')
        return std::nullopt;
    tracked.id = static_cast<int32_t>(*id);
    tracked.owner = std::string(value.substr(second + 1));
    return tracked;
}

// An item as the import finds it: where it is, and whether it is still the import's to change.
struct Found {
    rt::RecordPointer pointer = 0;
    int32_t date = 0, time = 0;
    bool ours = false;
};

class Import {
public:
    // `owner` in code page 437, as items keep it.
    Import(const std::string& source, std::string owner, int32_t today)
        : prefix_(std::string(kTopic) + source + "/"), owner_(std::move(owner)), today_(today) {}

    // Stores the occurrences in one transaction; false, with failure() telling why, when nothing
    // could be kept.
    bool run(const IcalReading& reading) {
        for (const IcalOccurrence& occurrence : reading.occurrences) wanted_.push_back(wantedOf(occurrence));
        // The identifiers of the occurrences no item stands for yet, taken before the files are
        // locked; should the file's entries change meanwhile, more are taken one by one.
        std::vector<rt::MetaEntry> entries;
        if (!files::ITEMS.metaEntries(prefix_, entries)) return fail(files::ITEMS);
        std::set<std::string> known;
        for (const rt::MetaEntry& entry : entries) known.insert(entry.name);
        int32_t fresh = 0;
        for (const Wanted& wanted : wanted_) fresh += known.contains(wanted.name) ? 0 : 1;
        if (fresh > 0) {
            nextId_ = takeItemIds(fresh);
            idsLeft_ = fresh;
        }

        ItemTransaction transaction(ItemTransaction::Kind::Save);
        transaction_ = &transaction;
        if (!transaction.ok()) return fail();
        if (!checked(files::ITEMS, files::ITEMS.metaEntries(prefix_, entries)) || !write(entries, reading.refusedUids))
            return fail();
        if (transaction.commit()) return true;
        return fail();
    }

    int added = 0, changed = 0, removed = 0;
    const std::string& failure() const { return failure_; }
    // A failure after the items' commit: they and their texts are stored, their counts not all.
    bool itemsStored() const { return itemsStored_; }

private:
    Wanted wantedOf(const IcalOccurrence& occurrence) const {
        Wanted wanted;
        wanted.occurrence = &occurrence;
        wanted.name = prefix_ + occurrence.key + "/" + occurrence.uid;
        wanted.item.ilEventDate = occurrence.date;
        wanted.item.ilEventTime = occurrence.time;
        wanted.item.s70Desc = importedDesc(occurrence.summary);
        wanted.fingerprint = fingerprintOf(wanted.item, wanted.text());
        return wanted;
    }

    bool write(const std::vector<rt::MetaEntry>& entries, const std::set<std::string>& refusedUids) {
        std::map<std::string, Tracked> tracked;
        for (const rt::MetaEntry& entry : entries) {
            if (auto t = trackedOf(entry, prefix_.size())) {
                tracked.emplace(entry.name, std::move(*t));
            } else {
                // not one of ours: forgotten
                if (!checked(files::ITEMS, files::ITEMS.eraseMeta(entry.name))) return false;
            }
        }
        // Occurrences the entries know: written again only when they changed at the source.
        std::vector<const Wanted*> unknown;
        std::set<std::string> matched;
        for (const Wanted& wanted : wanted_) {
            const auto t = tracked.find(wanted.name);
            if (t == tracked.end()) {
                unknown.push_back(&wanted);
                continue;
            }
            matched.insert(wanted.name);
            if (t->second.fingerprint == wanted.fingerprint) continue;
            Found found;
            if (!find(t->second, found)) return false;
            if (!(found.ours ? rewrite(wanted, t->second, found) : add(wanted))) return false;
        }
        // Entries the file no longer gives, from today on: their items take the places of the
        // event's new occurrences, in date order, or go. A refused event keeps its items.
        std::map<std::string, std::vector<std::pair<const Tracked*, Found>>> gone;
        for (const auto& [name, t] : tracked) {
            if (matched.contains(name) || refusedUids.contains(t.uid)) continue;
            Found found;
            if (!find(t, found)) return false;
            if (found.ours && found.date >= today_) {
                gone[t.uid].push_back({&t, found});
                continue;
            }
            // the past, or no longer the import's
            if (!checked(files::ITEMS, files::ITEMS.eraseMeta(name))) return false;
        }
        // The latest last, so that the earliest is taken from the back.
        for (auto& [uid, items] : gone)
            std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
                return std::pair(a.second.date, a.second.time) > std::pair(b.second.date, b.second.time);
            });
        for (const Wanted* wanted : unknown) {
            auto& reusable = gone[wanted->uid()];
            if (reusable.empty()) {
                if (!add(*wanted)) return false;
                continue;
            }
            if (!rewrite(*wanted, *reusable.back().first, reusable.back().second)) return false;
            reusable.pop_back();
        }
        for (const auto& [uid, items] : gone)
            for (const auto& [t, found] : items)
                if (!remove(*t, found)) return false;
        return true;
    }

    // The item an entry names, and whether the import may change it: still there, still owned by
    // the name the import gave it.
    bool find(const Tracked& tracked, Found& found) {
        ITM.ilID = tracked.id;
        const rt::Outcome read = files::ITEMS.get(ITM_IDKey);
        if (read.code() == rt::err::kRecordNotFound) {
            rt::clearError();
            return true;
        }
        if (!checked(files::ITEMS, read)) return false;
        found = {files::ITEMS.pointer(), ITM.ilEventDate, ITM.ilEventTime,
                 platform::cp437ToUtf8(ITM.s40UserName.clippedView()) == tracked.owner};
        return true;
    }

    int32_t nextId() {
        if (idsLeft_ == 0) return takeItemIds(1);
        --idsLeft_;
        return nextId_++;
    }

    bool track(const Tracked& tracked, const std::string& formerName = {}) {
        if (!formerName.empty() && formerName != tracked.name) {
            if (!checked(files::ITEMS, files::ITEMS.eraseMeta(formerName))) return false;
        }
        return checked(files::ITEMS, files::ITEMS.setMeta(tracked.name, tracked.value()));
    }

    bool add(const Wanted& wanted) {
        clear(ITM);
        ITM.ilID = nextId();
        ITM.s40UserName = owner_;
        ITM.ilDateAdded = today_;
        ITM.ilEventDate = wanted.item.ilEventDate;
        ITM.ilEventTime = wanted.item.ilEventTime;
        ITM.ilRemoveAfter = wanted.item.ilEventDate;
        ITM.s70Desc = wanted.item.s70Desc;
        // Stored announced, as the recurring events are: a year of holidays is no news to callers.
        ITM.s1Announced = "Y";
        if (!checked(files::ITEMS, files::ITEMS.add())) return false;
        MMO.ilID = ITM.ilID;
        MMO.s70Line = wanted.text();
        if (!checked(files::MEMO, files::MEMO.add())) return false;
        adjustCount(ITM.ilEventDate, ITM.ilEventTime, 1);
        if (!checked(files::CAL)) return false;
        ++added;
        return track({wanted.name, wanted.uid(), ITM.ilID, wanted.fingerprint, platform::cp437ToUtf8(owner_)});
    }

    bool rewrite(const Wanted& wanted, const Tracked& tracked, const Found& found) {
        if (!checked(files::ITEMS, files::ITEMS.get(found.pointer))) return false;
        const int32_t oldDate = ITM.ilEventDate, oldTime = ITM.ilEventTime;
        ITM.ilEventDate = wanted.item.ilEventDate;
        ITM.ilEventTime = wanted.item.ilEventTime;
        ITM.s70Desc = wanted.item.s70Desc;
        // As a save sets it: never before the event, so that no purge takes an event to come.
        if (ITM.ilRemoveAfter < ITM.ilEventDate) ITM.ilRemoveAfter = ITM.ilEventDate;
        if (!checked(files::ITEMS, files::ITEMS.rewrite())) return false;
        MMO.ilID = ITM.ilID;
        const rt::Outcome read = files::MEMO.get(MMO_IDKey);
        const bool hadText = read.ok();
        if (!hadText && read.code() != rt::err::kRecordNotFound && !checked(files::MEMO, read)) return false;
        MMO.ilID = ITM.ilID;
        MMO.s70Line = wanted.text();
        if (!checked(files::MEMO, hadText ? files::MEMO.rewrite() : files::MEMO.add())) return false;
        if (oldDate != ITM.ilEventDate || isEveningItem(oldTime) != isEveningItem(ITM.ilEventTime)) {
            adjustCount(oldDate, oldTime, -1);
            if (!checked(files::CAL)) return false;
            adjustCount(ITM.ilEventDate, ITM.ilEventTime, 1);
            if (!checked(files::CAL)) return false;
        }
        ++changed;
        return track({wanted.name, wanted.uid(), tracked.id, wanted.fingerprint, tracked.owner}, tracked.name);
    }

    bool remove(const Tracked& tracked, const Found& found) {
        if (!checked(files::ITEMS, files::ITEMS.get(found.pointer))) return false;
        if (!checked(files::ITEMS, files::ITEMS.remove())) return false;
        GETMEMO(ITM.ilID, "D");
        if (rt::errorCode() == rt::err::kRecordNotFound) rt::clearError();  // it had none
        if (!checked(files::MEMO)) return false;
        adjustCount(ITM.ilEventDate, ITM.ilEventTime, -1);
        if (!checked(files::CAL)) return false;
        if (!checked(files::ITEMS, files::ITEMS.eraseMeta(tracked.name))) return false;
        ++removed;
        return true;
    }

    bool checked(const rt::RecordFile& file) { return transaction_ ? transaction_->check(file) : rt::errorCode() == 0; }
    bool checked(const rt::RecordFile& file, rt::Outcome outcome) {
        return transaction_ ? transaction_->check(file, outcome) : outcome.ok();
    }

    bool fail(const rt::RecordFile& file) {
        failure_ = files::labelOf(file) + " - " + rt::errorText();
        return false;
    }
    bool fail() {
        transaction_->cancel();
        const std::string& text = transaction_->failureText();
        const std::string& file = transaction_->failedFile();
        failure_ = text.starts_with(file) ? text : file + " - " + text;
        itemsStored_ = transaction_->itemStored();
        return false;
    }

    const std::string prefix_;
    const std::string owner_;
    const int32_t today_;
    std::vector<Wanted> wanted_;
    ItemTransaction* transaction_ = nullptr;
    int32_t nextId_ = 0, idsLeft_ = 0;
    std::string failure_;
    bool itemsStored_ = false;
};

// What the run tells: on the console and in the log, "IMPORT - holidays.ics - ...".
class Report {
public:
    explicit Report(std::string source) : source_(std::move(source)) {}

    void tell(const std::string& text) const {
        const std::string message = "IMPORT - " + source_ + " - " + text;
        platform::writeConsole(message + "\n\r");
        platform::logEvent(message);
    }
    bool fail(const std::string& why, const char* outcome = "nothing was imported") const {
        tell(why + "; " + outcome);
        rt::setExitStatus(1);
        return false;
    }

private:
    std::string source_;
};
}  // namespace

bool importCalendar(const std::string& path) {
    // The file's name is outside text too: shown on the console, kept in the meta table.
    const std::string source = cleanUtf8(baseName(path));
    const Report report(source);
    const std::optional<int> days = importDays();
    if (!days) return report.fail("VANDARA_IMPORT_DAYS is not a number of days from 1 to " + std::to_string(kMostDays));
    std::string why;
    const std::optional<std::string> text = readFile(path, why);
    if (!text) return report.fail("cannot be read: " + why);
    const int32_t today = rt::TODAY();
    const IcalReading reading = readIcal(*text, today, today + *days - 1);
    if (reading.failure) return report.fail(reading.failure->text());
    for (const IcalNote& refused : reading.refused) report.tell(refused.text() + "; refused");

    Import import(source, importOwner(), today);
    if (!import.run(reading))
        return import.itemsStored()
                   ? report.fail(import.failure(), "the items are stored, not all their counts: verify rebuilds them")
                   : report.fail(import.failure());
    const std::string counts = std::to_string(import.added) + " added, " + std::to_string(import.changed) +
                               " changed, " + std::to_string(import.removed) + " removed, " +
                               std::to_string(reading.refused.size()) + " refused";
    platform::writeConsole("Imported " + source + ": " + counts + "\n\r");
    platform::logEvent("import " + source + ": " + counts);
    return true;
}

}  // namespace vandara::sysop
