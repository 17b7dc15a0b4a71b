// The data file objects. One translation unit holds them all so they are made in a known order.
#include "data/files.h"

#include "data/records.h"

namespace vandara::files {

rt::RecordFile CONTROL(controlLayout, "CONTROL.DAT", &CTL);
rt::RecordFile USERS(usersLayout, "USERS.DAT", &USR);
rt::RecordFile ITEMS(itemsLayout, "ITEMS.DAT", &ITM);
rt::RecordFile MEMO(memoLayout, "MEMO.DAT", &MMO);
rt::RecordFile CAL(calLayout, "CAL.DAT", &vandara::CAL);

const std::array<DataFile, 5>& openingOrder() {
    static const std::array<DataFile, 5> order{{{"CONTROL", CONTROL},
                                                {"USERS", USERS},
                                                {"items", ITEMS},
                                                {"MEMO", MEMO},
                                                {"CAL", CAL}}};
    return order;
}

std::string labelOf(const rt::RecordFile& file) {
    for (const DataFile& entry : openingOrder())
        if (&entry.file == &file) return std::string(entry.label);
    return file.fileName();
}

}  // namespace vandara::files
