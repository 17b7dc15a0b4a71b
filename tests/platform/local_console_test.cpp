// The local console on a real pty: a forked child has the pty as its controlling terminal and
// runs the console; the test reads what it draws through libvterm and types keys into it.
#include "platform/local_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/console_output.h"
#include "platform/cp437.h"
#include "platform/keyboard_queue.h"
#include "platform/signals.h"
#include "platform/text_screen.h"
#include "platform/tone.h"

namespace vandara::platform {
namespace {

// Runs the console in a forked child on a pseudo-terminal and checks from the parent what a user
// would see and how the terminal is left. Terminal holds both ends of the pty and feeds the output
// to libvterm; ConsoleChild starts the child and exchanges lines with its ChildSide over two
// pipes. A test waits for a report, calls sync() so that the output written before it has been
// read, then looks at cells, cursor and modes. The parent keeps reading the pty while it waits, or
// the child could block. Its waits give up after this long.
constexpr auto kPatience = std::chrono::seconds(10);

// What the user of the pty sees: a libvterm screen fed from the pty's master side.
class Terminal {
public:
    Terminal(int rows, int cols) : rows_(rows), cols_(cols) {
        // O_NOCTTY keeps the pty from becoming the test process's own controlling terminal; the
        // child is to have it.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master_);
        unlockpt(master_);
        slavePath_ = ptsname(master_);
        // The slave stays open here for the life of the object, so modes() and sync() still work
        // after the child has ended.
        slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios modes{};
        tcgetattr(slave_, &modes);
        // Switches on the line handling that a shell's terminal has: carriage return to line feed,
        // Ctrl-S and Ctrl-Q flow control, line editing, echo and signal keys. The console has to
        // turn these off for the key test to pass, and a restore then has something to bring back.
        modes.c_iflag |= ICRNL | IXON;
        modes.c_lflag |= ICANON | ECHO | ISIG;
        tcsetattr(slave_, TCSANOW, &modes);
        // Read back rather than copied, so that later comparisons are with the modes as the
        // terminal driver holds them.
        tcgetattr(slave_, &original_);
        setWindow(rows, cols);

        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        // Whatever libvterm would answer to queries from the program is dropped, so it cannot turn
        // up among the typed keys.
        vterm_output_set_callback(vt_, [](const char*, size_t, void*) {}, nullptr);
        screen_ = vterm_obtain_screen(vt_);
        // Only the property and bell callbacks are set. The table is static because libvterm keeps
        // the pointer to it, not a copy.
        static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, onTermProp, onBell, nullptr, nullptr, nullptr};
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        // Without an alternate buffer libvterm does not pass on the switch to the alternate
        // screen, and altScreen_ would stay false.
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() {
        vterm_free(vt_);
        close(slave_);
        close(master_);
    }

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }
    const termios& originalModes() const { return original_; }
    termios modes() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }

    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        vterm_set_size(vt_, rows, cols);
        // Changing the window size sends SIGWINCH to the terminal's foreground process group,
        // which can interrupt the child's poll in ChildSide::command().
        setWindow(rows, cols);
    }

    // Bytes written to the master reach the child as if typed. A failed ASSERT leaves this
    // function but not the test that called it.
    void type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // Reads what is waiting on the master side into the screen.
    void pump() {
        char buffer[4096];
        for (;;) {
            pollfd pfd{master_, POLLIN, 0};
            // With a time-out of 0 the poll does not wait, so pump() returns as soon as nothing is
            // left to read.
            if (poll(&pfd, 1, 0) <= 0) return;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            // The raw bytes are kept as well as interpreted: sync() searches them for its marker
            // and cuts out what came before it.
            received_.append(buffer, static_cast<size_t>(n));
            vterm_input_write(vt_, buffer, static_cast<size_t>(n));
        }
    }

    // Waits until everything written to the terminal so far has been read: a marker sent after it
    // through the same pty comes out behind it.
    bool sync() {
        // An operating system command that draws nothing; its closing \x07 ends the sequence and
        // does not count as a bell. The number makes each marker different from the ones before.
        // It covers only output already written, so a test first waits for the child's report.
        const std::string marker = "\x1b]777;sync-" + std::to_string(++syncs_) + "\x07";
        if (write(slave_, marker.data(), marker.size()) != ssize_t(marker.size())) return false;
        const auto until = std::chrono::steady_clock::now() + kPatience;
        size_t at;
        // The search starts behind the previous marker. It runs over the stored bytes, so a marker
        // split between two reads is still found.
        while ((at = received_.find(marker, syncedTo_)) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd pfd{master_, POLLIN, 0};
            poll(&pfd, 1, 100);
            pump();
        }
        // Taken before syncedTo_ moves on: the bytes between the previous marker and this one,
        // without either marker.
        sinceLastSync_ = received_.substr(syncedTo_, at - syncedTo_);
        syncedTo_ = at + marker.size();
        return true;
    }
    // Reads the terminal until the condition holds (false when it does not within the patience).
    bool waitUntil(const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        // The condition is tested before the clock and before reading, so one that already holds
        // returns at once.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd pfd{master_, POLLIN, 0};
            poll(&pfd, 1, 100);
            pump();
        }
        return true;
    }

    // The bytes that came between the last two syncs.
    const std::string& sinceLastSync() const { return sinceLastSync_; }

    struct Cell {
        // 0 for a cell that has never been written; text() turns it into a space.
        char32_t glyph;
        int fg, bg;  // colour index, -1 for the terminal's default
        bool bold, blink;
    };
    Cell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, {row, col}, &c);
        auto index = [](const VTermColor& colour, bool foreground) {
            if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
            // A colour given as RGB has no index and comes back as -2, distinct from the -1 of a
            // default colour.
            return VTERM_COLOR_IS_INDEXED(&colour) ? int{colour.indexed.idx} : -2;
        };
        return {c.chars[0], index(c.fg, true), index(c.bg, false), bool(c.attrs.bold), bool(c.attrs.blink)};
    }
    // The glyphs of a row as code page 437 bytes ('?' where there is none), blanks as spaces.
    std::string text(int row) const {
        std::string line;
        for (int col = 0; col < cols_; ++col) {
            const char32_t glyph = cell(row, col).glyph;
            line += glyph == 0 ? ' ' : static_cast<char>(unicodeToCp437(glyph).value_or('?'));
        }
        return line;
    }
    std::string dump() const {
        std::string all;
        for (int row = 0; row < rows_; ++row) all += text(row) + "\n";
        return all;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }
    int bells() const { return bells_; }

