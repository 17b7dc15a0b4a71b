// Screen cells to ncurses cells; ncurses then sends the terminal only what differs.
#include "platform/console_painter.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace vandara::platform {

namespace {
// The curses colour of each PC colour 0-7 (the PC orders blue, green, cyan, red; ANSI red first).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr int kPcLightGrey = 7;

void useUtf8CharacterType() {
    std::setlocale(LC_CTYPE, "");
    if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
}
// A stream of its own on the terminal: ncurses writes through stdio.
FILE* openStream(int fd, const char* mode) {
    const int copy = dup(fd);
    if (copy < 0) return nullptr;
    FILE* stream = fdopen(copy, mode);
    if (!stream) close(copy);
    return stream;
}

// A terminal without cursor addressing (a "dumb" one) cannot show a screen.
bool canPlaceTheCursor() {
    char* cup = tigetstr("cup");
    return cup != nullptr && reinterpret_cast<intptr_t>(cup) != -1;  // -1: not a string capability
}
}  // namespace

std::unique_ptr<ConsolePainter> ConsolePainter::open(int terminalFd, std::string& why) {
    const char* type = std::getenv("TERM");
    if (!type || !*type) {
        why = "TERM is not set";
        return nullptr;
    }
    useUtf8CharacterType();
    FILE* out = openStream(terminalFd, "w");
    FILE* in = openStream(terminalFd, "r");  // never read: keys come from the console's reader
    if (!out || !in) {
        if (out) std::fclose(out);
        if (in) std::fclose(in);
        return nullptr;
    }
    // The size is the terminal's own, not what LINES and COLUMNS said at start.
    use_env(FALSE);
    use_tioctl(TRUE);
    SCREEN* screen = newterm(nullptr, out, in);
    why = screen ? "" : "TERM=" + std::string(type) + " is not a terminal type known here";
    if (screen && !canPlaceTheCursor()) {
        endwin();
        delscreen(screen);
        screen = nullptr;
        why = "TERM=" + std::string(type) + " cannot place the cursor";
    }
    if (!screen) {
        std::fclose(out);
        std::fclose(in);
        return nullptr;
    }
    return std::unique_ptr<ConsolePainter>(new ConsolePainter(screen, out, in, terminalFd));
}

ConsolePainter::ConsolePainter(SCREEN* screen, FILE* out, FILE* in, int fd)
    : screen_(screen), out_(out), in_(in), fd_(fd) {
    set_term(screen_);
    raw();  // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z arrive as keys
    noecho();
    nonl();
    typeahead(-1);  // otherwise a key pressed during an update cuts the update short
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    // Enter must stay CR (Ctrl-J is Ctrl-Enter) and nothing may be stripped or translated.
    termios modes{};
    if (tcgetattr(fd_, &modes) == 0) {
        modes.c_iflag &= ~(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
        tcsetattr(fd_, TCSADRAIN, &modes);
        def_prog_mode();
    }
    setUpPens();
}

ConsolePainter::~ConsolePainter() {
    set_term(screen_);
    endwin();
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
}

void ConsolePainter::setUpPens() {
    if (has_colors() && start_color() == OK) {
        colours_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8 ? Colours::Sixteen : Colours::EightAndBold;
        // 64 pairs leave one of the 64 combinations for pair 0: declared light grey on black,
        // it is sent as those colours rather than as the terminal's own.
        if (colours_ == Colours::EightAndBold) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            const bool bright = fg & 8;
            short pair = 0;
            unsigned attrs = 0;
            if (colours_ == Colours::Sixteen) {
                pair = static_cast<short>(1 + bg * 16 + fg);
                init_pair(pair, static_cast<short>(kCursesColour[fg & 7] + (bright ? 8 : 0)), kCursesColour[bg]);
            } else if (colours_ == Colours::EightAndBold) {
                // Light grey on black is pair 0, so black on black takes its number.
                const int combination = bg * 8 + (fg & 7);
                pair = static_cast<short>(combination == kPcLightGrey ? 0
                                          : combination == 0          ? kPcLightGrey
                                                                      : combination);
                if (pair != 0) init_pair(pair, kCursesColour[fg & 7], kCursesColour[bg]);
                if (bright) attrs |= A_BOLD;
            } else {
                if (bright) attrs |= A_BOLD;
                if (bg != 0) attrs |= A_REVERSE;
            }
            for (int blink = 0; blink < 2; ++blink)
                pens_[blink << 7 | bg << 4 | fg] = {blink ? attrs | A_BLINK : attrs, pair};
        }
    }
}

void ConsolePainter::drawCell(int row, int col, ScreenCell cell) {
    const char32_t glyph = cp437ToUnicode(cell.ch);
    const wchar_t text[2] = {glyph == 0 ? L' ' : static_cast<wchar_t>(glyph), 0};
    const Pen& pen = pens_[cell.attr];
    cchar_t c;
    setcchar(&c, text, pen.attrs, pen.pair, nullptr);
    mvwadd_wch(stdscr, row, col, &c);
}

void ConsolePainter::present(const TextScreen& screen) {
    if (!redrawAll_ && screen.generation() == drawnGeneration_) return;  // has anything changed?
    set_term(screen_);
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows < TextScreen::kRows || cols < TextScreen::kCols) {
        showTooSmall(rows, cols);
        return;
    }
    if (redrawAll_) werase(stdscr);
    // A copy, as the foreground may be writing the screen meanwhile.
    const TextScreen::Snapshot now = screen.snapshot();
    for (int row = 0; row < TextScreen::kRows; ++row)
        for (int col = 0; col < TextScreen::kCols; ++col) {
            const size_t i = TextScreen::index(row, col);
            if (redrawAll_ || now.cells[i] != drawn_[i]) drawCell(row, col, now.cells[i]);
        }
    const bool inside = now.cursorRow >= 0 && now.cursorRow < TextScreen::kRows && now.cursorCol >= 0 &&
                        now.cursorCol < TextScreen::kCols;
    const int visible = now.cursorVisible && inside ? 1 : 0;
    if (visible != cursorShown_) {
        curs_set(visible);
        cursorShown_ = visible;
    }
    if (inside) wmove(stdscr, now.cursorRow, now.cursorCol);
    wnoutrefresh(stdscr);
    doupdate();
    drawn_ = now.cells;
    drawnGeneration_ = now.generation;
    redrawAll_ = false;
    tooSmallRows_ = tooSmallCols_ = 0;
}

void ConsolePainter::showTooSmall(int rows, int cols) {
    if (rows == tooSmallRows_ && cols == tooSmallCols_) return;
    tooSmallRows_ = rows;
    tooSmallCols_ = cols;
    redrawAll_ = true;
    const std::string lines[] = {
        "Vandara needs a terminal of at least 80 x 25.",
        "This one is " + std::to_string(cols) + " x " + std::to_string(rows) + ": please enlarge it.",
    };
    werase(stdscr);
    for (int i = 0; i < 2 && i < rows; ++i) {
        const int length = static_cast<int>(lines[i].size());
        mvwaddnstr(stdscr, i, 0, lines[i].c_str(), std::min(length, cols));
    }
    curs_set(0);
    cursorShown_ = 0;
    wnoutrefresh(stdscr);
    doupdate();
}

void ConsolePainter::resize() {
    set_term(screen_);
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) resizeterm(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    redrawAll_ = true;
    tooSmallRows_ = tooSmallCols_ = 0;
}

void ConsolePainter::bell() {
    set_term(screen_);
    beep();
}

}  // namespace vandara::platform
