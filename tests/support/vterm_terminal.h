// The caller's terminal played by libvterm: 80 columns, 23 to 25 rows, fed the bytes a caller's
// PC-font terminal would receive, read back as screen cells to compare with the local screen.
// What the terminal answers (to a cursor position request, say) waits in takeAnswers.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_screen.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace vandara::test {

class VtermTerminal {
public:
    static constexpr int kCols = 80;

    // Autowrap off: a character in column 80 leaves the cursor there and the next overwrites it.
    explicit VtermTerminal(int rows = 24, bool autowrap = true);
    ~VtermTerminal();
    VtermTerminal(const VtermTerminal&) = delete;
    VtermTerminal& operator=(const VtermTerminal&) = delete;

    // Bytes as they come down the line; characters of 0x7F and above are drawn as their code
    // page 437 glyphs.
    void feed(std::string_view bytes);
    // Bytes from a UTF-8 terminal client, such as the local console drawing its glyphs.
    void feedUtf8(std::string_view bytes);

    // What the terminal has answered since the last call.
    std::string takeAnswers();

    int rows() const { return rows_; }

    // A cell as (code page 437 byte, PC attribute); rows and columns from 0. A cell never drawn
    // reads as character 0 with attribute 0, like an empty local cell. Colours the PC has no
    // number for read as light grey on black; reverse video has no attribute bit (see reverse).
    platform::ScreenCell cell(int row, int col) const;
    bool reverse(int row, int col) const;

    int cursorRow() const;
    int cursorCol() const;

    // One row as text, an undrawn cell as '.', for failure messages.
    std::string rowText(int row) const;

    // The window's title and icon name as the bytes fed have set them (empty until then), and
    // whether the terminal rang its bell.
    const std::string& title() const { return title_; }
    const std::string& iconName() const { return iconName_; }
    bool rang() const { return rang_; }

private:
    static int setProperty(int prop, void* value, void* self);
    static int bell(void* self);

    int rows_;
    std::string title_, iconName_;
    bool rang_ = false;
    VTerm* vt_;
    VTermScreen* screen_;
    VTermState* state_;
};

}  // namespace vandara::test