private:
    static int onBell(void* user) {
        // The user pointer is the Terminal handed to vterm_screen_set_callbacks; a static function
        // has no other way to reach it.
        ++static_cast<Terminal*>(user)->bells_;
        return 1;
    }
    static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Terminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean;
        return 1;
    }
    void setWindow(int rows, int cols) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    int rows_, cols_;
    int master_ = -1, slave_ = -1;
    std::string slavePath_;
    termios original_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    // Grows for as long as the terminal lives and is never cut, because syncedTo_ is an offset
    // into it.
    std::string received_;
    size_t syncedTo_ = 0;
    std::string sinceLastSync_;
    int syncs_ = 0;
    int bells_ = 0;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
};

bool sameModes(const termios& a, const termios& b) {
    // Compared field by field, as padding in the struct could make a memcmp of the whole differ
    // for equal modes.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The child's end of the conversation: lines to the test, commands from it.
class ChildSide {
public:
    ChildSide(int reports, int commands) : reports_(reports), commands_(commands) {}
    void report(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] ssize_t n = write(reports_, text.data(), text.size());
    }
    // The next command, or "" when none came within the time given.
    std::string command(int timeoutMs = -1) {
        // With the default of -1 this waits without limit. The parent closing its end also wakes
        // it; the read then finds end of file and the result is "", so a loop waiting for a
        // certain command ends.
        pollfd pfd{commands_, POLLIN, 0};
        int ready;
        while ((ready = poll(&pfd, 1, timeoutMs)) < 0 && errno == EINTR) {}  // a resize signal
        if (ready <= 0) return "";
        std::string line;
        // Read one byte at a time, so that a second command already in the pipe stays there for
        // the next call.
        char ch;
        while (read(commands_, &ch, 1) == 1 && ch != '\n') line += ch;
        return line;
    }

private:
    int reports_, commands_;
};

// The defaults describe a child started from a shell on a capable terminal; a test overrides just
// the field it is about.
struct ChildOptions {
    const char* term = "xterm-256color";
    bool controllingTerminal = true;
    bool headlessSetting = false;
    bool stdioOnTerminal = true;  // as when started from a shell; else standard output is redirected
};

