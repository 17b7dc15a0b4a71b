// Forms: composing the layout, saving and restoring the screen beneath, the accept loop.
#include "forms/form.h"

#include <algorithm>
#include <stdexcept>

#include "control/context.h"
#include "forms/beep.h"
#include "forms/direct_output.h"
#include "forms/keyboard.h"
#include "forms/text_field.h"

namespace vandara::rt {

namespace {
// The session's forms, a part of the context.
struct Forms {
    static constexpr ContextPart kPart = ContextPart::Forms;
    // In the order of opening, the current form last. The pointers do not own their forms: close
    // takes a form out, and the destructor calls close.
    std::vector<Form*> open;
    bool insertMode = false;  // Ins switches it for every field of every form, as on a PC
};

Forms& forms() { return context().part<Forms>(); }
}  // namespace

Form* currentForm() {
    const std::vector<Form*>& open = forms().open;
    return open.empty() ? nullptr : open.back();
}

Form::Form(FormShape shape) : shape_(std::move(shape)) {
    // A negative size counts as 0, because compose multiplies rows by columns as unsigned numbers.
    shape_.rows = std::max(shape_.rows, 0);
    shape_.cols = std::max(shape_.cols, 0);
    // The frame is the first stroke, so boxes and lines added later join it.
    if (!shape_.frame.empty()) strokes_.push_back({1, 1, shape_.rows, shape_.cols, shape_.frame, std::nullopt});
}

// Closing here gives back the screen beneath and keeps the session's list free of a pointer to a
// dead form.
Form::~Form() { close(); }

// --- The layout --------------------------------------------------------------------------------

Form& Form::text(int row, int col, std::string_view text) {
    // The layout calls only collect. What they add appears when open or redraw composes the form,
    // so a text added to an open form needs a redraw.
    texts_.push_back({row, col, std::string(text), std::nullopt});
    return *this;
}

Form& Form::text(int row, int col, std::string_view text, Color color) {
    texts_.push_back({row, col, std::string(text), color});
    return *this;
}

Form& Form::paint(int row, int col, int rows, int cols, Color color, unsigned char ch) {
    paints_.push_back({row, col, rows, cols, color, ch});
    return *this;
}

Form& Form::box(int top, int left, int bottom, int right, Frame frame) {
    strokes_.push_back({top, left, bottom, right, frame, std::nullopt});
    return *this;
}

Form& Form::box(int top, int left, int bottom, int right, Frame frame, Color color) {
    strokes_.push_back({top, left, bottom, right, frame, color});
    return *this;
}

Form& Form::hline(int row, int left, int right, Line line) {
    // A line is a box one row high with a single side, so it passes through the same canvas as the
    // frames and joins those it meets.
    strokes_.push_back({row, left, row, right, Frame{line, Line::None, Line::None, Line::None}, std::nullopt});
    return *this;
}

Form& Form::vline(int col, int top, int bottom, Line line) {
    strokes_.push_back({top, col, bottom, col, Frame{Line::None, Line::None, Line::None, line}, std::nullopt});
    return *this;
}

int Form::add(std::unique_ptr<Field> field) {
    fields_.push_back(std::move(field));
    // The first field that can be visited becomes the current one. current_ is an index from 0,
    // while the number returned counts from 1: the third field has index 2 and number 3.
    if (current_ < 0 && fields_.back()->visited()) current_ = static_cast<int>(fields_.size()) - 1;
    return static_cast<int>(fields_.size());
}

int Form::display(int row, int col, int width, Align align) { return display(row, col, width, TextAccess{}, align); }
int Form::display(int row, int col, int width, TextAccess access, Align align) {
    return add(makeDisplay(row, col, width, align, std::move(access)));
}
int Form::textField(int row, int col, int width, TextAccess access) {
    return add(makeTextEntry(row, col, width, std::move(access)));
}
int Form::numberField(int row, int col, int width, NumberAccess access) {
    return add(makeNumberEntry(row, col, width, std::move(access)));
}
int Form::dateField(int row, int col, NumberAccess access) { return add(makeDateEntry(row, col, std::move(access))); }
int Form::timeField(int row, int col, NumberAccess access) { return add(makeTimeEntry(row, col, std::move(access))); }
int Form::textArea(int row, int col, int windowRows, int width, int lines, TextAccess access) {
    return add(makeTextArea(row, col, windowRows, width, lines, std::move(access)));
}
int Form::menu(std::vector<MenuItem> items) { return menu(std::move(items), NumberAccess{}); }
int Form::menu(std::vector<MenuItem> items, NumberAccess access) {
    return add(makeMenu(std::move(items), std::move(access)));
}
int Form::menu(std::vector<MenuItem> items, TextAccess access) {
    return add(makeMenu(std::move(items), std::move(access)));
}
int Form::hidden() { return add(makeHidden()); }

void Form::setFieldColor(int number, Color color) {
    field(number).color = color;
    if (open_) field(number).draw(*this, false);
}

// The check of field numbers for the methods that take one: 0, a negative number or one past the
// last field throws.
Field& Form::field(int number) const {
    if (number < 1 || number > static_cast<int>(fields_.size()))
        throw std::out_of_range("form has no field " + std::to_string(number));
    return *fields_[static_cast<size_t>(number - 1)];
}

// --- Drawing -----------------------------------------------------------------------------------

void Form::compose() {
    // Builds the form in layers, where the later one wins: background, painted rectangles, block
    // frames, line characters, texts. A cell that no layer touches is drawn only if the form is
    // opaque.
    const int rows = shape_.rows, cols = shape_.cols;
    cells_.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), Cell{' ', shape_.color, shape_.opaque});
    // Gives null outside the form, which clips paints and texts that reach over its edge.
    const auto cell = [&](int r, int c) -> Cell* {
        return r >= 1 && r <= rows && c >= 1 && c <= cols ? &cells_[static_cast<size_t>((r - 1) * cols + c - 1)]
                                                          : nullptr;
    };
    for (const Paint& p : paints_)
        for (int r = p.row; r < p.row + p.rows; ++r)
            for (int c = p.col; c < p.col + p.cols; ++c)
                if (Cell* x = cell(r, c)) *x = Cell{p.ch, p.color, true};

    // Lines join across strokes; a stroke's own colour stays on the cells it passes through.
    LineCanvas lines(rows, cols);
    // Line colours wait here until all strokes are in, because the character where lines meet is
    // known only then. A later stroke without a colour leaves an earlier stroke's colour in place.
    std::vector<std::optional<Color>> lineColors(cells_.size());
    for (const Stroke& s : strokes_) {
        lines.box(s.top, s.left, s.bottom, s.right, s.frame);
        // The loops are clamped to the form but the edge test uses the stroke's own bounds, so a
        // box reaching past the form gets no false edge at the border. The clamping also means
        // that cell cannot give null below.
        for (int r = std::max(s.top, 1); r <= std::min(s.bottom, rows); ++r)
            for (int c = std::max(s.left, 1); c <= std::min(s.right, cols); ++c) {
                const bool edge = r == s.top || r == s.bottom || c == s.left || c == s.right;
                if (!edge) continue;
                Cell& x = *cell(r, c);
                if (s.frame.block != 0)
                    x = Cell{s.frame.block, s.color.value_or(x.color), true};
                else if (s.color)
                    lineColors[static_cast<size_t>((r - 1) * cols + c - 1)] = s.color;
            }
    }
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (const unsigned char ch = lines.at(r, c)) {
                Cell& x = *cell(r, c);
                // A line without a colour takes that of the cell beneath, so it blends into a
                // painted area.
                x = Cell{ch, lineColors[static_cast<size_t>((r - 1) * cols + c - 1)].value_or(x.color), true};
            }

    // Texts come last so that a title can stand on a frame; without a colour of its own, a text
    // keeps the one already in the cell.
    for (const Text& t : texts_)
        for (size_t i = 0; i < t.text.size(); ++i)
            if (Cell* x = cell(t.row, t.col + static_cast<int>(i)))
                *x = Cell{static_cast<unsigned char>(t.text[i]), t.color.value_or(x->color), true};
}

