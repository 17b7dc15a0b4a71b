// The data file objects, each over its record buffer.
#include "data/files.h"

#include "data/records.h"

namespace vandara::files {

// Binds each record file to its buffer in the RecordBuffers part, which is made here if nothing
// has used it yet; its lower slot means it is destroyed after these files, so their buffer
// pointers stay good.
DataFiles::DataFiles()
    : CONTROL(controlLayout, "CONTROL.DAT", &rt::part<RecordBuffers>().CTL),
      USERS(usersLayout, "USERS.DAT", &rt::part<RecordBuffers>().USR),
      ITEMS(itemsLayout, "ITEMS.DAT", &rt::part<RecordBuffers>().ITM),
      MEMO(memoLayout, "MEMO.DAT", &rt::part<RecordBuffers>().MMO),
      CAL(calLayout, "CAL.DAT", &rt::part<RecordBuffers>().CAL),
      openingOrder{{{"CONTROL", CONTROL}, {"USERS", USERS}, {"items", ITEMS}, {"MEMO", MEMO}, {"CAL", CAL}}} {}

const std::array<DataFile, 5>& openingOrder() { return rt::part<DataFiles>().openingOrder; }

std::string labelOf(const rt::RecordFile& file) {
    // Compares addresses, not names: a separate RecordFile on ITEMS.DAT gets "ITEMS.DAT", not
    // "items".
    for (const DataFile& entry : openingOrder())
        if (&entry.file == &file) return std::string(entry.label);
    return file.fileName();
}

}  // namespace vandara::files
