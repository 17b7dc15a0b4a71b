// Setting up a new installation: the empty data files and the delivered control record. Only the
// installer calls this; the program itself never creates a data file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "data/records.h"

namespace vandara {

// The control record as delivered: ANSI colours the identity table, basic colours the default
// table of the colour set-up, identifiers starting at 1.
ControlRecord deliveredControlRecord();

// Creates `dir` when it is missing, then CONTROL.DAT (with the delivered record), USERS.DAT,
// ITEMS.DAT, MEMO.DAT and CAL.DAT in it, and the empty session log VANDARA.LOG unless there is one
// already. Refuses when any data file exists. In a directory its group may write, the files get
// that group and its read and write permission, the log too, so that every user of the group can
// write it whoever runs first. Returns what went wrong, or nothing; after a failure none of the
// files it made is left behind.
std::optional<std::string> installDataFiles(const std::filesystem::path& dir);

// The same as tables of a database (`database`: a libpq connection string or URI), made in one
// transaction: all of them with the control record, or (refused, or failed) nothing.
std::optional<std::string> installDatabase(const std::string& database);

// Copies the data files of `dir` into new tables of the database in one transaction, every
// record under its record number, so that a board can move its calendar there. Cut short (an
// error, or the process ended), it leaves the database as it was. `progress` hears how far it is.
// Files a node is writing (a lock not given within the lock wait) or whose records a node holds
// are refused; the files stay locked for writing while they are copied.
std::optional<std::string> copyDataFiles(const std::filesystem::path& dir, const std::string& database,
                                         const std::function<void(const std::string&)>& progress);

}  // namespace vandara