// A child process whose controlling terminal is the pty, running `body`.
class ConsoleChild {
public:
    ConsoleChild(Terminal& terminal, std::function<void(ChildSide&)> body, ChildOptions options = {})
        : terminal_(terminal) {
        int reports[2], commands[2];
        EXPECT_EQ(pipe(reports), 0);
        EXPECT_EQ(pipe(commands), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // Each side closes the ends it does not use. Otherwise its own copy would keep the
            // pipe open, and the other side's exit would not show as end of file.
            close(reports[0]);
            close(commands[1]);
            // A new session has no controlling terminal, and its leader gets one by opening a
            // terminal without O_NOCTTY, as below. When that open is skipped, the child has none
            // at all.
            setsid();
            if (options.controllingTerminal) {
                const int tty = open(terminal.slavePath().c_str(), O_RDWR);  // becomes ours
                if (options.stdioOnTerminal)
                    for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
            }
            // Set after the fork, so the environment of the test process and of later children is
            // untouched.
            setenv("TERM", options.term, 1);
            if (options.headlessSetting)
                setenv("VANDARA_CONSOLE", "headless", 1);
            else
                unsetenv("VANDARA_CONSOLE");
            // One test lets the child die of SIGSEGV; a limit of 0 keeps it from leaving a core
            // file.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            ChildSide side(reports[1], commands[0]);
            body(side);
            // Not exit(): the child is a copy of the test process and must not run its exit
            // handlers or flush its buffered output a second time. A body that returns thus gives
            // status 0.
            _exit(0);
        }
        close(reports[1]);
        close(commands[0]);
        reports_ = reports[0];
        commands_ = commands[1];
    }
    ~ConsoleChild() {
        // Reached with a live child when an ASSERT leaves the test early. A child that waitExit()
        // has already reaped is not signalled, since its process id may belong to another process
        // by then.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(reports_);
        close(commands_);
    }

    void signal(int sig) { kill(pid_, sig); }

    void tell(const std::string& command) {
        const std::string text = command + "\n";
        ASSERT_EQ(write(commands_, text.data(), text.size()), ssize_t(text.size()));
    }

    // The child's next report line; the terminal is read meanwhile so that the child never
    // blocks on a full pty.
    std::string next() {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < until) {
            // One read can bring several lines, so lines already held are handed out before the
            // pipe is read again.
            if (auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            pollfd fds[2] = {{reports_, POLLIN, 0}, {terminal_.master(), POLLIN, 0}};
            poll(fds, 2, 100);
            terminal_.pump();
            // Any event counts, a hang-up included, so the end of the child is noticed by the read
            // returning 0 and not only by the time running out.
            if (fds[0].revents) {
                char buffer[256];
                const ssize_t n = read(reports_, buffer, sizeof buffer);
                if (n <= 0) return "<child gone>";
                pending_.append(buffer, static_cast<size_t>(n));
            }
        }
        // Like "<child gone>", a text that no child here reports, so the comparison in the test
        // fails and shows the reason.
        return "<no report>";
    }

    // How the child ended (a wait status), reading the terminal meanwhile.
    int waitExit() {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        int status = 0;
        // WNOHANG keeps the loop turning, so that the terminal is read even while the child writes
        // its last output on the way out.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "child did not end";
                // exited_ stays false here, so the destructor kills and reaps the child.
                return -1;
            }
            pollfd pfd{terminal_.master(), POLLIN, 0};
            poll(&pfd, 1, 20);
            terminal_.pump();
        }
        exited_ = true;
        return status;
    }

private:
    Terminal& terminal_;
    pid_t pid_ = -1;
    int reports_ = -1, commands_ = -1;
    std::string pending_;
    bool exited_ = false;
};

void put(int row, int col, std::string_view text, uint8_t attr) {
    // Going through unsigned char keeps code page 437 bytes above 0x7F at 128 to 255; as plain
    // char they could be negative.
    for (unsigned char ch : text) screen().setCell(row, col++, {ch, attr});
}

