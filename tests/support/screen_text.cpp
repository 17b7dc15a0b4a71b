// The screen's characters and attributes, rows and columns from 1.
#include "support/screen_text.h"

#include "platform/text_screen.h"

namespace vandara::test {

std::string screenText(int row, int col, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(platform::screen().cell(row - 1, col - 1 + i).ch);
    return text;
}

std::string screenRow(int row) { return screenText(row, 1, platform::TextScreen::kCols); }

unsigned char screenAttr(int row, int col) { return platform::screen().cell(row - 1, col - 1).attr; }

std::string screenDump() {
    std::string dump;
    for (int row = 1; row <= platform::TextScreen::kRows; ++row) {
        std::string line = screenRow(row);
        for (char& ch : line)
            if (ch == 0) ch = ' ';
        dump += line + "\n";
    }
    return dump;
}

}  // namespace vandara::test
