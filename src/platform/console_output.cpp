// Teletype onto the text screen plus a copy to the real console.
#include "platform/console_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/text_screen.h"
#include "platform/tone.h"

namespace vandara::platform {

namespace {
bool callerOnStdout = false;
bool holding = false;
std::string held;
std::string heldNotes;

void teletype(std::string_view bytes) {
    TextScreen& s = screen();
    int row = s.cursorRow();
    int col = s.cursorCol();
    auto scrollIfNeeded = [&] {
        if (row < TextScreen::kRows) return;
        for (int r = 1; r < TextScreen::kRows; ++r)
            for (int c = 0; c < TextScreen::kCols; ++c) s.setCell(r - 1, c, s.cell(r, c));
        const uint8_t attr = s.cell(TextScreen::kRows - 1, 0).attr;
        for (int c = 0; c < TextScreen::kCols; ++c) s.setCell(TextScreen::kRows - 1, c, {' ', attr});
        row = TextScreen::kRows - 1;
    };
    for (unsigned char ch : bytes) {
        switch (ch) {
            case '\r': col = 0; break;
            case '\n':
                ++row;
                scrollIfNeeded();
                break;
            case '\b':
                if (col > 0) --col;
                break;
            case '\a': tone(800, 0); break;
            default:
                s.setCell(row, col, {ch, s.cell(row, col).attr});
                if (++col == TextScreen::kCols) {
                    col = 0;
                    ++row;
                    scrollIfNeeded();
                }
        }
    }
    s.setCursor(row, col);
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Standard error, unless it leads to the caller as well (a BBS may hand a door its pty as all
// three): the closing lines are the sysop's, not the caller's.
bool stderrIsApartFromTheCaller() {
    struct stat err {
    }, out{}, in{};
    if (::fstat(STDERR_FILENO, &err) != 0) return false;
    const auto same = [&](const struct stat& other) {
        return err.st_dev == other.st_dev && err.st_ino == other.st_ino;
    };
    return !((::fstat(STDOUT_FILENO, &out) == 0 && same(out)) || (::fstat(STDIN_FILENO, &in) == 0 && same(in)));
}

bool stderrReachesTheCaller() {
    static const bool apart = stderrIsApartFromTheCaller();
    return callerOnStdout && !apart;
}

void writeTarget(std::string_view bytes) {
    if (!callerOnStdout) {
        writeAll(STDOUT_FILENO, bytes);
        return;
    }
    if (!stderrReachesTheCaller()) writeAll(STDERR_FILENO, bytes);
}
}  // namespace

void writeConsole(std::string_view bytes) {
    teletype(bytes);
    if (holding)
        held.append(bytes);
    else
        writeTarget(bytes);
}

void setStdoutIsCallerLine(bool isCallerLine) { callerOnStdout = isCallerLine; }

void holdConsoleOutput(bool hold) {
    holding = hold;
    if (!hold && !held.empty()) {
        writeTarget(held);
        held.clear();
    }
    if (!hold && !heldNotes.empty()) {
        writeAll(STDERR_FILENO, heldNotes);
        heldNotes.clear();
    }
}

void writeSysopNote(std::string_view line) {
    if (stderrReachesTheCaller()) return;
    if (holding)
        heldNotes.append(line);
    else
        writeAll(STDERR_FILENO, line);
}

}  // namespace vandara::platform