// A screen with text, a frame, shades and a blinking cell; the cursor at row 5, column 10.
void drawSample() {
    // Attributes hold the foreground in the low four bits, the background in the next three and
    // blinking in the top bit: 0x1E is background 1, blue, with foreground 14, yellow.
    screen().clear(0x07);
    put(0, 0, "Vandara", 0x1E);              // yellow on blue
    put(2, 10, "\xC9\xCD\xBB", 0x4F);        // white frame on red
    put(3, 0, "\xB0\xB1\xB2\xDB", 0x02);     // green shades, dark
    put(4, 0, "\x82\x94\xE0\x01", 0x8E);     // blinking yellow on black
    // Writing the bottom right cell can make a terminal wrap and scroll, which would move the
    // whole picture up.
    put(24, 79, "Z", 0x70);                  // the last cell: black on light grey
    screen().setCursor(5, 10);
}

void reportStart(ChildSide& side) { side.report(localConsoleActive() ? "active" : "headless"); }

void startOnSample(ChildSide& side) {
    // Drawn before the start and with no presentScreen() after it: the tests expect the start
    // itself to show what is already on the screen.
    drawSample();
    startLocalConsole(ConsoleMode::Automatic);
    reportStart(side);
}

// The PC colours that a cell shows, from its terminal colours: 16-colour terminals give the
// intensity as colours 8 to 15, 8-colour ones as bold; the default colours are light grey on
// black, as the console declares them.
int pcColour(int index, bool bold) {
    // ANSI numbers have red as bit 0 and blue as bit 2, the PC the other way round. Yellow sent as
    // 11 gives 11 & 7 = 3, mapped to 6, plus 8 for intensity: 14. Sent as 3 with bold it is 14 as
    // well.
    constexpr int kFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (index == -1) return -1;
    const int base = kFromAnsi[index & 7];
    return (index >= 8 || bold) ? base + 8 : base;
}
uint8_t pcAttr(const Terminal::Cell& c) {
    const int fg = c.fg == -1 ? 7 : pcColour(c.fg, c.bold);
    const int bg = c.bg == -1 ? 0 : pcColour(c.bg, false);
    // Puts the attribute byte together again: blinking yellow on black is 0x80 | 0 << 4 | 14 =
    // 0x8E. Bold was passed on for the foreground alone.
    return static_cast<uint8_t>((c.blink ? 0x80 : 0) | bg << 4 | fg);
}

struct TerminalKind {
    const char* term;
    int brightYellowIndex;  // what PC yellow (14) is sent as
    bool brightIsBold;
};
// googletest finds this by its name and argument type and prints the terminal's name instead of
// the raw bytes of the struct.
void PrintTo(const TerminalKind& kind, std::ostream* out) { *out << kind.term; }

class ConsoleDrawing : public testing::TestWithParam<TerminalKind> {};

