// Colours: foreground 0-15 (+16 blinks), background 0-7, shown through the 32-entry colour
// translation table (value v through entry v + 1), and the current colour of direct output.
#pragma once

#include <array>
#include <cstdint>

namespace vandara::rt {

using ColorTable = std::array<uint8_t, 32>;

const ColorTable& identityColorTable();
void installColorTable(const ColorTable& table);
const ColorTable& colorTable();

// The PC attribute byte for a colour pair, through the installed table.
uint8_t attributeFor(int foreground, int background);

// Display-type flags. While kMonochromeDisplay is set, attributes are drawn in a monochrome form
// (light grey, bright white or reverse video, blink kept). Our screen shows colour, so it starts
// clear.
constexpr uint8_t kMonochromeDisplay = 2;
uint8_t& displayFlags();

// A colour written as one byte: background in the high nibble (bits 4-6), foreground in the low
// nibble, bit 7 making the foreground blink (+16). 0x1F is white on blue.
struct Color {
    int foreground = 7;
    int background = 0;
    static constexpr Color fromByte(uint8_t byte) {
        return Color{(byte & 0x0F) | (byte & 0x80 ? 16 : 0), (byte >> 4) & 7};
    }
    uint8_t attribute() const { return attributeFor(foreground, background); }
};

// The current colour used by direct output; the default is light grey on black.
void setColor(int foreground, int background);
void setColor(Color color);
void setDefaultColor();
Color currentColor();
Color defaultColor();

}  // namespace vandara::rt
