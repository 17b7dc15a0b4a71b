// Display, entry, menu and hidden fields.
#include "forms/form_fields.h"

#include <algorithm>
#include <utility>

#include "forms/keycodes.h"
#include "values/dates.h"
#include "values/strings.h"
#include "values/times.h"

namespace vandara::rt {

namespace {

// Implements the kinds of field a form holds, each keeping its own copy of the value between the
// form and the variable. load() fills that copy through the access functions, key() edits it and
// answers with a FieldAction for the caller to act on, draw() puts it on the canvas, and store()
// writes it back. Text, number, date and time fields share one picture editor and differ in their
// mask and in how text becomes a value. A value should be checked with valid() before store(),
// which drops an impossible one without a word. The classes are local to the file, so the make
// functions at the end create them.
bool isCharacter(int keycode) { return keycode >= 32 && keycode < 256; }

// A field that is shown but never edited. Its factories fill at most one of the two accesses, and
// the other stays an empty function.
class DisplayField final : public Field {
public:
    DisplayField(int row, int col, int width, Align align, TextAccess text, NumberAccess number)
        : row_(row), col_(col), width_(width), align_(align), text_(std::move(text)), number_(std::move(number)) {}

    bool visited() const override { return false; }
    // With neither access set the value stays as it is, so a text given through setText() survives
    // a load.
    void load() override {
        if (text_.load)
            value_ = text_.load();
        else if (number_.load)
            value_ = number(number_.load());
    }
    std::string text() const override { return value_; }
    void setText(std::string_view text) override { value_ = text; }

    void draw(const FieldCanvas& canvas, bool) const override {
        const size_t width = static_cast<size_t>(width_);
        const std::string shown = align_ == Align::Right    ? rightJustify(clip(value_), width)
                                  : align_ == Align::Center ? center(value_, width)
                                                            : pad(value_, width);
        // Without a colour of its own the whole field takes the layout's colour at its first cell,
        // even if the area beneath changes further along.
        canvas.put(row_, col_, shown, color.value_or(canvas.plain(row_, col_)));
    }

private:
    int row_, col_, width_;
    Align align_;
    TextAccess text_;
    NumberAccess number_;
    std::string value_;
};

// A one-line field edited through a picture: in the mask, 'X' takes any character, '9' a digit,
// 'N' a digit or sign; every other mask character stands in the field as it is ('/' of a date).
class EntryField : public Field {
public:
    // text_ is built by conform(), which reads mask_, so mask_ must stay declared before text_.
    EntryField(int row, int col, std::string mask, bool freeText)
        : row_(row), col_(col), mask_(std::move(mask)), freeText_(freeText), text_(conform("")) {}

    std::string text() const override { return text_; }
    // New text also puts the cursor back on the first editable cell, since the old position meant
    // something only in the old text.
    void setText(std::string_view text) override {
        text_ = conform(text);
        pos_ = first();
        full_ = false;
    }

    void draw(const FieldCanvas& canvas, bool editing) const override {
        canvas.put(row_, col_, text_, editing ? canvas.selected() : color.value_or(canvas.entry(row_, col_)));
    }
    void enter() override {
        pos_ = first();
        full_ = false;
    }
    std::optional<std::pair<int, int>> cursor() const override {
        // pos_ counts from 0 and col_ from 1, so position 0 stands exactly on col_.
        return std::pair{row_, col_ + static_cast<int>(pos_)};
    }

