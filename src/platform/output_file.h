// Files the program writes (bulletins, calendar files, the log, the printer file) in a directory
// that others may write too, as a board's data directory shared by a group often is. A symbolic
// link at such a file's name is followed only when its owner is the program's own user or root,
// the rule Linux applies to links in sticky directories: a link that another user planted cannot
// make a run of root (a cron job) replace or append to a file of that user's choosing.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vandara::platform {

struct OutputPath {
    std::string path;     // the file to write: the name itself, or where its links lead
    std::string refused;  // a link not followed (the name, or a link it leads to); empty if none
};

// Follows the links at `name` as far as the rule allows; opens nothing.
OutputPath outputPath(const std::string& name);

// The text that tells of a refused link at `name`: "LINK OF ANOTHER USER NOT FOLLOWED", and the
// link when it is not the name itself.
std::string refusalText(const std::string& name, const std::string& refused);

// Opens `name` for appending, made with `mode` when it is missing, under the rule; -1 when it
// cannot, with errno set, and with `refused` naming the link when the rule refused one.
int openToAppend(const std::string& name, mode_t mode, std::string& refused);

// A refusal for a file that cannot tell of it itself (the log, the printer file), to be told
// once a name when the run ends, which then ends with status 1; takeRefusalsToTell gives each
// message once.
void tellRefusalAtEnd(const std::string& name, const std::string& refused);
std::vector<std::string> takeRefusalsToTell();

}  // namespace vandara::platform
