// Draws the PC text screen on a terminal with ncursesw: code page 437 glyphs, PC colours, cursor.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/text_screen.h"

typedef struct screen SCREEN;

namespace vandara::platform {

class ConsolePainter {
public:
    // Sets up ncurses on the open terminal (a UTF-8 character type is chosen so that the glyphs
    // can be written); nullptr, with the reason in `why`, when the terminal type is not set, not
    // known or cannot place the cursor.
    static std::unique_ptr<ConsolePainter> open(int terminalFd, std::string& why);
    ~ConsolePainter();  // leaves ncurses: the terminal's own modes and screen come back
    ConsolePainter(const ConsolePainter&) = delete;
    ConsolePainter& operator=(const ConsolePainter&) = delete;

    // Brings the terminal in step with the screen, drawing only the cells that changed. A
    // terminal smaller than the screen gets a message instead.
    void present(const TextScreen& screen);

    // The terminal's size changed: takes the new size and redraws everything at the next present.
    void resize();

    void bell();

private:
    enum class Colours {
        Sixteen,       // 16 foregrounds: intensity is a bright colour
        EightAndBold,  // 8 colours: intensity is bold
        None,          // monochrome: intensity is bold, a background is reverse video
    };
    struct Pen {
        unsigned attrs = 0;  // ncurses attribute bits
        short pair = 0;
    };

    ConsolePainter(SCREEN* screen, FILE* out, FILE* in, int fd);
    void setUpPens();
    void drawCell(int row, int col, ScreenCell cell);
    void showTooSmall(int rows, int cols);

    SCREEN* screen_;
    FILE* out_;
    FILE* in_;
    int fd_;
    Colours colours_ = Colours::None;
    std::array<Pen, 256> pens_{};  // by PC attribute byte
    TextScreen::Cells drawn_{};    // what the terminal shows
    uint64_t drawnGeneration_ = 0;
    bool redrawAll_ = true;                    // nothing known about the terminal's cells
    int cursorShown_ = -1;                     // the visibility last set: -1 unknown, else 0 or 1
    int tooSmallRows_ = 0, tooSmallCols_ = 0;  // the size the message was drawn for
};

}  // namespace vandara::platform