TEST_P(ConsoleDrawing, DrawsCellsColoursAndCursorThenRestoresTheTerminal) {
    Terminal terminal(25, 80);
    ConsoleChild child(terminal, [](ChildSide& side) {
        startOnSample(side);
        // Holds the child still while the parent examines the first picture. The text of a command
        // does not matter here, just its arrival.
        side.command();
        screen().setCell(0, 0, {'W', 0x70});
        screen().setCursorVisible(false);
        presentScreen();
        tone(800, 0);
        tone(50, 0);  // too low to sound
        side.report("changed");
        side.command();
        presentScreen();
        side.report("unchanged");
        side.command();
        // Written while the alternate screen is still up, yet expected on the normal screen after
        // the stop, where the user can read it.
        writeConsole("closing line\r\n");
        stopLocalConsole();
        side.report("stopped");
        // Keeps the process alive during the last checks, so the restored terminal is the work of
        // stopLocalConsole() and not of the exit.
        side.command();
    }, {.term = GetParam().term});

    ASSERT_EQ(child.next(), "active");
    ASSERT_TRUE(terminal.sync());
    EXPECT_TRUE(terminal.altScreen());
    EXPECT_FALSE(sameModes(terminal.modes(), terminal.originalModes()));
    EXPECT_EQ(terminal.text(0).substr(0, 7), "Vandara") << terminal.dump();
    EXPECT_EQ(terminal.text(2).substr(10, 3), "\xC9\xCD\xBB");
    EXPECT_EQ(terminal.text(3).substr(0, 4), "\xB0\xB1\xB2\xDB");
    EXPECT_EQ(terminal.text(4).substr(0, 4), "\x82\x94\xE0\x01");
    EXPECT_EQ(terminal.cell(24, 79).glyph, U'Z');

    // Covers both ends of a word, a dark and a bright foreground, blinking, an untouched cell and
    // the last cell.
    struct Expect {
        int row, col;
        uint8_t attr;
    } colours[] = {{0, 0, 0x1E}, {0, 6, 0x1E}, {2, 11, 0x4F}, {3, 0, 0x02}, {4, 2, 0x8E}, {1, 0, 0x07}, {24, 79, 0x70}};
    for (const Expect& e : colours)
        EXPECT_EQ(int{pcAttr(terminal.cell(e.row, e.col))}, int{e.attr}) << "row " << e.row << " col " << e.col;
    // pcAttr() accepts either way of sending intensity, so the way chosen for this terminal is
    // checked on the raw cell.
    const Terminal::Cell yellow = terminal.cell(0, 0);
    EXPECT_EQ(yellow.fg, GetParam().brightYellowIndex);
    EXPECT_EQ(yellow.bold, GetParam().brightIsBold);
    const Terminal::Cell grey = terminal.cell(1, 0);  // sent as colours, whatever the terminal's theme
    EXPECT_EQ(grey.fg, 7);
    EXPECT_EQ(grey.bg, 0);
    EXPECT_EQ(terminal.cursor().row, 5);
    EXPECT_EQ(terminal.cursor().col, 10);
    EXPECT_TRUE(terminal.cursorVisible());

    child.tell("change");
    ASSERT_EQ(child.next(), "changed");
    ASSERT_TRUE(terminal.sync());
    EXPECT_EQ(terminal.cell(0, 0).glyph, U'W');
    EXPECT_EQ(int{pcAttr(terminal.cell(0, 0))}, 0x70);
    EXPECT_EQ(terminal.text(0).substr(1, 6), "andara");
    EXPECT_FALSE(terminal.cursorVisible());
    // A full redraw of 80 x 25 cells would take at least 2000 bytes, so this limit tells the two
    // apart.
    EXPECT_LT(terminal.sinceLastSync().size(), 64u) << "only the changed cell is sent";
    // Two tones were asked for, and the one at 50 must not have rung. The bell closing the sync
    // markers is not counted either.
    EXPECT_EQ(terminal.bells(), 1);

    child.tell("present again");
    ASSERT_EQ(child.next(), "unchanged");
    ASSERT_TRUE(terminal.sync());
    // Presenting an unchanged screen sends nothing, not even a cursor movement.
    EXPECT_EQ(terminal.sinceLastSync(), "");

    child.tell("stop");
    ASSERT_EQ(child.next(), "stopped");
    ASSERT_TRUE(terminal.sync());
    EXPECT_TRUE(sameModes(terminal.modes(), terminal.originalModes()));
    EXPECT_FALSE(terminal.altScreen());
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_NE(terminal.dump().find("closing line"), std::string::npos) << terminal.dump();
    child.tell("exit");
    EXPECT_EQ(child.waitExit(), 0);
}

// The two kinds cover both ways of sending intensity. The test names are spelled out because
// googletest does not accept the hyphen in "xterm-256color".
INSTANTIATE_TEST_SUITE_P(Terminals, ConsoleDrawing,
                         testing::Values(TerminalKind{"xterm-256color", 11, false}, TerminalKind{"xterm", 3, true}),
                         [](const auto& test) { return std::string(test.param.term) == "xterm" ? "xterm8" : "xterm256"; });