void Form::drawLayout() {
    compose();
    for (int r = 1; r <= shape_.rows; ++r)
        for (int c = 1; c <= shape_.cols; ++c) {
            const Cell& x = cells_[static_cast<size_t>((r - 1) * shape_.cols + c - 1)];
            // Form and cell both count from 1 and the screen from 0, hence the 2: row 1 of a form
            // at row 5 is screen row 4. Cells not drawn let the screen beneath show.
            if (x.drawn)
                platform::screen().setCell(shape_.row + r - 2, shape_.col + c - 2, {x.ch, x.color.attribute()});
        }
}

void Form::drawFields() {
    for (const auto& f : fields_) f->draw(*this, false);
}

void Form::put(int row, int col, std::string_view text, Color color) const {
    rt::showText(shape_.row + row - 1, shape_.col + col - 1, text, color);
}

Color Form::plain(int row, int col) const {
    // Until the first compose there are no cells, and outside the form there never are; both give
    // the form's own colour.
    if (row < 1 || row > shape_.rows || col < 1 || col > shape_.cols || cells_.empty()) return shape_.color;
    return cells_[static_cast<size_t>((row - 1) * shape_.cols + col - 1)].color;
}

Color Form::entry(int row, int col) const { return shape_.fieldColor.value_or(plain(row, col)); }

