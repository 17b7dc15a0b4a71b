// The board's identity: a random UUID kept beside the data files (a note of CONTROL.DAT), the
// same for every node of the board on every machine, so that what it publishes (the feed's event
// identifiers) is the same whichever node writes it. vandara-setup makes it; a board set up by
// an earlier version gets one at its first start.
#pragma once

#include <string>

namespace vandara {

inline constexpr const char* kBoardNote = "board";  // the note of CONTROL.DAT that holds it

// A new identity: a version 4 UUID in its usual text form.
std::string newBoardIdentity();

// The open files' identity, made and kept now when they have none; empty when none can be kept
// (the files may only be read).
std::string boardIdentity();

}  // namespace vandara
