// The multi-line text field: the item text of 80 lines of 70 characters in a 14-line window.
#include "forms/text_field.h"

#include <array>
#include <tuple>

#include "forms/direct_output.h"
#include "forms/form.h"
#include "screen_fixture.h"

namespace vandara::rt {
namespace {

// Drives a multi-line text field through a form with scripted keys and looks at the result in two
// places: the screen, in steps between the keys, and the bound variable at the end. accept handles
// keys until one completes a field, and what was typed stays in the form until take writes it to
// memo. A test that needs another starting text sets memo first, then calls show and select, and
// only then scripts its keys. Rows, columns and lines count from 1.
Color c(uint8_t byte) { return Color::fromByte(byte); }

constexpr int kLines = 80, kWidth = 70, kWindow = 14;
// The item form's text window, on the screen: rows 5 to 18 and columns 6 to 75.
constexpr int kTop = 5, kLeft = 6;

class TextArea : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        form.text(1, 30, "Update Calendar Item");
        desc = form.textField(3, 15, 60, descVar);
        // Positions count from the form's corner: row 5 of a form at row 1 is screen row 5, and
        // column 5 of a form at column 2 is screen column 6. kTop and kLeft must follow if either
        // moves.
        area = form.textArea(5, 5, kWindow, kWidth, kLines, memo);
        form.open();
        form.select(area);
    }
    static std::string windowRow(int row) { return text(kTop + row - 1, kLeft, kWidth); }
    std::string line(int n) const { return std::string(memo.view().substr(static_cast<size_t>((n - 1) * kWidth), kWidth)); }
    // Takes at most 70 characters: the number of blanks is an unsigned difference.
    static std::string padded(std::string_view s) { return std::string(s) + std::string(kWidth - s.size(), ' '); }

    FixedString<kLines * kWidth> memo;
    FixedString<70> descVar;
    Form form{{.row = 1, .col = 2, .rows = 21, .cols = 78, .color = c(0x97), .frame = Frame::doubleLine(), .fieldColor = c(0x87)}};
    int desc = 0, area = 0;
};

TEST_F(TextArea, ScrollsPastItsWindowToLine80AndBack) {
    test::ScriptedSession script;
    script.type("first line")
        .then([&] { EXPECT_EQ(attr(kTop, kLeft), 0x5A); })
        .press(key::Down)
        .then([&] { EXPECT_EQ(cursorRow(), kTop + 1); });
    for (int i = 0; i < 12; ++i) script.press(key::Down);
    script.then([&] {
        EXPECT_EQ(windowRow(1), padded("first line"));  // line 14 is the last row: no scrolling yet
        EXPECT_EQ(cursorRow(), kTop + 13);
    });
    script.press(key::Down).then([&] {
        EXPECT_EQ(windowRow(1), padded(""));  // line 15: the window moved down by one
        EXPECT_EQ(cursorRow(), kTop + 13);
    });
    for (int i = 0; i < 70; ++i) script.press(key::Down);
    script.press(key::Down).then([&] {  // Down on line 80 stays there
        EXPECT_EQ(cursorRow(), kTop + 13);
        // Down keeps the column: the ten characters of "first line" left the cursor in the
        // eleventh.
        EXPECT_EQ(cursorCol(), kLeft + 10);
    });
    script.press(key::Home).type("last line").then([&] {
        EXPECT_EQ(windowRow(14), padded("last line"));
    });
    // PgUp moves a window's height and keeps the cursor on its row of the window.
    for (int i = 0; i < 4; ++i) script.press(key::PgUp);
    script.then([&] {
        EXPECT_EQ(windowRow(14), padded(""));  // lines 11 to 24
        EXPECT_EQ(windowRow(1), padded(""));
        EXPECT_EQ(cursorRow(), kTop + 13);
    });
    script.press(key::PgUp).then([&] {
        EXPECT_EQ(windowRow(1), padded("first line"));  // the window cannot go above line 1
        EXPECT_EQ(cursorRow(), kTop + 9);
    });
    script.press(key::PgUp).then([&] { EXPECT_EQ(cursorRow(), kTop); });
    script.press(key::CtrlPgDn).then([&] { EXPECT_EQ(windowRow(14), padded("last line")); });
    script.press(key::CtrlPgUp).then([&] { EXPECT_EQ(windowRow(1), padded("first line")); });
    script.press(key::Tab);  // completes the text

    const Accepted got = form.accept();
    EXPECT_EQ(got.field, area);
    EXPECT_EQ(got.key, key::Tab);
    EXPECT_TRUE(script.finished());
    // Once the field is completed it shows the form's fieldColor again, no longer the 0x5A it had
    // while being typed in.
    EXPECT_EQ(attr(kTop, kLeft), 0x87);
    EXPECT_EQ(memo.view(), std::string(kLines * kWidth, ' '));  // not taken yet
    ASSERT_TRUE(form.take());
    EXPECT_EQ(line(1), padded("first line"));
    EXPECT_EQ(line(80), padded("last line"));
    EXPECT_EQ(line(79), padded(""));
}

