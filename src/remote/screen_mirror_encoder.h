// The encoder of the screen mirror: cells to ANSI cursor positions, attribute sequences and
// characters, with a model of what the caller's terminal has switched on and where its cursor is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace vandara::bbs1 {

// Matches no attribute byte: the next cell sent carries its attribute.
constexpr int16_t kNoAttribute = 999;

class Encoder {
public:
    // The emitters append to `buffer` from its first byte until the next call; outputLength := 0.
    void beginOutput(std::string& buffer);
    void appendByte(uint8_t byte);
    // A screen cell's character byte; one that a terminal would act on goes marked to be shown
    // (kGlyphEscape), and the line sends its glyph or a blank.
    void appendCharacter(uint8_t ch);

    void emitPosition(int row, int col);
    void emitAttributeReset();
    void emitResetHome();
    void emitCharacter(platform::ScreenCell cell, int row, int col);
    void emitAttributedCharacter(platform::ScreenCell cell, int row, int col);

    int32_t outputLength = 0;  // wider than a SHORT: a raised MAXLENGTH must not wrap it

    // The caller's cursor, counted from 0; a wrap past column 80 is assumed.
    int16_t remoteRow = 0;
    int16_t remoteCol = 0;
    bool cursorTracking = false;  // on from the first cursor position sent

    bool remoteBlink = false;
    bool remoteBold = false;
    bool remoteReverse = false;
    int16_t lastAttribute = kNoAttribute;

    // The caller's terminal, as the sign-on found it.
    bool monochrome = false;
    uint8_t lineReset = 0;
    bool translateLines = false;

private:
    void append(std::string_view bytes);
    void appendNumber(int value);

    std::string* output_ = nullptr;  // the caller's buffer for the current call
};

// ASCII look-alike of each character 0x80 to 0xFF, for terminals without line-drawing glyphs.
extern const std::array<uint8_t, 128> boxToAscii;

// Replaces every character of 0x80 and above by its look-alike; attributes stay.
void translateLineDrawing(platform::TextScreen::Cells& cells);

}  // namespace vandara::bbs1