    FieldAction key(int keycode, bool insertMode) override {
        // The flag is cleared before the key is looked at, so each key that returns early ends the
        // full state; a further character sets it again below.
        const bool full = std::exchange(full_, false);
        switch (keycode) {
            case key::Enter:
            case key::Tab:
            case key::Down: return FieldAction::Complete;
            case key::Up:
            case key::ShiftTab: return FieldAction::Previous;
            // The cursor keys step over fixed characters and stay put at either end: in 99/99/99,
            // Right from position 1 lands on 3.
            case key::Left: pos_ = before(pos_).value_or(pos_); return FieldAction::Stay;
            case key::Right: pos_ = after(pos_).value_or(pos_); return FieldAction::Stay;
            case key::Home: pos_ = first(); return FieldAction::Stay;
            case key::End: pos_ = end(); return FieldAction::Stay;
            case key::Del: erase(pos_); return FieldAction::Stay;
            case key::Backspace:
                // After the last cell is typed the cursor still shows on it, so Backspace must
                // remove that cell and not the one before. With 12:34 just typed, the first
                // Backspace clears the 4 at position 4, the next moves to position 3 and clears
                // the 3.
                if (full) {
                    erase(pos_);
                } else if (auto p = before(pos_)) {
                    pos_ = *p;
                    erase(pos_);
                }
                return FieldAction::Stay;
            default: break;
        }
        if (!isCharacter(keycode)) return FieldAction::Stay;
        const char ch = static_cast<char>(keycode);
        // The field is full: more typing (a paste running on) does not overwrite its last cell.
        if (full) {
            full_ = true;
            return FieldAction::Refuse;
        }
        if (!accepts(mask_[pos_], ch)) return FieldAction::Refuse;
        // Insert mode works in free text only; in a picture, shifting would push digits across the
        // fixed characters, so typing there overwrites.
        if (insertMode && freeText_) {
            // Inserting needs a blank last cell, otherwise pop_back() would drop a character of
            // the text. Insert and pop together keep text_ as long as mask_.
            if (text_.back() != ' ') return FieldAction::Refuse;
            text_.insert(pos_, 1, ch);
            text_.pop_back();
        } else {
            text_[pos_] = ch;
        }
        const std::optional<size_t> next = after(pos_);
        pos_ = next.value_or(pos_);
        // With no editable cell left the cursor stays and the field counts as full. In a field 3
        // wide, typing abc fills positions 0 to 2, and a following d is refused.
        full_ = !next;
        return FieldAction::Stay;
    }

protected:
    // True when every position the user types in is blank.
    bool editsBlank() const {
        // Fixed characters are skipped, so a date showing just its slashes counts as blank.
        for (size_t i = 0; i < text_.size(); ++i)
            if (editable(i) && text_[i] != ' ') return false;
        return true;
    }
    size_t width() const { return mask_.size(); }

private:
    static bool isEditChar(char m) { return m == 'X' || m == '9' || m == 'N'; }
    // A blank is accepted in every editable cell, which lets the space bar clear a digit. A sign
    // is accepted at any N position, so whether the whole makes a number is left to parsing.
    static bool accepts(char m, char ch) {
        if (ch == ' ' || m == 'X') return true;
        const bool digit = ch >= '0' && ch <= '9';
        return m == '9' ? digit : digit || ch == '-' || ch == '+';
    }
    bool editable(size_t i) const { return isEditChar(mask_[i]); }

    // Brings a text to the mask's length, an invariant the editor relies on because it indexes
    // both strings with one position. Fixed characters overwrite what stands in their place, they
    // are not inserted: 123456 under 99/99/99 becomes 12/45/ and two blanks, so a text must come
    // with its separators.
    std::string conform(std::string_view text) const {
        std::string out = pad(text, mask_.size());
        for (size_t i = 0; i < out.size(); ++i)
            if (!editable(i)) out[i] = mask_[i];
        return out;
    }
    size_t first() const {
        for (size_t i = 0; i < mask_.size(); ++i)
            if (editable(i)) return i;
        return 0;
    }
    std::optional<size_t> before(size_t p) const {
        // The test comes before the decrement takes effect, so p = 0 ends the loop without reading
        // the mask. In 99/99/99, before(3) passes the slash at 2 and gives 1.
        while (p-- > 0)
            if (editable(p)) return p;
        return std::nullopt;
    }
    std::optional<size_t> after(size_t p) const {
        while (++p < mask_.size())
            if (editable(p)) return p;
        return std::nullopt;
    }
    size_t last() const {
        size_t p = mask_.size();
        while (p-- > 0)
            if (editable(p)) return p;
        return 0;
    }
    // After the last character typed in free text; the last position of a picture.
    size_t end() const {
        if (!freeText_) return last();
        const size_t used = clipView(text_).size();
        // Capped so the cursor never stands outside the field: in a width of 5, abc gives 3, while
        // abcde would give 5 and is held at 4.
        return std::min(used, last());
    }
    // Free text closes the gap and gains a blank at the end; a picture only blanks the cell, so
    // the other digits keep their places. Both keep the length unchanged.
    void erase(size_t p) {
        if (freeText_) {
            text_.erase(p, 1);
            text_.push_back(' ');
        } else {
            text_[p] = ' ';
        }
    }