TEST_F(TextArea, EditingKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // lines 1, 2, ...
        std::vector<int> keys;
        std::vector<std::string> after;
        // Each refused key beeps once, so this is also the number of refusals expected.
        int beeps = 0;
    };
    const std::string full(kWidth, 'x');
    // From column 1, 69 presses reach column 70; one more Right crosses to the next line.
    const std::vector<int> toEnd(kWidth - 1, key::Right);
    const auto keys = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Case cases[] = {
        {"typing types over", {"abc"}, {'X', 'Y'}, {"XYc"}},
        {"Enter goes to the start of the next line", {"abc", "def"}, {'1', key::Enter, '2'}, {"1bc", "2ef"}},
        {"a full line runs on into the next", {}, keys({std::vector<int>(kWidth, 'a'), {'b'}}), {std::string(kWidth, 'a'), "b"}},
        {"Right at the end of a line goes on to the next", {"", "def"}, keys({toEnd, {key::Right, 'D'}}), {"", "Def"}},
        {"Left at the start goes to the end of the line before", {"abc", "def"}, {key::Down, key::Left, '!'}, {"abc!", "def"}},
        {"Backspace deletes before the cursor", {"abcd"}, {key::Right, key::Right, key::Backspace}, {"acd"}},
        {"Backspace at the start goes to the end of the line before", {"ab", "cd"}, {key::Down, key::Backspace, 'Z'}, {"abZ", "cd"}},
        {"Del pulls the rest of the line left", {"abcd", "ef"}, {key::Del, key::Del}, {"cd", "ef"}},
        {"End and Home", {"abc"}, {key::End, '.', key::Home, '>'}, {">bc."}},
        {"End on a full line stays on its last column", {full}, {key::End, 'y'}, {std::string(kWidth - 1, 'x') + "y"}},
        {"insert mode shifts the line", {"abc"}, {key::Ins, '1', '2', key::Ins, '3'}, {"123bc"}},
        {"a full line refuses an insert", {full}, {key::Ins, 'y', key::Ins}, {full}, 1},
        {"Enter on the last line stays", {}, keys({{key::CtrlPgDn}, {key::Enter, 'z'}}), {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        beeps = 0;
        std::string all;
        for (const std::string& l : t.before) all += padded(l);
        memo = all;
        // show and select together bring the new memo text into the field and the cursor back to
        // its start; without them a case would go on from the state the last one left.
        form.show();
        form.select(area);
        test::ScriptedSession script;
        for (int k : t.keys) script.press(k);
        script.press(key::Tab);
        form.accept();
        ASSERT_TRUE(form.take());
        for (size_t i = 0; i < t.after.size(); ++i) EXPECT_EQ(line(static_cast<int>(i) + 1), padded(t.after[i])) << "line " << i + 1;
        EXPECT_EQ(beeps, t.beeps);
    }
    // The last case typed on line 80.
    EXPECT_EQ(line(80), padded("z"));
}

// The very last cell of the text fills it as an entry field's does: what is typed after it is
// refused, and Backspace takes that last character.
TEST_F(TextArea, ItsLastCellIsNotTypedOver) {
    const std::string last = std::string(kWidth - 1, 'a') + "b";
    const std::tuple<std::vector<int>, std::string, int> cases[] = {
        {{'c', 'd'}, last, 2},
        {{key::Backspace, 'e'}, last.substr(0, kWidth - 1) + "e", 0},
    };
    for (const auto& [keys, line80, refused] : cases) {
        beeps = 0;
        memo = "";
        form.show();
        form.select(area);
        test::ScriptedSession script;
        script.press(key::CtrlPgDn).type(last);
        for (int k : keys) script.press(k);
        script.press(key::Tab);
        form.accept();
        ASSERT_TRUE(form.take());
        EXPECT_EQ(line(80), padded(line80));
        EXPECT_EQ(line(79), padded("")) << "nothing ran on backwards";
        EXPECT_EQ(beeps, refused);
    }
}

TEST_F(TextArea, UpOnTheFirstLineAndShiftTabGoToTheFieldBefore) {
    test::ScriptedSession script;
    script.press(key::Down).press(key::Up).then([&] { EXPECT_EQ(form.current(), area); });
    script.press(key::Up).then([&] { EXPECT_EQ(form.current(), desc); });
    script.press(key::Tab);  // the one-line field completes: back to the text
    EXPECT_EQ(form.accept().field, desc);
    // Shift-Tab goes back without completing the text, so accept does not return for it; Enter
    // then completes the one-line field.
    script.press(key::ShiftTab).press(key::Enter);
    EXPECT_EQ(form.accept().field, desc);
    EXPECT_TRUE(script.finished());
}

// The record buffers keep the text as 80 lines of 70 characters.
TEST_F(TextArea, LinesKeptAsAnArrayOfStrings) {
    FixedString<kWidth> lines[kLines];
    std::array<FixedString<kWidth>, kLines> work;
    lines[0] = "one";
    lines[79] = "eighty";
    work[1] = "two";
    Form form2({.color = c(0x79)});
    const int a = form2.textArea(9, 6, kWindow, kWidth, kLines, lines);
    const int b = form2.textArea(9, 6, kWindow, kWidth, kLines, work);
    form2.open();
    EXPECT_EQ(form2.value(a).substr(0, 3), "one");
    EXPECT_EQ(form2.value(a).substr(79 * kWidth, 6), "eighty");
    // Replaces the whole text of the second field, blank lines included, which is why "two" is
    // gone from work[1] after take.
    form2.set(b, form2.value(a));  // the recurring events copy their work text like this
    ASSERT_TRUE(form2.take());
    EXPECT_EQ(work[0], "one");
    EXPECT_EQ(work[1], "");
    EXPECT_EQ(work[79], "eighty");
    EXPECT_EQ(lines[79], "eighty");
}

}  // namespace
}  // namespace vandara::rt
