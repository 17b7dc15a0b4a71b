// Where the drop file is: named on the command line, or found in a directory (the one named, or
// the working directory) as door32.sys or door.sys in any letter case; and reading it there.
#pragma once

#include <string>

#include "session/drop_file.h"

namespace vandara {

struct DropFilePlace {
    std::string path;  // what to open, the whole path
    std::string name;  // what messages call it
    DropFileKind kind = DropFileKind::DoorSys;
};

// The file an argument names, or for a directory (an empty argument is the working directory)
// its DOOR32.SYS, else its DOOR.SYS, the newest when several differ only in letter case. A
// directory without either gives its DOOR.SYS, which then cannot be opened. A file is DOOR32.SYS
// when its name is, in any letter case, and DOOR.SYS otherwise.
DropFilePlace findDropFile(const std::string& argument);

// The file at `place`, read by the reader of its kind: its settings, or the message that ends the
// run, "MAIN - Error opening DOOR.SYS: NOT A REGULAR FILE" for a file that cannot be read.
DropFileReading readDropFile(const DropFilePlace& place);

}  // namespace vandara