    int row_, col_;
    std::string mask_;
    bool freeText_;
    std::string text_;
    size_t pos_ = 0;
    // The last cell was just typed: the cursor stands after it, though it shows on it. Any key
    // but a character ends that.
    bool full_ = false;
};

// Free text under a mask of X only, so every cell can be edited.
class TextEntry final : public EntryField {
public:
    TextEntry(int row, int col, int width, TextAccess access)
        : EntryField(row, col, std::string(static_cast<size_t>(width), 'X'), true), access_(std::move(access)) {}
    void load() override {
        if (access_.load) setText(access_.load());
    }
    void store() override {
        // The text goes out at the field's full width, trailing blanks included; trimming them is
        // up to the store function.
        if (access_.store) access_.store(text());
    }

private:
    TextAccess access_;
};

// An entry field that holds a number (an integer, a date, a time) shown through a picture. A
// field the user left as it was loaded gives back the loaded value exactly, so showing and taking
// back never changes a value the picture cannot express in full (seconds of a time, say).
class ValueEntry final : public EntryField {
public:
    using Format = std::string (*)(int64_t value, size_t width);
    using Parse = std::optional<int64_t> (*)(std::string_view text);

    ValueEntry(int row, int col, std::string mask, bool freeText, NumberAccess access, Format format, Parse parse)
        : EntryField(row, col, std::move(mask), freeText), access_(std::move(access)), format_(format), parse_(parse) {}

    void load() override {
        if (!access_.load) return;
        loadedValue_ = access_.load();
        setText(format_(loadedValue_, width()));
        // Taken from text() after setText(), not from the formatted string, because value()
        // compares it with text that has been through the mask.
        loadedText_ = text();
    }
    bool valid() const override { return value().has_value(); }
    void store() override {
        // An impossible value leaves the variable untouched and reports nothing; valid() is how
        // the caller learns of it.
        const auto v = value();
        if (v && access_.store) access_.store(*v);
    }

private:
    // Gives the number the field stands for, or nothing when the text cannot be parsed or is out
    // of range. For an 8-bit unsigned variable, whose range is 0 to 255, a typed 300 gives
    // nothing.
    std::optional<int64_t> value() const {
        // Must come first: unchanged text returns the loaded value without parsing or a range
        // check. Typing the same text again counts as unchanged too.
        if (access_.load && text() == loadedText_) return loadedValue_;
        // A blank field is 0 without asking the parser, and that 0 must still lie within the range
        // below.
        const std::optional<int64_t> v = editsBlank() ? std::optional<int64_t>(0) : parse_(text());
        if (!v || *v < access_.min || *v > access_.max) return std::nullopt;
        return v;
    }