// --- Open and closed ---------------------------------------------------------------------------

void Form::open() {
    // Opening twice does nothing, so accept can call this every time without saving the form
    // itself as the screen beneath.
    if (open_) return;
    const platform::TextScreen& screen = platform::screen();
    beneath_.clear();
    // The cells are saved before anything is drawn, row by row; close reads them back in the same
    // order.
    for (int r = 0; r < shape_.rows; ++r)
        for (int c = 0; c < shape_.cols; ++c) beneath_.push_back(screen.cell(shape_.row - 1 + r, shape_.col - 1 + c));
    cursorRow_ = screen.cursorRow();
    cursorCol_ = screen.cursorCol();
    cursorVisible_ = screen.cursorVisible();
    open_ = true;
    forms().open.push_back(this);
    drawLayout();
    show();
}

// Puts back the rectangle as it was at opening. Forms that overlap must therefore close in reverse
// order, or the lower one's saved cells would cover the upper one.
void Form::close() {
    if (!open_) return;
    platform::TextScreen& screen = platform::screen();
    size_t i = 0;
    for (int r = 0; r < shape_.rows; ++r)
        for (int c = 0; c < shape_.cols; ++c) screen.setCell(shape_.row - 1 + r, shape_.col - 1 + c, beneath_[i++]);
    screen.setCursor(cursorRow_, cursorCol_);
    screen.setCursorVisible(cursorVisible_);
    open_ = false;
    std::vector<Form*>& open = forms().open;
    // Removed by search rather than from the end, so the list stays right when a form other than
    // the newest closes.
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void Form::redraw() {
    if (!open_) return;
    // Unlike show, this does not load the fields again: they are drawn with what they hold.
    drawLayout();
    drawFields();
}

// --- Fields ------------------------------------------------------------------------------------

void Form::show() {
    // Loading also works on a closed form; only the drawing waits for open, which calls this
    // again.
    for (const auto& f : fields_) f->load();
    if (open_) drawFields();
}

void Form::show(int number) {
    Field& f = field(number);
    f.load();
    if (open_) f.draw(*this, false);
}

bool Form::take() {
    // Two passes: every visited field must be valid before the first is stored, so one bad value
    // among five leaves all five unstored. The form then moves to the first bad field.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->visited() && !fields_[i]->valid()) {
            beep();
            moveTo(static_cast<int>(i));
            return false;
        }
    for (const auto& f : fields_)
        if (f->visited()) f->store();
    return true;
}

bool Form::take(int number) {
    Field& f = field(number);
    // A field that is not visited has nothing to give back and counts as taken.
    if (!f.visited()) return true;
    if (!f.valid()) {
        beep();
        moveTo(number - 1);
        return false;
    }
    f.store();
    return true;
}

void Form::set(int number, std::string_view text) {
    Field& f = field(number);
    // Changes only what the field holds; storing it is left to take.
    f.setText(text);
    if (open_) f.draw(*this, false);
}

std::string Form::value(int number) const { return field(number).text(); }

void Form::select(int number) {
    if (!field(number).visited()) throw std::invalid_argument("a display field cannot be selected");
    moveTo(number - 1);
}

// Takes an index from 0, unlike the public methods. enter is called even when the form stays on
// the same field.
void Form::moveTo(int index) {
    current_ = index;
    fields_[static_cast<size_t>(index)]->enter();
}

int Form::step(int from, int direction) const {
    const int n = static_cast<int>(fields_.size());
    for (int i = 1; i <= n; ++i) {
        // Adding n before the second remainder keeps the index from going negative: back from
        // index 0 of 4 fields, -1 becomes 3. The last round comes back to the starting field, so a
        // lone visited field follows itself.
        const int k = ((from + direction * i) % n + n) % n;
        if (fields_[static_cast<size_t>(k)]->visited()) return k;
    }
    return from;
}