TEST(LocalConsole, KeysTypedArriveInTheQueue) {
    Terminal terminal(25, 80);
    // Standard input and output are not the pty here, so the console has to reach the keyboard
    // through the controlling terminal.
    ConsoleChild child(terminal, [](ChildSide& side) {
        startLocalConsole(ConsoleMode::Automatic);
        reportStart(side);
        // The 5 ms wait for a command doubles as the pause between looks at the queue; a time-out
        // gives "", which keeps the loop going.
        while (side.command(5) != "exit") {
            while (auto keystroke = keyboardQueue().pop())
                side.report(std::to_string(keystroke->ch) + "/" + std::to_string(keystroke->scan));
            if (takeCtrlBreak()) side.report("break");
        }
        stopLocalConsole();
    }, {.stdioOnTerminal = false});
    ASSERT_EQ(child.next(), "active");

    // Each arrives as the PC keystroke: character code / scan code.
    struct Case {
        std::string bytes;
        std::string report;
    } cases[] = {
        {"a", "97/30"},
        {"\r", "13/28"},           // Enter, not turned into a line feed
        {"\n", "10/28"},           // Ctrl-Enter
        {"\x1b[A", "0/72"},        // Up
        {"\x1bOP", "0/59"},        // F1
        {"\x1b[5;5~", "0/132"},    // Ctrl-PgUp
        {"\x1bs", "0/31"},         // Alt-S
        {"\x13", "19/31"},         // Ctrl-S: no flow control
        {"\x11", "17/16"},         // Ctrl-Q
        {"\x1a", "26/44"},         // Ctrl-Z: no suspend
        {"\x03", "break"},         // no interrupt signal: Ctrl-Break
        {"\xc3\xa9", "130/0"},     // code page 437's e acute
        {"\x1b", "27/1"},          // Esc, after the time-out
        {"\x1b[1;5Dz", "122/44"},  // an unknown sequence leaves nothing behind
    };
    // The report for one key is awaited before the next is typed. A lone Esc followed at once by
    // other bytes could be taken for the start of a sequence.
    for (const Case& c : cases) {
        terminal.type(c.bytes);
        EXPECT_EQ(child.next(), c.report) << "typed " << testing::PrintToString(c.bytes);
    }
    child.tell("exit");
    EXPECT_EQ(child.waitExit(), 0);
    EXPECT_TRUE(sameModes(terminal.modes(), terminal.originalModes()));
}

TEST(LocalConsole, SmallTerminalGetsAMessageUntilItGrows) {
    // One row short of the 25 that the screen needs, while the width is just enough.
    Terminal terminal(24, 80);
    ConsoleChild child(terminal, [](ChildSide& side) {
        startOnSample(side);
        while (side.command() == "present") {
            presentScreen();
            side.report("presented");
        }
        stopLocalConsole();
    });
    ASSERT_EQ(child.next(), "active");
    ASSERT_TRUE(terminal.sync());
    const std::string small = terminal.dump();
    EXPECT_NE(small.find("at least 80 x 25"), std::string::npos) << small;
    EXPECT_NE(small.find("This one is 80 x 24"), std::string::npos) << small;
    EXPECT_EQ(small.find("\xC9\xCD\xBB"), std::string::npos) << "no screen beside the message\n" << small;

    // The new size is in force before the command goes out, so the child's presentScreen() runs
    // with it.
    terminal.resize(25, 80);
    child.tell("present");
    ASSERT_EQ(child.next(), "presented");
    ASSERT_TRUE(terminal.sync());
    // The blank after the name is part of the check: a remnant of the message would show there.
    EXPECT_EQ(terminal.text(0).substr(0, 8), "Vandara ") << terminal.dump();
    EXPECT_EQ(terminal.text(2).substr(10, 3), "\xC9\xCD\xBB");
    EXPECT_EQ(terminal.text(1).substr(0, 45), std::string(45, ' ')) << "the message is gone";

    // In a larger terminal the picture keeps its place at the top left: the last cell is still at
    // row 24, column 79, and the cursor at 5, 10.
    terminal.resize(30, 100);
    child.tell("present");
    ASSERT_EQ(child.next(), "presented");
    ASSERT_TRUE(terminal.sync());
    EXPECT_EQ(terminal.text(0).substr(0, 8), "Vandara ") << terminal.dump();
    EXPECT_EQ(terminal.cell(24, 79).glyph, U'Z');
    EXPECT_EQ(terminal.cursor().row, 5);
    EXPECT_EQ(terminal.cursor().col, 10);
    child.tell("exit");
    EXPECT_EQ(child.waitExit(), 0);
}

TEST(LocalConsole, TerminalRestoredWhenTheProcessDiesOfSigsegv) {
    Terminal terminal(25, 80);
    ConsoleChild child(terminal, [](ChildSide& side) {
        installSignalHandlers();
        // Hides the cursor, so that the handler has three things to undo: cursor, alternate screen
        // and modes.
        screen().setCursorVisible(false);
        startOnSample(side);
        side.command();
        raise(SIGSEGV);
    });
    ASSERT_EQ(child.next(), "active");
    ASSERT_TRUE(terminal.sync());
    ASSERT_TRUE(terminal.altScreen());
    ASSERT_FALSE(terminal.cursorVisible());
    ASSERT_FALSE(sameModes(terminal.modes(), terminal.originalModes()));

    child.tell("crash");
    const int status = child.waitExit();
    // The handler must restore the terminal and still let the process die of the signal, so that
    // its parent sees the true cause.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    ASSERT_TRUE(terminal.sync());
    EXPECT_TRUE(sameModes(terminal.modes(), terminal.originalModes()));
    EXPECT_FALSE(terminal.altScreen());
    EXPECT_TRUE(terminal.cursorVisible());
}

