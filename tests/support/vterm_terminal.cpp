// libvterm as the caller's terminal.
#include "support/vterm_terminal.h"

#include <vterm.h>

#include <stdexcept>

#include "support/vterm_cp437.h"

namespace vandara::test {

namespace {

// ANSI colour index to PC colour number, and back: the mapping is its own inverse.
constexpr uint8_t kPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int pcForeground(const VTermColor& color) {
    if (!VTERM_COLOR_IS_INDEXED(&color)) return 7;
    const int idx = color.indexed.idx;
    if (idx < 8) return kPcColor[idx];
    if (idx < 16) return kPcColor[idx - 8] | 8;
    return 7;
}

int pcBackground(const VTermColor& color) {
    if (!VTERM_COLOR_IS_INDEXED(&color) || color.indexed.idx >= 8) return 0;
    return kPcColor[color.indexed.idx];
}

}  // namespace

VtermTerminal::VtermTerminal(int rows, bool autowrap) : rows_(rows) {
    if (rows < 23 || rows > 25) throw std::invalid_argument("a caller's terminal has 23 to 25 rows");
    vt_ = vterm_new(rows, kCols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    static VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* value, void* self) { return setProperty(prop, value, self); };
        c.bell = bell;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    if (!autowrap) feed("\x1b[?7l");
}

VtermTerminal::~VtermTerminal() { vterm_free(vt_); }

void VtermTerminal::feed(std::string_view bytes) {
    feedUtf8(cp437ToUtf8(bytes));
}

void VtermTerminal::feedUtf8(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string VtermTerminal::takeAnswers() {
    std::string answers(vterm_output_get_buffer_current(vt_), '\0');
    answers.resize(vterm_output_read(vt_, answers.data(), answers.size()));
    return answers;
}

platform::ScreenCell VtermTerminal::cell(int row, int col) const {
    VTermScreenCell vc{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &vc) || vc.chars[0] == 0) return {};
    const int byte = cp437FromGlyph(vc.chars[0]);
    int attr = pcForeground(vc.fg) | pcBackground(vc.bg) << 4;
    if (vc.attrs.bold) attr |= 8;
    if (vc.attrs.blink) attr |= 0x80;
    return {static_cast<uint8_t>(byte < 0 ? '?' : byte), static_cast<uint8_t>(attr)};
}

bool VtermTerminal::reverse(int row, int col) const {
    VTermScreenCell vc{};
    return vterm_screen_get_cell(screen_, VTermPos{row, col}, &vc) && vc.attrs.reverse;
}

int VtermTerminal::cursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos.row;
}

int VtermTerminal::cursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos.col;
}

int VtermTerminal::setProperty(int prop, void* value, void* self) {
    auto* terminal = static_cast<VtermTerminal*>(self);
    const char* text = static_cast<VTermValue*>(value)->string;
    if (prop == VTERM_PROP_TITLE) terminal->title_ = text ? text : "";
    if (prop == VTERM_PROP_ICONNAME) terminal->iconName_ = text ? text : "";
    return 1;
}

int VtermTerminal::bell(void* self) {
    static_cast<VtermTerminal*>(self)->rang_ = true;
    return 1;
}

std::string VtermTerminal::rowText(int row) const {
    std::string bytes;
    for (int col = 0; col < kCols; ++col) {
        const uint8_t ch = cell(row, col).ch;
        bytes += static_cast<char>(ch == 0 ? '.' : ch);
    }
    return cp437ToUtf8(bytes);
}

}  // namespace vandara::test
