// The multi-line text field.
#include "forms/text_field.h"

#include <algorithm>
#include <string>
#include <utility>

#include "forms/keycodes.h"
#include "values/strings.h"

namespace vandara::rt {

namespace {

class TextArea final : public Field {
public:
    TextArea(int row, int col, int windowRows, int width, int lines, TextAccess access)
        : row_(row),
          col_(col),
          window_(std::max(1, std::min(windowRows, lines))),
          width_(width),
          lines_(lines),
          access_(std::move(access)),
          text_(static_cast<size_t>(width * lines), ' ') {}

    void load() override {
        if (access_.load) setText(access_.load());
    }
    void store() override {
        if (access_.store) access_.store(text_);
    }
    std::string text() const override { return text_; }
    void setText(std::string_view text) override {
        text_ = pad(text, text_.size());
        line_ = column_ = top_ = 0;
        full_ = false;
    }

    void draw(const FieldCanvas& canvas, bool editing) const override {
        const Color shown = editing ? canvas.selected() : color.value_or(canvas.entry(row_, col_));
        for (int r = 0; r < window_; ++r) canvas.put(row_ + r, col_, lineText(top_ + r), shown);
    }

    void enter() override {
        line_ = column_ = top_ = 0;
        full_ = false;
    }

    std::optional<std::pair<int, int>> cursor() const override {
        return std::pair{row_ + line_ - top_, col_ + column_};
    }

    FieldAction key(int keycode, bool insertMode) override {
        const bool full = std::exchange(full_, false);
        switch (keycode) {
            case key::Tab: return FieldAction::Complete;
            case key::ShiftTab: return FieldAction::Previous;
            case key::Up:
                if (line_ == 0) return FieldAction::Previous;
                --line_;
                break;
            case key::Backspace: backspace(full); break;
            case key::Del: erase(); break;
            default:
                if (move(keycode) || keycode < 32 || keycode >= 256) break;
                // The text is full: more typing (a paste running on) does not overwrite its last cell.
                if (full) {
                    full_ = true;
                    return FieldAction::Refuse;
                }
                if (!type(static_cast<char>(keycode), insertMode)) return FieldAction::Refuse;
                break;
        }
        follow();
        return FieldAction::Stay;
    }

private:
    // Moves the cursor for a key that moves it (Up aside); false for any other key.
    bool move(int keycode) {
        switch (keycode) {
            case key::Down: line_ = std::min(line_ + 1, lines_ - 1); break;
            case key::Enter:
                if (line_ + 1 < lines_) {
                    ++line_;
                    column_ = 0;
                }
                break;
            case key::Left:
                if (column_ > 0)
                    --column_;
                else if (line_ > 0) {
                    --line_;
                    column_ = endOfLine();
                }
                break;
            case key::Right: forward(); break;
            case key::Home: column_ = 0; break;
            case key::End: column_ = endOfLine(); break;
            case key::PgUp:
                line_ = std::max(line_ - window_, 0);
                top_ = std::max(top_ - window_, 0);
                break;
            case key::PgDn:
                line_ = std::min(line_ + window_, lines_ - 1);
                top_ = std::min(top_ + window_, lines_ - window_);
                break;
            case key::CtrlPgUp: line_ = column_ = 0; break;
            case key::CtrlPgDn:
                line_ = lines_ - 1;
                column_ = 0;
                break;
            default: return false;
        }
        return true;
    }
    // In a full text, Backspace takes the last character, where the cursor stays.
    void backspace(bool full) {
        if (full) {
            erase();
        } else if (column_ > 0) {
            --column_;
            erase();
        } else if (line_ > 0) {
            --line_;
            column_ = endOfLine();
        }
    }
    size_t at(int line, int column) const {
        return static_cast<size_t>(line) * static_cast<size_t>(width_) + static_cast<size_t>(column);
    }
    std::string_view lineText(int line) const {
        return std::string_view(text_).substr(at(line, 0), static_cast<size_t>(width_));
    }
    // After the line's last character, or its last column when it is full.
    int endOfLine() const { return std::min(static_cast<int>(clipView(lineText(line_)).size()), width_ - 1); }

    void forward() {
        if (column_ + 1 < width_)
            ++column_;
        else if (line_ + 1 < lines_) {
            ++line_;
            column_ = 0;
        }
    }
    bool type(char ch, bool insertMode) {
        if (insertMode) {
            if (text_[at(line_, width_ - 1)] != ' ') return false;
            text_.erase(at(line_, width_ - 1), 1);
            text_.insert(at(line_, column_), 1, ch);
        } else {
            text_[at(line_, column_)] = ch;
        }
        full_ = line_ + 1 == lines_ && column_ + 1 == width_;
        forward();
        return true;
    }
    void erase() {
        text_.erase(at(line_, column_), 1);
        text_.insert(at(line_, width_ - 1), 1, ' ');
    }
    // Scrolls the window so that the cursor's line is in it.
    void follow() {
        if (line_ < top_) top_ = line_;
        if (line_ >= top_ + window_) top_ = line_ - window_ + 1;
    }

    int row_, col_, window_, width_, lines_;
    TextAccess access_;
    std::string text_;
    int line_ = 0, column_ = 0, top_ = 0;
    // The text's last cell was just typed: the cursor stands after it, though it shows on it. Any
    // key but a character ends that.
    bool full_ = false;
};

}  // namespace

std::unique_ptr<Field> makeTextArea(int row, int col, int windowRows, int width, int lines, TextAccess access) {
    return std::make_unique<TextArea>(row, col, windowRows, std::max(width, 1), std::max(lines, 1), std::move(access));
}

}  // namespace vandara::rt
