// The data files the program opens, each bound to its record buffer, with the label that names it
// in messages. Files are found in the current directory.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "control/context.h"
#include "storage/record_file.h"

namespace vandara::files {

struct DataFile {
    std::string_view label;  // as messages show it: "CONTROL", "USERS", "items", "MEMO", "CAL"
    rt::RecordFile& file;
};

// The session's data files, a part of the context; each file's name is a name for its field.
struct DataFiles {
    static constexpr rt::ContextPart kPart = rt::ContextPart::DataFiles;
    DataFiles();

    rt::RecordFile CONTROL;  // CONTROL.DAT, CTL
    rt::RecordFile USERS;    // USERS.DAT, USR
    rt::RecordFile ITEMS;    // ITEMS.DAT, ITM
    rt::RecordFile MEMO;     // MEMO.DAT, MMO
    rt::RecordFile CAL;      // CAL.DAT, CAL
    // In the order the program opens them. XX.DAT is not among them: its text is the work buffer XX.
    const std::array<DataFile, 5> openingOrder;
};

inline rt::RecordFile& CONTROL = rt::part<DataFiles>().CONTROL;
inline rt::RecordFile& USERS = rt::part<DataFiles>().USERS;
inline rt::RecordFile& ITEMS = rt::part<DataFiles>().ITEMS;
inline rt::RecordFile& MEMO = rt::part<DataFiles>().MEMO;
inline rt::RecordFile& CAL = rt::part<DataFiles>().CAL;

const std::array<DataFile, 5>& openingOrder();

// The label messages name a file by ("items"); another file's name when it is none of these.
std::string labelOf(const rt::RecordFile& file);

}  // namespace vandara::files
