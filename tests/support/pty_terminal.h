// The test's end of a pseudo-terminal (or a socket) that the door draws on or talks over: the
// master, every byte that came from it, and the screen libvterm makes of those bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_screen.h"
#include "support/vterm_terminal.h"

namespace vandara::test {

class PtyTerminal {
public:
    enum class Glyphs {
        Cp437,  // a caller's PC-font terminal: bytes of 0x7F and above are code page 437 glyphs
        Utf8,   // a terminal that takes UTF-8, as the local console writes it
    };

    // A new pty of 80 columns and `rows` rows. With `raw` its line discipline passes bytes as they
    // are from the start, before the door opens its side and sets its own modes. The slave stays
    // open here as well, so reading the master never fails for want of a slave. Without
    // `autowrap` the screen keeps a character written in column 80 there, as some terminals do.
    // With `answers` the terminal's answers (where its cursor stands, say) go back to the door.
    PtyTerminal(int rows, Glyphs glyphs, bool raw, bool autowrap = true, bool answers = false);
    // The test's end of another kind of line, such as a socket, taken over (-1: no line). Over a
    // telnet connection the screen gets the data without the telnet commands, 255 undoubled.
    PtyTerminal(int fd, int rows, bool telnet, bool answers = false);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }  // -1 after hangUp

    void send(std::string_view bytes) const;
    // Bytes sent that the door has not read from its side of the pty yet (0 on other lines).
    int unread() const;

    // Takes whatever waits at the master, without waiting, and answers it when the terminal
    // answers. True when anything came. A terminal that has stopped reading takes nothing.
    bool readAvailable();
    // The caller's terminal program stops taking what the door sends.
    void stopReading() { reading_ = false; }

    // Everything received, and what came after the mark (the end of the last step looked at).
    const std::string& received() const { return received_; }
    std::string_view sinceMark() const { return std::string_view(received_).substr(mark_); }
    void setMark() { mark_ = received_.size(); }

    const VtermTerminal& screen() const { return screen_; }
    // Bytes that reach the screen but not the door, as line noise would.
    void disturb(std::string_view bytes) { screen_.feed(bytes); }

    // Closes both ends: the door's side reads end of file, which is a dropped carrier.
    void hangUp();

private:
    void feedScreen(std::string_view bytes);

    Glyphs glyphs_;
    bool answers_;
    bool reading_ = true;
    bool telnet_ = false;
    int telnetState_ = 0;  // 0 data, 1 after IAC, 2 option byte next, 3 sub-negotiation, 4 IAC in it
    VtermTerminal screen_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string received_;
    size_t mark_ = 0;
};

// What a screen shows, as text-screen cells: a cell never drawn is a blank, as the local console
// draws an empty cell; rows the screen lacks are empty.
platform::TextScreen::Cells shownCells(const VtermTerminal& screen);

// The first of rows 0 to rows - 1 in which the two differ, or -1.
int firstDifferentRow(const platform::TextScreen::Cells& a, const platform::TextScreen::Cells& b, int rows);

}  // namespace vandara::test