    NumberAccess access_;
    Format format_;
    Parse parse_;
    int64_t loadedValue_ = 0;
    std::string loadedText_;
};

// The digits start at the left with blanks after them, which suits the free text editing of number
// fields.
std::string formatNumber(int64_t v, size_t width) { return pad(number(v), width); }
// The width is unused because the picture fixes it; the parameter is there to match the Format
// type.
std::string formatDate(int64_t v, size_t) { return mmddyy(static_cast<int32_t>(v)); }
std::string formatTime(int64_t v, size_t) { return hhmm(static_cast<int32_t>(v)); }
// Widens the result to the Parse type. An empty result stays empty and so makes the field invalid.
std::optional<int64_t> parseDate(std::string_view t) {
    const auto d = parseMmddyy(t);
    return d ? std::optional<int64_t>(*d) : std::nullopt;
}
std::optional<int64_t> parseTime(std::string_view t) {
    const auto v = parseHhmm(t);
    return v ? std::optional<int64_t>(*v) : std::nullopt;
}

// A list of items with one highlighted. chosen_ is an index from 0, while choice() and the number
// variable count from 1; with no items chosen_ is still 0, so it must not be used as an index
// before checking for an empty list.
class MenuField final : public Field {
public:
    MenuField(std::vector<MenuItem> items, NumberAccess number, TextAccess text)
        : items_(std::move(items)), number_(std::move(number)), text_(std::move(text)) {
        for (MenuItem& item : items_)
            if (item.width <= 0) item.width = static_cast<int>(item.text.size());
        // A single item counts as vertical, so Up and Down wrap onto the item itself and do not
        // leave the menu; Tab and Enter still do.
        horizontal_ = items_.size() > 1 && std::all_of(items_.begin(), items_.end(), [&](const MenuItem& item) {
                          return item.row == items_.front().row;
                      });
    }

    void load() override {
        if (number_.load) {
            const int64_t n = number_.load();
            // A number outside 1 to the item count, such as 0 in a fresh variable, leaves the
            // highlight where it was.
            if (n >= 1 && n <= static_cast<int64_t>(items_.size())) chosen_ = static_cast<size_t>(n - 1);
        } else if (text_.load) {
            setText(text_.load());
        }
    }
    void store() override {
        // A menu without items stores 0 here, and an empty text below.
        if (number_.store) number_.store(choice());
        if (text_.store) text_.store(text());
    }
    std::string text() const override { return items_.empty() ? std::string{} : items_[chosen_].text; }
    void setText(std::string_view text) override {
        // Matches without regard to case; the first match wins, and a text no item has keeps the
        // present choice.
        for (size_t i = 0; i < items_.size(); ++i)
            if (sameText(upper(items_[i].text), upper(text))) {
                chosen_ = i;
                return;
            }
    }
    int choice() const override { return items_.empty() ? 0 : static_cast<int>(chosen_) + 1; }

    void draw(const FieldCanvas& canvas, bool editing) const override {
        for (size_t i = 0; i < items_.size(); ++i) {
            const MenuItem& item = items_[i];
            const Color plain = canvas.plain(item.row, item.col);
            // Just the chosen item stands out, and it stays marked in the entry colour when the
            // cursor is in another field.
            const Color shown = i != chosen_ ? plain
                                : editing    ? canvas.selected()
                                             : color.value_or(canvas.entry(item.row, item.col));
            canvas.put(item.row, item.col, pad(item.text, static_cast<size_t>(item.width)), shown);
        }
    }

