// The --import=FILE run: the events of another calendar's iCalendar file (holidays, a club's
// meetings) stored as items, and kept in step with the file from one import to the next.
#pragma once

#include <string>

namespace vandara::sysop {

// Imports the file, all of it or nothing: an event that does not fit is refused and told, its
// items stay as they were. False when nothing could be imported (a file that does not parse, a
// data file that could not be written): the console and the log tell why, the run's status is 1.
bool importCalendar(const std::string& path);

}  // namespace vandara::sysop
