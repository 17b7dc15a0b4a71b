// The colour translation table and the current colour.
#include "forms/colors.h"

namespace vandara::rt {

namespace {
constexpr ColorTable makeIdentity() {
    ColorTable table{};
    for (int i = 0; i < 32; ++i) table[i] = static_cast<uint8_t>(i);
    return table;
}
constexpr ColorTable kIdentity = makeIdentity();
ColorTable installed = kIdentity;
Color current{};
}  // namespace

const ColorTable& identityColorTable() { return kIdentity; }
void installColorTable(const ColorTable& table) { installed = table; }
const ColorTable& colorTable() { return installed; }

uint8_t& displayFlags() {
    static uint8_t flags = 0;
    return flags;
}

uint8_t attributeFor(int foreground, int background) {
    const int fg = installed[foreground & 31];
    const int bg = installed[background & 31];
    const uint8_t blink = fg & 16 ? 0x80 : 0;
    if (displayFlags() & kMonochromeDisplay) {
        if ((bg & 7) != 0) return 0x70 | blink;
        if ((fg & 0x0F) == 0) return blink;
        return ((fg & 8) ? 0x0F : 0x07) | blink;
    }
    return static_cast<uint8_t>((fg & 0x0F) | ((bg & 7) << 4) | blink);
}

Color Color::fromByte(uint8_t byte) {
    return Color{(byte & 0x0F) | (byte & 0x80 ? 16 : 0), (byte >> 4) & 7};
}

void setColor(int foreground, int background) { current = Color{foreground, background}; }
void setColor(Color color) { current = color; }
void setDefaultColor() { current = defaultColor(); }
Color currentColor() { return current; }
Color defaultColor() { return Color{7, 0}; }

}  // namespace vandara::rt