    FieldAction key(int keycode, bool) override {
        // Handled apart because the steps below divide by the item count and index the items.
        if (items_.empty()) return keycode == key::Enter ? FieldAction::Complete : FieldAction::Stay;
        const size_t n = items_.size();
        const int along = horizontal_ ? key::Right : key::Down;
        const int back = horizontal_ ? key::Left : key::Up;
        // Tested before the switch so that Up and Down move within a vertical menu; they reach
        // their cases below only when the items share a row.
        if (keycode == along) {
            chosen_ = (chosen_ + 1) % n;
            return FieldAction::Stay;
        }
        if (keycode == back) {
            // n is added before 1 is taken away because the index is unsigned: from item 0 of 3
            // this gives 5 % 3... that is, (0 + 3 - 1) % 3 = 2, the last item.
            chosen_ = (chosen_ + n - 1) % n;
            return FieldAction::Stay;
        }
        switch (keycode) {
            case key::Enter: return FieldAction::Complete;
            case key::Home: chosen_ = 0; return FieldAction::Stay;
            case key::End: chosen_ = n - 1; return FieldAction::Stay;
            case key::Tab: return FieldAction::Next;
            case key::ShiftTab: return FieldAction::Previous;
            case key::Down: return FieldAction::Next;    // across a one-row menu
            case key::Up: return FieldAction::Previous;  // across a one-row menu
            default: break;
        }
        if (isCharacter(keycode)) {
            for (size_t i = 0; i < n; ++i) {
                // A letter both chooses and completes, with no Enter needed. Items with letter 0
                // cannot be reached this way, and of two items with the same letter the first
                // wins.
                if (items_[i].letter != 0 && upper(items_[i].letter) == static_cast<char>(upper(keycode))) {
                    chosen_ = i;
                    return FieldAction::Complete;
                }
            }
            return FieldAction::Refuse;
        }
        return FieldAction::Stay;
    }

private:
    std::vector<MenuItem> items_;
    NumberAccess number_;
    TextAccess text_;
    size_t chosen_ = 0;
    bool horizontal_ = false;
};

// Has nothing to show or edit; hidden() is what lets the form tell it from the others.
class HiddenField final : public Field {
public:
    bool hidden() const override { return true; }
    std::string text() const override { return {}; }
    void setText(std::string_view) override {}
    void draw(const FieldCanvas&, bool) const override {}
};

}  // namespace

// The empty NumberAccess tells load() that there is no number to read.
std::unique_ptr<Field> makeDisplay(int row, int col, int width, Align align, TextAccess access) {
    return std::make_unique<DisplayField>(row, col, width, align, std::move(access), NumberAccess{});
}
std::unique_ptr<Field> makeDisplay(int row, int col, int width, Align align, NumberAccess access) {
    return std::make_unique<DisplayField>(row, col, width, align, TextAccess{}, std::move(access));
}
std::unique_ptr<Field> makeTextEntry(int row, int col, int width, TextAccess access) {
    // At least one cell is needed, because the editor reads mask_[pos_] and the last character of
    // the text without checking for an empty string.
    return std::make_unique<TextEntry>(row, col, std::max(width, 1), std::move(access));
}
std::unique_ptr<Field> makeNumberEntry(int row, int col, int width, NumberAccess access) {
    return std::make_unique<ValueEntry>(row, col, std::string(static_cast<size_t>(std::max(width, 1)), 'N'), true,
                                        std::move(access), formatNumber, parseNumber);
}
std::unique_ptr<Field> makeDateEntry(int row, int col, NumberAccess access) {
    // Passing false for free text makes the cells fixed places: erasing leaves a gap, and insert
    // mode has no effect.
    return std::make_unique<ValueEntry>(row, col, "99/99/99", false, std::move(access), formatDate, parseDate);
}
std::unique_ptr<Field> makeTimeEntry(int row, int col, NumberAccess access) {
    return std::make_unique<ValueEntry>(row, col, "99:99", false, std::move(access), formatTime, parseTime);
}
// With an empty TextAccess, load() and store() deal in item numbers; the overload below deals in
// item texts.
std::unique_ptr<Field> makeMenu(std::vector<MenuItem> items, NumberAccess access) {
    return std::make_unique<MenuField>(std::move(items), std::move(access), TextAccess{});
}
std::unique_ptr<Field> makeMenu(std::vector<MenuItem> items, TextAccess access) {
    return std::make_unique<MenuField>(std::move(items), NumberAccess{}, std::move(access));
}
std::unique_ptr<Field> makeHidden() { return std::make_unique<HiddenField>(); }

}  // namespace vandara::rt
