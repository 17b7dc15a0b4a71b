// The encoder of the screen mirror and the terminal settings the sign-on makes.
#include "remote/bbs_1_encoder.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <string_view>

#include "remote/bbs_1.h"

namespace vandara::bbs1 {

EncoderState encoder;

namespace {

// Look-alikes by ranges of characters; whatever no range names becomes a space.
struct LookAlike {
    uint8_t first;
    uint8_t last;
    uint8_t ascii;
};
constexpr LookAlike kLookAlikes[] = {
    {0xAA, 0xAB, '.'},  {0xB3, 0xB6, '|'}, {0xB7, 0xB8, '.'}, {0xB9, 0xBA, '|'}, {0xBB, 0xBB, '.'},
    {0xBC, 0xBE, '\''}, {0xBF, 0xBF, '.'}, {0xC0, 0xC0, '`'}, {0xC1, 0xC2, '-'}, {0xC3, 0xC3, '|'},
    {0xC4, 0xC4, '-'},  {0xC5, 0xC5, '+'}, {0xC6, 0xC7, '|'}, {0xC8, 0xC8, '`'}, {0xC9, 0xC9, '.'},
    {0xCA, 0xCB, '-'},  {0xCC, 0xCC, '|'}, {0xCD, 0xCD, '-'}, {0xCE, 0xCE, '+'}, {0xCF, 0xD2, '-'},
    {0xD3, 0xD4, '`'},  {0xD5, 0xD6, '.'}, {0xD7, 0xD8, '+'}, {0xD9, 0xD9, '\''}, {0xDA, 0xDA, '.'},
};

constexpr std::array<uint8_t, 128> buildBoxToAscii() {
    std::array<uint8_t, 128> table{};
    table.fill(' ');
    for (const LookAlike& range : kLookAlikes)
        for (int ch = range.first; ch <= range.last; ++ch) table[ch - 0x80] = range.ascii;
    return table;
}

// PC colour number to the digit of the ANSI colour.
constexpr char kAnsiColorDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

struct Rendition {
    int foreground;
    int background;
    bool blink;
    bool bold;
    bool reverse;
};

Rendition renditionOf(uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    return {foreground, (attribute >> 4) & 7, (attribute & 0x80) != 0, foreground > 7,
            encoder.monochrome && foreground == 0};
}

void append(std::string_view bytes) {
    assert(encoder.output && "beginOutput names the buffer first");
    std::string& out = *encoder.output;
    const size_t end = static_cast<size_t>(encoder.outputLength) + bytes.size();
    if (out.size() < end) out.resize(std::max(end, out.size() * 2));
    std::copy(bytes.begin(), bytes.end(), out.begin() + encoder.outputLength);
    encoder.outputLength = static_cast<int32_t>(end);
}

void appendNumber(int value) {
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    append({digits, result.ptr});
}

}  // namespace

const std::array<uint8_t, 128> boxToAscii = buildBoxToAscii();

void beginOutput(std::string& buffer) {
    encoder.output = &buffer;
    encoder.outputLength = 0;
}

void appendByte(uint8_t byte) { append({reinterpret_cast<const char*>(&byte), 1}); }

void emitPosition(int row, int col) {
    append("\x1b[");
    appendNumber(row + 1);
    append(";");
    appendNumber(col + 1);
    append("H");
    encoder.remoteRow = static_cast<int16_t>(row);
    encoder.remoteCol = static_cast<int16_t>(col);
    encoder.cursorTracking = true;
}

void emitAttributeReset() {
    append("\x1b[0m");
    encoder.remoteBlink = encoder.remoteBold = encoder.remoteReverse = false;
}

void emitResetHome() {
    emitAttributeReset();
    append("\x1b[H");
}

void emitCharacter(platform::ScreenCell cell, int row, int col) {
    // A terminal that does not wrap at column 80 still starts each row in the right place.
    if (encoder.lineReset != 0 && col == 0) emitPosition(row, 0);
    appendByte(cell.ch);
    if (++encoder.remoteCol == platform::TextScreen::kCols) {
        encoder.remoteCol = 0;
        ++encoder.remoteRow;
    }
}

void emitAttributedCharacter(platform::ScreenCell cell, int row, int col) {
    const Rendition want = renditionOf(cell.attr);
    encoder.lastAttribute = cell.attr;

    // Attributes go off only all together.
    if ((!want.blink && encoder.remoteBlink) || (!want.bold && encoder.remoteBold) ||
        (!want.reverse && encoder.remoteReverse))
        emitAttributeReset();
    if (want.blink && !encoder.remoteBlink) {
        encoder.remoteBlink = true;
        append("\x1b[5m");
    }
    if (want.reverse && !encoder.remoteReverse) {
        encoder.remoteReverse = true;
        append("\x1b[7m");
    }
    if (!encoder.monochrome) {
        if (want.bold && !encoder.remoteBold) {
            encoder.remoteBold = true;
            append("\x1b[1m");
        }
        const char colors[] = {'\x1b', '[', '3', kAnsiColorDigit[want.foreground & 7], ';', '4',
                               kAnsiColorDigit[want.background], 'm'};
        append({colors, sizeof colors});
    }
    emitCharacter(cell, row, col);
}

void translateLineDrawing(platform::TextScreen::Cells& cells) {
    for (platform::ScreenCell& cell : cells)
        if (cell.ch >= 0x80) cell.ch = boxToAscii[cell.ch - 0x80];
}

}  // namespace vandara::bbs1

namespace vandara {

void COLORMODE(int16_t n) { bbs1::encoder.monochrome = (n == 0); }
void XLATELINES(int16_t n) { bbs1::encoder.translateLines = (n != 0); }
void LINERESET(int16_t n) { bbs1::encoder.lineReset = static_cast<uint8_t>(n & 0xFF); }

}  // namespace vandara
