// Setting up a new installation: the empty data files and the delivered control record. Only the
// installer calls this; the program itself never creates a data file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "data/records.h"

namespace vandara {

// The control record as delivered: ANSI colours the identity table, basic colours the default
// table of the colour set-up, identifiers starting at 1.
ControlRecord deliveredControlRecord();

// Creates `dir` when it is missing, then CONTROL.DAT (with the delivered record), USERS.DAT,
// ITEMS.DAT, MEMO.DAT and CAL.DAT in it. Refuses when any of them exists. In a directory its group
// may write, the files get that group and its read and write permission. Returns what went
// wrong, or nothing; after a failure none of the files it made is left behind.
std::optional<std::string> installDataFiles(const std::filesystem::path& dir);

}  // namespace vandara
