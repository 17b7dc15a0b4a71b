// The data files the program opens, each bound to its record buffer, with the label that names it
// in messages. Files are found in the current directory.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "storage/record_file.h"

namespace vandara::files {

extern rt::RecordFile CONTROL;  // CONTROL.DAT, CTL
extern rt::RecordFile USERS;    // USERS.DAT, USR
extern rt::RecordFile ITEMS;    // ITEMS.DAT, ITM
extern rt::RecordFile MEMO;     // MEMO.DAT, MMO
extern rt::RecordFile CAL;      // CAL.DAT, CAL

struct DataFile {
    std::string_view label;  // as messages show it: "CONTROL", "USERS", "items", "MEMO", "CAL"
    rt::RecordFile& file;
};

// In the order the program opens them. XX.DAT is not among them: its text is the work buffer XX.
const std::array<DataFile, 5>& openingOrder();

// The label messages name a file by ("items"); another file's name when it is none of these.
std::string labelOf(const rt::RecordFile& file);

}  // namespace vandara::files
