// Settings of the program's surroundings (VANDARA_COMn, VANDARA_LOG, VANDARA_CLOCK, ...): each is
// an environment variable or a line of vandara.conf in the data directory, which every node of the
// board reads. The environment wins over the file, and a command-line option, where there is one
// (--line, /ICAL:N), over both.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vandara::platform {

// Why a value will not do for a setting, for a message ("not a whole number from 0 to 100000");
// nothing when it will.
using SettingCheck = std::optional<std::string> (*)(std::string_view value);

// A setting the program reads: its name, what it is for (one line of --help), the check its value
// must pass in vandara.conf, and a value that passes (for the tests).
struct KnownSetting {
    std::string_view name;
    std::string_view meaning;
    SettingCheck check;
    std::string_view example;
};

// Every setting, in the order --help lists them. Adding one is one line of this table.
std::span<const KnownSetting> knownSettings();

// The value of a setting: the environment's, else vandara.conf's, else the fallback. Only a
// setting of the table may be asked for: any other name is a mistake of the program (it throws).
std::string setting(std::string_view name, std::string_view fallback = {});

inline constexpr std::string_view kSettingsFileName = "vandara.conf";

// Takes the settings of the file, one "NAME = value" a line (blanks around either allowed, a value
// in double quotes taken without them; blank lines and lines starting with # ignored). A missing
// file holds none. Gives the message that ends the run, naming the file and the line, for a line
// that is no setting, a name that is none of the table, a value its check refuses, a name given
// twice, or a file that cannot be read; then no setting of the file counts. TZ from the file goes
// into the environment too (the C library reads it there) unless it is set already.
std::optional<std::string> loadSettingsFile(const std::filesystem::path& file);

// Forgets the file's settings (a new run in the same process).
void forgetSettingsFile();

// The reading itself, of the file's text (`file` names it in messages): the settings by name, or
// the message.
struct SettingsFileReading {
    std::map<std::string, std::string, std::less<>> settings;
    std::optional<std::string> error;
};
SettingsFileReading readSettingsText(std::string_view text, std::string_view file);

// The table as --help lists it: a name and its meaning a line.
std::string settingsHelp();

// The user the program runs as: the login name, or the user id when it has none.
std::string runningUser();

}  // namespace vandara::platform
