// The colour translation table and the current colour.
#include "forms/colors.h"

#include "control/context.h"

namespace vandara::rt {

namespace {
// Keeps the session's translation table, current colour and display flags in the context and turns
// colour pairs into PC attribute bytes. Colours are stored untranslated and pass through the table
// only in attributeFor, so a newly installed table affects what is drawn from then on, not the
// cells already on the screen.
constexpr ColorTable makeIdentity() {
    ColorTable table{};
    for (int i = 0; i < 32; ++i) table[i] = static_cast<uint8_t>(i);
    return table;
}
constexpr ColorTable kIdentity = makeIdentity();

// The session's colours, a part of the context.
struct Colors {
    static constexpr ContextPart kPart = ContextPart::Colors;
    ColorTable installed = kIdentity;
    Color current{};
    uint8_t displayFlags = 0;
};

Colors& colors() { return context().part<Colors>(); }
}  // namespace

const ColorTable& identityColorTable() { return kIdentity; }
void installColorTable(const ColorTable& table) { colors().installed = table; }
const ColorTable& colorTable() { return colors().installed; }

uint8_t& displayFlags() { return colors().displayFlags; }

// The masks keep the index inside the 32 entries. With the identity table, 30 on 1 gives 0x0E |
// 0x10 | 0x80 = 0x9E, blinking yellow on blue.
uint8_t attributeFor(int foreground, int background) {
    const Colors& state = colors();
    const int fg = state.installed[foreground & 31];
    const int bg = state.installed[background & 31];
    const uint8_t blink = fg & 16 ? 0x80 : 0;
    if (state.displayFlags & kMonochromeDisplay) {
        // The background is tested first: anything but black becomes reverse video whatever the
        // foreground, while black on black stays invisible.
        if ((bg & 7) != 0) return 0x70 | blink;
        if ((fg & 0x0F) == 0) return blink;
        return ((fg & 8) ? 0x0F : 0x07) | blink;
    }
    return static_cast<uint8_t>((fg & 0x0F) | ((bg & 7) << 4) | blink);
}

void setColor(int foreground, int background) { colors().current = Color{foreground, background}; }
void setColor(Color color) { colors().current = color; }
void setDefaultColor() { colors().current = defaultColor(); }
Color currentColor() { return colors().current; }
Color defaultColor() { return Color{7, 0}; }

}  // namespace vandara::rt
