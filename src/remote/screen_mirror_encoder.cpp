// The encoder of the screen mirror: its emitters and the look-alikes of the line-drawing characters.
#include "remote/screen_mirror_encoder.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <string_view>

#include "platform/caller_charset.h"
#include "platform/cp437.h"

namespace vandara::bbs1 {

namespace {

// Look-alikes by ranges of characters; whatever no range names becomes a space.
struct LookAlike {
    uint8_t first;
    uint8_t last;
    uint8_t ascii;
};
constexpr LookAlike kLookAlikes[] = {
    {0xAA, 0xAB, '.'},  {0xB3, 0xB6, '|'}, {0xB7, 0xB8, '.'}, {0xB9, 0xBA, '|'},  {0xBB, 0xBB, '.'},
    {0xBC, 0xBE, '\''}, {0xBF, 0xBF, '.'}, {0xC0, 0xC0, '`'}, {0xC1, 0xC2, '-'},  {0xC3, 0xC3, '|'},
    {0xC4, 0xC4, '-'},  {0xC5, 0xC5, '+'}, {0xC6, 0xC7, '|'}, {0xC8, 0xC8, '`'},  {0xC9, 0xC9, '.'},
    {0xCA, 0xCB, '-'},  {0xCC, 0xCC, '|'}, {0xCD, 0xCD, '-'}, {0xCE, 0xCE, '+'},  {0xCF, 0xD2, '-'},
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

Rendition renditionOf(uint8_t attribute, bool monochrome) {
    const int foreground = attribute & 0x0F;
    return {foreground, (attribute >> 4) & 7, (attribute & 0x80) != 0, foreground > 7, monochrome && foreground == 0};
}

}  // namespace

void Encoder::append(std::string_view bytes) {
    assert(output_ && "beginOutput names the buffer first");
    std::string& out = *output_;
    const size_t end = static_cast<size_t>(outputLength) + bytes.size();
    if (out.size() < end) out.resize(std::max(end, out.size() * 2));
    std::copy(bytes.begin(), bytes.end(), out.begin() + outputLength);
    outputLength = static_cast<int32_t>(end);
}

void Encoder::appendNumber(int value) {
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    append({digits, result.ptr});
}

const std::array<uint8_t, 128> boxToAscii = buildBoxToAscii();

void Encoder::beginOutput(std::string& buffer) {
    output_ = &buffer;
    outputLength = 0;
}

void Encoder::appendByte(uint8_t byte) { append({reinterpret_cast<const char*>(&byte), 1}); }

void Encoder::appendCharacter(uint8_t ch) {
    if (platform::isControlByte(ch)) appendByte(platform::kGlyphEscape);
    appendByte(ch);
}

void Encoder::emitPosition(int row, int col) {
    append("\x1b[");
    appendNumber(row + 1);
    append(";");
    appendNumber(col + 1);
    append("H");
    remoteRow = static_cast<int16_t>(row);
    remoteCol = static_cast<int16_t>(col);
    cursorTracking = true;
}

void Encoder::emitAttributeReset() {
    append("\x1b[0m");
    remoteBlink = remoteBold = remoteReverse = false;
}

void Encoder::emitResetHome() {
    emitAttributeReset();
    append("\x1b[H");
}

void Encoder::emitCharacter(platform::ScreenCell cell, int row, int col) {
    // A terminal that does not wrap at column 80 still starts each row in the right place.
    if (lineReset != 0 && col == 0) emitPosition(row, 0);
    appendCharacter(cell.ch);
    if (++remoteCol == platform::TextScreen::kCols) {
        remoteCol = 0;
        ++remoteRow;
    }
}

void Encoder::emitAttributedCharacter(platform::ScreenCell cell, int row, int col) {
    const Rendition want = renditionOf(cell.attr, monochrome);
    lastAttribute = cell.attr;

    // Attributes go off only all together.
    if ((!want.blink && remoteBlink) || (!want.bold && remoteBold) || (!want.reverse && remoteReverse))
        emitAttributeReset();
    if (want.blink && !remoteBlink) {
        remoteBlink = true;
        append("\x1b[5m");
    }
    if (want.reverse && !remoteReverse) {
        remoteReverse = true;
        append("\x1b[7m");
    }
    if (!monochrome) {
        if (want.bold && !remoteBold) {
            remoteBold = true;
            append("\x1b[1m");
        }
        const char colors[] = {
            '\x1b', '[', '3', kAnsiColorDigit[want.foreground & 7], ';', '4', kAnsiColorDigit[want.background], 'm'};
        append({colors, sizeof colors});
    }
    emitCharacter(cell, row, col);
}

void translateLineDrawing(platform::TextScreen::Cells& cells) {
    for (platform::ScreenCell& cell : cells)
        if (cell.ch >= 0x80) cell.ch = boxToAscii[cell.ch - 0x80];
}

}  // namespace vandara::bbs1
