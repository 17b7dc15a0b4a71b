// One table of settings; the environment is asked first, so a BBS's node script can still set any
// of them per node, over the board's file.
#include "platform/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/clock.h"
#include "platform/host_line_open.h"

namespace vandara::platform {

namespace {

std::optional<std::string> anyText(std::string_view) { return std::nullopt; }

std::optional<std::string> lineSetting(std::string_view value) {
    std::string error;
    if (parseLineSetting(value, error)) return std::nullopt;
    return error;
}

std::optional<std::string> clockInstant(std::string_view value) {
    if (clockSettingInstant(value)) return std::nullopt;
    return "not a date and time of the form YYYY-MM-DD HH:MM[:SS] from 1801 to 2099";
}

template <int64_t Least, int64_t Most>
std::optional<std::string> wholeNumber(std::string_view value) {
    int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error == std::errc{} && end == value.data() + value.size() && number >= Least && number <= Most)
        return std::nullopt;
    return "not a whole number from " + std::to_string(Least) + " to " + std::to_string(Most);
}

std::optional<std::string> headless(std::string_view value) {
    if (value == "headless") return std::nullopt;
    return "not headless, the one value it takes (leave it out to draw on the terminal)";
}

std::optional<std::string> yesOrNo(std::string_view value) {
    static constexpr std::array<std::string_view, 10> kWords = {"yes", "no",   "y",     "n", "on",
                                                                "off", "true", "false", "1", "0"};
    const std::string word = ascii::lower(value);
    if (std::find(kWords.begin(), kWords.end(), word) != kWords.end()) return std::nullopt;
    return "not yes or no";
}

// The README's table of settings and the man page's ENVIRONMENT follow this one.
constexpr KnownSetting kSettings[] = {
    {"VANDARA_COM1", "the line behind DOOR.SYS's COM1 (stdio, fd:N, ...)", lineSetting, "stdio"},
    {"VANDARA_COM2", "the same for COM2", lineSetting, "/dev/ttyS1"},
    {"VANDARA_COM3", "the same for COM3", lineSetting, "fd:3,telnet"},
    {"VANDARA_COM4", "the same for COM4", lineSetting, "none"},
    {"VANDARA_LOG", "the session log: a file, stderr, or none", anyText, "/var/log/vandara/VANDARA.LOG"},
    {"VANDARA_CLOCK", "start the clock at this instant, YYYY-MM-DD HH:MM[:SS]", clockInstant, "2026-12-22 10:00"},
    {"VANDARA_PRINTER", "the file the /DEBUG trace lines are appended to", anyText, "trace.prn"},
    {"VANDARA_CONSOLE", "headless: draw nothing on the terminal, read no keys", headless, "headless"},
    {"VANDARA_DATABASE", "the data files' PostgreSQL database (libpq string)", anyText,
     "host=/var/run/postgresql dbname=bbs"},
    {"VANDARA_RECONNECT_SECONDS", "how long a lost database connection is tried again", wholeNumber<0, 86400>, "120"},
    {"VANDARA_STATION_HOST", "the host part of the node's name in record holds", anyText, "node-b"},
    {"VANDARA_BOARD", "the board's name in vandara.ics and vandara.html", anyText, "Springfield BBS"},
    {"VANDARA_ICAL_PAST_DAYS", "how many days before today /ICAL lists too", wholeNumber<0, 100000>, "30"},
    {"VANDARA_FEED_POSTERS", "yes: the feed and the page name each item's poster", yesOrNo, "yes"},
    {"VANDARA_IMPORT_OWNER", "the name that owns the items --import stores", anyText, "Sysop"},
    {"VANDARA_IMPORT_DAYS", "how many days from today --import expands a rule", wholeNumber<1, 3660>, "365"},
    {"TZ", "the time zone of the items' times in the feed", anyText, "Europe/Berlin"},
};

const KnownSetting* find(std::string_view name) {
    for (const KnownSetting& s : kSettings)
        if (s.name == name) return &s;
    return nullptr;
}

// The file's settings, and the names it put into the environment. Never destroyed: data files
// still open at exit ask for a setting from their destructors.
std::map<std::string, std::string, std::less<>>& fileSettings() {
    static auto* settings = new std::map<std::string, std::string, std::less<>>;
    return *settings;
}
std::vector<std::string>& exported() {
    static auto* names = new std::vector<std::string>;
    return *names;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// A line's text as a message shows it: a control character as "?", so none reaches the terminal.
std::string shown(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

std::string unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// The whole file into `contents`; a missing one is empty. A settings file is a few lines: one of
// a megabyte or more, or one that is not a plain file, is none.
std::optional<std::string> readSettingsFile(const std::filesystem::path& file, std::string& contents) {
    constexpr size_t kLargest = 1 << 20;
    const auto cannot = [&](const char* why) { return file.string() + " cannot be read: " + why; };
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? std::nullopt : std::optional(cannot(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) >= kLargest) {
        ::close(fd);
        return cannot("not a plain file of a few lines");
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return cannot(std::strerror(error));
        }
        contents.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return std::nullopt;
}

}  // namespace

std::span<const KnownSetting> knownSettings() { return kSettings; }

std::string setting(std::string_view name, std::string_view fallback) {
    if (!find(name)) throw std::logic_error("the setting " + std::string(name) + " is not in the table of settings");
    if (const char* value = std::getenv(std::string(name).c_str())) return value;
    if (const auto it = fileSettings().find(name); it != fileSettings().end()) return it->second;
    return std::string(fallback);
}

SettingsFileReading readSettingsText(std::string_view text, std::string_view file) {
    SettingsFileReading reading;
    std::map<std::string, int, std::less<>> lineOf;
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        const std::string line = trimmed(raw);
        const auto refuse = [&](const std::string& why) {
            reading.settings.clear();
            reading.error = std::string(file) + " line " + std::to_string(number) + ": " + shown(why);
            return reading;
        };
        if (line.empty() || line.front() == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return refuse("not NAME = value");
        const std::string name = trimmed(std::string_view(line).substr(0, equals));
        const std::string value = unquoted(trimmed(std::string_view(line).substr(equals + 1)));
        const KnownSetting* known = find(name);
        if (!known) return refuse(name.empty() ? "no name before the =" : name + " is not a setting");
        if (value.empty()) return refuse(name + " has no value");
        if (const auto refused = known->check(value))
            return refuse((name + " = ").append(value).append(": ").append(*refused));
        if (const auto before = lineOf.find(name); before != lineOf.end())
            return refuse(name + " is set on line " + std::to_string(before->second) + " already");
        reading.settings[name] = value;
        lineOf[name] = number;
    }
    return reading;
}

std::optional<std::string> loadSettingsFile(const std::filesystem::path& file) {
    forgetSettingsFile();
    std::string contents;
    if (auto failure = readSettingsFile(file, contents)) return failure;
    SettingsFileReading reading = readSettingsText(contents, file.string());
    if (reading.error) return reading.error;
    fileSettings() = std::move(reading.settings);
    if (const auto tz = fileSettings().find("TZ"); tz != fileSettings().end() && !std::getenv("TZ")) {
        setenv("TZ", tz->second.c_str(), 1);
        exported().emplace_back("TZ");
    }
    return std::nullopt;
}

void forgetSettingsFile() {
    fileSettings().clear();
    for (const std::string& name : exported()) unsetenv(name.c_str());
    exported().clear();
}

std::string settingsHelp() {
    std::ostringstream out;
    for (const KnownSetting& s : kSettings) {
        std::string name(s.name);
        name.resize(std::max<size_t>(name.size() + 1, 24), ' ');
        out << "  " << name << s.meaning << "\n";
    }
    return out.str();
}

std::string runningUser() {
    const uid_t uid = geteuid();
    const passwd* entry = getpwuid(uid);
    return entry && entry->pw_name ? std::string(entry->pw_name) : "id " + std::to_string(uid);
}

}  // namespace vandara::platform