TEST(LocalConsole, HeadlessLeavesTheTerminalAlone) {
    struct Case {
        const char* name;
        ChildOptions options;
        ConsoleMode mode;
    } cases[] = {
        {"asked for", {}, ConsoleMode::Headless},
        {"by the setting", {.headlessSetting = true}, ConsoleMode::Automatic},
        {"no controlling terminal", {.controllingTerminal = false}, ConsoleMode::Automatic},
        {"a terminal that cannot place the cursor", {.term = "dumb"}, ConsoleMode::Automatic},
    };
    for (const Case& c : cases) {
        Terminal terminal(25, 80);
        ConsoleChild child(terminal, [mode = c.mode](ChildSide& side) {
            drawSample();
            // The console calls run in their usual order; without an active console they must
            // leave no trace on the terminal.
            startLocalConsole(mode);
            presentScreen();
            reportStart(side);
            stopLocalConsole();
        }, c.options);
        EXPECT_EQ(child.next(), "headless") << c.name;
        EXPECT_EQ(child.waitExit(), 0) << c.name;
        // The child has ended by now, so whatever it wrote lies before the marker.
        ASSERT_TRUE(terminal.sync());
        // What dump() gives for an untouched screen: 25 rows of 80 spaces, each with its line end.
        std::string blank;
        for (int row = 0; row < 25; ++row) blank += std::string(80, ' ') + "\n";
        EXPECT_EQ(terminal.dump(), blank) << c.name;
        EXPECT_FALSE(terminal.altScreen()) << c.name;
        EXPECT_TRUE(sameModes(terminal.modes(), terminal.originalModes())) << c.name;
    }
}

// The real program, ended by a signal while it shows its screen, leaves the terminal as it was.
TEST(LocalConsole, ProgramEndedBySignalRestoresTheTerminal) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // data.
    const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                       ("vandara-console-" + std::to_string(getpid()));
    std::filesystem::create_directories(data);
    const std::string setup = std::string(VANDARA_SETUP_BINARY) + " " + data.string() + " >/dev/null 2>&1";
    [[maybe_unused]] int ignored = std::system(setup.c_str());
    struct Case {
        int sig;
        bool dies;  // of the signal itself, rather than ending through its exit procedure
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGSEGV, true}};
    for (auto [sig, dies] : cases) {
        Terminal terminal(25, 80);
        ConsoleChild child(terminal, [&data](ChildSide& side) {
            // exec keeps the process id, the session and the controlling terminal, so
            // child.signal() reaches the program itself. It returns only on failure, and then the
            // report below is sent.
            if (chdir(data.c_str()) == 0) execl(VANDARA_BINARY, "vandara", "/LOCAL", static_cast<char*>(nullptr));
            side.report("could not start the program");
        });
        // The program does not speak over the pipes, so the switch to the alternate screen is the
        // sign that its console is up.
        ASSERT_TRUE(terminal.waitUntil([&] { return terminal.altScreen(); })) << strsignal(sig) << "\n" << terminal.dump();
        ASSERT_FALSE(sameModes(terminal.modes(), terminal.originalModes()));
        child.signal(sig);
        const int status = child.waitExit();
        // SIGTERM and SIGHUP must lead to an ordinary exit, with whatever code; SIGSEGV must show
        // in the wait status as the cause of death.
        if (dies)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << ": status " << status;
        else
            EXPECT_TRUE(WIFEXITED(status)) << strsignal(sig) << ": status " << status;
        ASSERT_TRUE(terminal.sync());
        EXPECT_TRUE(sameModes(terminal.modes(), terminal.originalModes())) << strsignal(sig);
        EXPECT_FALSE(terminal.altScreen()) << strsignal(sig);
        EXPECT_TRUE(terminal.cursorVisible()) << strsignal(sig);
    }
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace vandara::platform