void Form::installAlertKeys() const {
    // Cleared first so that no ranges from another form's accept stay in force; this is why each
    // accept installs its own.
    clearAlertKeys();
    for (const KeyRange& range : shape_.alertKeys)
        if (!addAlertKeys(range.first, range.last)) throw std::length_error("a form has at most 16 alert key ranges");
}

// Runs the form until a key leaves it, a hidden field is reached or a field completes it, and
// reports the field's number, the key and the choice. It does not store the values itself: the
// caller uses take for that.
Accepted Form::accept() {
    open();
    installAlertKeys();
    platform::TextScreen& screen = platform::screen();
    // Restores the cursor's visibility on every way out of the loop, an exception included.
    struct CursorVisibility {
        platform::TextScreen& screen;
        bool visible;
        ~CursorVisibility() { screen.setCursorVisible(visible); }
    } restore{screen, screen.cursorVisible()};

    for (;;) {
        Field* f = current_ >= 0 ? fields_[static_cast<size_t>(current_)].get() : nullptr;
        // Reaching a hidden field returns at once with key 0. The form first moves on in the
        // direction of travel, otherwise the next accept would stop at the same field again.
        if (f && f->hidden()) {
            const int reached = current_ + 1;
            moveTo(step(current_, direction_));
            return {reached, 0, 0};
        }
        if (f) {
            f->draw(*this, true);
            if (const auto at = f->cursor()) {
                setCursor(at->first, at->second);
                screen.setCursorVisible(true);
            } else {
                screen.setCursorVisible(false);
            }
        }
        const int keycode = waitKey();
        // These keys are tested before the field sees them and leave without a validity check, so
        // the current field may hold a bad value; take checks again.
        if (keycode == key::FormLeave || keycode == key::CtrlEnter || isAlertKey(keycode)) {
            if (f) f->draw(*this, false);
            return {current_ + 1, keycode, f ? f->choice() : 0};
        }
        // Without a field to visit, the form just waits for one of the leaving keys.
        if (!f) continue;
        if (keycode == key::Ins) {
            forms().insertMode = !forms().insertMode;
            continue;
        }
        const FieldAction action = f->key(keycode, forms().insertMode);
        if (action == FieldAction::Stay) continue;
        // A field is left only with a value it can give back.
        if (action == FieldAction::Refuse || !f->valid()) {
            beep();
            continue;
        }
        // Number and choice are noted before moveTo changes the current field; the result concerns
        // the field being left.
        const int left = current_ + 1;
        const int choice = f->choice();
        f->draw(*this, false);
        direction_ = action == FieldAction::Previous ? -1 : 1;
        // The move happens for a completing field too, so the next accept starts on the field
        // after it unless select chooses another.
        moveTo(step(current_, direction_));
        if (action == FieldAction::Complete) return {left, keycode, choice};
    }
}

// --- Direct output inside the form ---------------------------------------------------------------

void Form::showText(int row, int col, std::string_view text) const { put(row, col, text, plain(row, col)); }

void Form::showText(int row, int col, std::string_view text, Color color) const { put(row, col, text, color); }

void Form::clearArea(int row, int col, int rows, int cols) const {
    // Each blank takes the layout's colour for its own cell, so painted areas keep their colours
    // while texts and lines there are wiped.
    for (int r = row; r < row + rows; ++r)
        for (int c = col; c < col + cols; ++c) put(r, c, " ", plain(r, c));
}

void Form::scrollArea(int row, int col, int rows, int cols, int lines) const {
    // The rows that open take the current colour, so it is switched for the call and put back
    // after. The colour of the rectangle's top left cell serves for all of them.
    const Color was = currentColor();
    setColor(plain(row, col));
    rt::scrollArea(shape_.row + row - 1, shape_.col + col - 1, rows, cols, lines);
    setColor(was);
}

void Form::recolorArea(int row, int col, int rows, int cols, Color color) const {
    rt::recolorArea(shape_.row + row - 1, shape_.col + col - 1, rows, cols, color);
}

// accept places the cursor through this, since fields give positions within the form: row 3 of a
// form at row 5 is row 7 of the screen.
void Form::setCursor(int row, int col) const { rt::setCursor(shape_.row + row - 1, shape_.col + col - 1); }

}  // namespace vandara::rt
