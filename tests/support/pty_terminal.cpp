// openpty(3), with non-blocking reads of the master.
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace vandara::test {

PtyTerminal::PtyTerminal(int rows, Glyphs glyphs, bool raw, bool autowrap, bool answers)
    : glyphs_(glyphs), answers_(answers), screen_(rows, autowrap) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = VtermTerminal::kCols;
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    slavePath_ = name;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (raw) {
        termios modes{};
        tcgetattr(slave_, &modes);
        cfmakeraw(&modes);
        tcsetattr(slave_, TCSANOW, &modes);
    }
}

PtyTerminal::PtyTerminal(int fd, int rows, bool telnet, bool answers)
    : glyphs_(Glyphs::Cp437), answers_(answers), telnet_(telnet), screen_(rows, true), master_(fd) {
    if (master_ < 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyTerminal::~PtyTerminal() { hangUp(); }

void PtyTerminal::feedScreen(std::string_view bytes) {
    if (glyphs_ == Glyphs::Utf8) {
        screen_.feedUtf8(bytes);
        return;
    }
    if (!telnet_) {
        screen_.feed(bytes);
        return;
    }
    std::string data;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (telnetState_) {
            case 0:
                if (b == 255)
                    telnetState_ = 1;
                else
                    data += c;
                break;
            case 1:
                if (b == 255) data += c;  // a doubled 255 is one data byte
                telnetState_ = b == 255 ? 0 : b == 250 ? 3 : b >= 251 ? 2 : 0;
                break;
            case 2: telnetState_ = 0; break;
            case 3: if (b == 255) telnetState_ = 4; break;
            case 4: telnetState_ = b == 240 ? 0 : 3; break;
        }
    }
    screen_.feed(data);
}

void PtyTerminal::send(std::string_view bytes) const {
    // A door that takes nothing for this long is stuck; the test finds out from what it sees.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!bytes.empty() && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The door has not taken the last bytes yet: wait until there is room again.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return;
            pollfd room{master_, POLLOUT, 0};
            poll(&room, 1, static_cast<int>(left));
            continue;
        }
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

int PtyTerminal::unread() const {
    int waiting = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

bool PtyTerminal::readAvailable() {
    bool any = false;
    char buffer[4096];
    for (;;) {
        if (master_ < 0 || !reading_) return any;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return any;
        const std::string_view bytes(buffer, static_cast<size_t>(n));
        received_.append(bytes);
        feedScreen(bytes);
        const std::string answers = screen_.takeAnswers();
        if (answers_) send(answers);
        any = true;
    }
}

void PtyTerminal::hangUp() {
    for (int* fd : {&master_, &slave_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

platform::TextScreen::Cells shownCells(const VtermTerminal& screen) {
    using platform::TextScreen;
    TextScreen::Cells cells{};
    for (int row = 0; row < screen.rows(); ++row)
        for (int col = 0; col < TextScreen::kCols; ++col) {
            platform::ScreenCell cell = screen.cell(row, col);
            if (cell.ch == 0) cell.ch = ' ';
            cells[static_cast<size_t>(row * TextScreen::kCols + col)] = cell;
        }
    return cells;
}

int firstDifferentRow(const platform::TextScreen::Cells& a, const platform::TextScreen::Cells& b, int rows) {
    using platform::TextScreen;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < TextScreen::kCols; ++col) {
            const size_t i = static_cast<size_t>(row * TextScreen::kCols + col);
            if (a[i] != b[i]) return row;
        }
    return -1;
}

}  // namespace vandara::test
