// Editing fields from the keyboard through scripted sessions: entry fields of each kind, menus,
// hidden fields, moving between fields, alert keys, taking values back.
#include "forms/form.h"

#include "forms/direct_output.h"
#include "screen_fixture.h"
#include "support/fixed_clock.h"
#include "values/dates.h"
#include "values/times.h"

namespace vandara::rt {
namespace {

Color c(uint8_t byte) { return Color::fromByte(byte); }

class Fields : public ScreenTest {
protected:
    // An entry form as the item form draws one: fields dark grey on light grey, the field being
    // edited light green on magenta.
    static FormShape entryShape(std::vector<KeyRange> alerts = {}) {
        return {.row = 5, .col = 10, .rows = 8, .cols = 70, .color = c(0x79), .frame = Frame::doubleLine(),
                .fieldColor = c(0x78), .selectedColor = c(0x5A), .alertKeys = std::move(alerts)};
    }
    // Types the keys into one field and completes it with Enter; gives what accept returned.
    static Accepted edit(Form& form, const std::vector<int>& keys) {
        test::ScriptedSession script;
        for (int k : keys) script.press(k);
        script.press(key::Enter);
        const Accepted got = form.accept();
        EXPECT_TRUE(script.finished());
        return got;
    }
};

TEST_F(Fields, TextFieldEditing) {
    struct Case {
        const char* name;
        const char* before;
        std::vector<int> keys;
        const char* after;
        int beeps;
    };
    const auto typed = [](std::string_view text) { return std::vector<int>(text.begin(), text.end()); };
    const auto with = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"typing replaces from the start", "old", typed("new"), "new", 0},
        {"End goes past the text", "old", with({key::End}, typed("er")), "older", 0},
        {"Backspace deletes before the cursor", "hello", {key::Right, key::Right, key::Backspace}, "hllo", 0},
        {"Backspace at the start does nothing", "hello", {key::Backspace}, "hello", 0},
        {"Del deletes under the cursor", "hello", {key::Right, key::Del}, "hllo", 0},
        {"Home, Left and Right", "abc", {key::End, key::Left, key::Home, key::Right, key::Left, 'X'}, "Xbc", 0},
        {"Ins inserts", "hello", with(with({key::Ins}, typed("ab")), {key::Ins}), "abhello", 0},
        {"a full field refuses an insert", "abcdefghij", {key::Ins, 'x', key::Ins}, "abcdefghij", 1},
        // Typing the last cell fills the field: a paste running on past it does not overwrite it.
        {"a full field refuses what is typed after", "", typed("0123456789AB"), "0123456789", 2},
        {"Backspace in a full field takes the last character", "", with(typed("0123456789"), {key::Backspace, 'x'}),
         "012345678x", 0},
        {"End lets the last character be typed over", "", with(typed("0123456789"), {key::End, 'Z', 'Y'}), "012345678Z", 1},
        {"so does any key between", "", with(typed("0123456789"), {key::Left, key::Right, 'Z'}), "012345678Z", 0},
        {"code page 437 characters", "", {0x84, 0xE1}, "\x84\xE1", 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        beeps = 0;
        FixedString<10> var(t.before);
        Form form(entryShape());
        const int field = form.textField(2, 3, 10, var);
        form.open();
        const Accepted got = edit(form, t.keys);
        EXPECT_EQ(got.field, field);
        EXPECT_EQ(got.key, key::Enter);
        EXPECT_EQ(var, t.before);  // fields edit a copy until taken
        EXPECT_TRUE(form.take());
        EXPECT_EQ(var, t.after);
        EXPECT_EQ(beeps, t.beeps);
    }
}

TEST_F(Fields, TheFieldBeingEditedShowsInTheSelectedColour) {
    const std::string before = std::string(60, 'a') + "0123456789";
    FixedString<70> desc(before);
    Form form(entryShape());
    form.textField(3, 5, 60, desc);  // the first 60 of 70 characters
    form.open();
    EXPECT_EQ(attr(7, 14), 0x78);
    test::ScriptedSession script;
    script.then([&] {
              EXPECT_EQ(attr(7, 14), 0x5A);
              EXPECT_EQ(attr(7, 73), 0x5A);
              EXPECT_EQ(attr(7, 74), 0x79);
              EXPECT_TRUE(platform::screen().cursorVisible());
              EXPECT_EQ(cursorRow(), 7);
              EXPECT_EQ(cursorCol(), 14);
          })
        .press(key::Del)
        .press(key::Enter);
    form.accept();
    EXPECT_EQ(attr(7, 14), 0x78);
    ASSERT_TRUE(form.take());
    EXPECT_EQ(desc.view(), std::string(59, 'a') + " " + "0123456789");  // the last 10 are kept
}

TEST_F(Fields, NumberFieldRefusesLettersAndValuesBeyondItsVariable) {
    int16_t count = 5;
    Form form(entryShape());
    const int field = form.numberField(2, 3, 6, count);
    form.open();
    EXPECT_EQ(text(6, 12, 6), "5     ");
    test::ScriptedSession script;
    script.type("x40000").press(key::Enter);  // x beeps; 40000 is beyond a SHORT: Enter beeps
    script.press(key::Home).type("-1234 ").press(key::Enter);
    const Accepted got = form.accept();
    EXPECT_EQ(got.field, field);
    EXPECT_EQ(beeps, 2);
    ASSERT_TRUE(form.take());
    EXPECT_EQ(count, -1234);
}

TEST_F(Fields, DateFieldRefusesAnImpossibleDateWithABeep) {
    int32_t date = DATE(12, 5, 1992);
    FixedString<10> other;
    Form form(entryShape());
    const int dateField = form.dateField(2, 3, date);
    form.textField(3, 3, 10, other);
    form.open();
    EXPECT_EQ(text(6, 12, 8), "12/05/92");
    test::ScriptedSession script;
    script.type("0230a93")  // the cursor skips the slashes; a letter beeps
        .then([&] { EXPECT_EQ(text(6, 12, 8), "02/30/93"); })
        .press(key::Enter)  // no 30 February: beep, the field stays
        .press(key::Up)     // nor can the cursor leave it
        .press(key::Tab)
        .then([&] {
            EXPECT_EQ(cursorRow(), 6);
            EXPECT_EQ(beeps, 4);
        })
        .press(key::Home)
        .type("0228")
        .press(key::Enter);
    const Accepted got = form.accept();
    EXPECT_EQ(got.field, dateField);
    EXPECT_EQ(got.key, key::Enter);
    EXPECT_EQ(form.current(), dateField + 1);
    ASSERT_TRUE(form.take());
    EXPECT_EQ(date, DATE(2, 28, 1993));
}

// The loop of a confirmation form: a value that cannot be taken sends the user back to it.
TEST_F(Fields, AConfirmationFormLoop) {
    int32_t purgeDate = DATE(3, 1, 1993);
    Form box({.row = 11, .col = 14, .rows = 8, .cols = 55, .color = c(0x79), .frame = Frame::doubleLine(),
              .alertKeys = {key::Esc}});
    box.text(1, 22, "Purge Old Data");
    const int date = box.dateField(3, 25, purgeDate);
    const int go = box.menu({{5, 10, "Press Enter to continue, Esc to cancel"}});
    box.open();
    test::ScriptedSession script;
    script.type("0231").press(key::Tab)  // Tab refuses to leave 02/31/93
        .press(key::Home).type("1").press(key::Tab)
        .then([&] { EXPECT_EQ(box.current(), go); })
        .press('x')  // not Enter: beep
        .press(key::Enter);
    int rounds = 0;
    for (;;) {
        ++rounds;
        const Accepted got = box.accept();
        ASSERT_NE(got.key, key::Esc);
        if (got.field == go && got.key == key::Enter && box.take()) break;
    }
    EXPECT_EQ(rounds, 2);  // the date completed once, then the confirmation
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(purgeDate, DATE(12, 31, 1993));
    EXPECT_EQ(box.value(date), "12/31/93");
}

// Dates and times typed, blanked and left alone.
TEST_F(Fields, DateAndTimeValues) {
    test::FixedClock clock("2026-12-22 12:00");
    enum Kind { Date, Time };
    struct Case {
        const char* name;
        Kind kind;
        int32_t before;
        std::vector<int> keys;
        int32_t after;
        int beeps = 0;
    };
    const Case cases[] = {
        // A value shown and left as it was comes back exactly, whatever the picture can show.
        {"an untouched date keeps its century", Date, DATE(12, 22, 2026), {}, DATE(12, 22, 2026)},
        {"a two-digit year is within 50 years of today", Date, DATE(12, 22, 2026), {key::End, key::Left, '0', '5'}, DATE(12, 22, 2005)},
        {"a blanked date is no date", Date, DATE(1, 2, 1993), {' ', ' ', ' ', ' ', ' ', ' '}, 0},
        {"Del and Backspace blank positions", Date, DATE(1, 2, 1993), {key::Right, key::Del, '3', key::Backspace, '4'}, DATE(4, 2, 1993)},
        {"a date typed into an empty field", Date, 0, {'0', '7', '0', '4', '9', '2'}, DATE(7, 4, 1992)},
        {"Backspace after the year's last digit takes it", Date, 0, {'0', '7', '0', '4', '9', '2', key::Backspace, '3'},
         DATE(7, 4, 1993)},
        {"a digit after the last is refused", Date, 0, {'0', '7', '0', '4', '9', '2', '5'}, DATE(7, 4, 1992), 1},
        {"a time on the 24-hour clock", Time, 0, {'1', '8', '0', '5'}, timeValue(18, 5)},
        {"a blank time is time 0", Time, timeValue(9, 30), {' ', ' ', ' ', ' '}, 0},
        {"an untouched time keeps its seconds", Time, timeValue(18, 0, 30), {}, timeValue(18, 0, 30)},
        {"hour 25 is refused until mended", Time, 0, {'2', '5', '0', '0', key::Enter, key::Home, '2', '3'}, timeValue(23, 0), 1},
        {"minute 60 too", Time, 0, {'1', '2', '6', '0', key::Enter, key::Left, '5'}, timeValue(12, 50), 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        beeps = 0;
        int32_t value = t.before;
        Form form(entryShape());
        if (t.kind == Date)
            form.dateField(2, 3, value);
        else
            form.timeField(2, 3, value);
        form.open();
        edit(form, t.keys);
        ASSERT_TRUE(form.take());
        EXPECT_EQ(value, t.after);
        EXPECT_EQ(beeps, t.beeps);
    }
}

TEST_F(Fields, NoTimeShowsAsABlankPicture) {
    int32_t none = 0;
    Form form(entryShape());
    form.timeField(2, 3, none);
    form.dateField(3, 3, none);
    form.open();
    EXPECT_EQ(text(6, 12, 5), "  :  ");
    EXPECT_EQ(text(7, 12, 8), "  /  /  ");
}

// The item form's exit menu: three choices under each other, each with its letter.
class ExitMenu : public Fields {
protected:
    void SetUp() override {
        Fields::SetUp();
        menu.hline(3, 1, 37, Line::Single).text(2, 3, "Choose an option and press Enter:");
        field = menu.menu({{4, 8, "(S)ave changes and exit", 's'},
                           {5, 8, "(L)ose changes and exit", 'l'},
                           {6, 8, "(D)on't exit", 'd'}});
        menu.open();
    }
    Accepted choose(const std::vector<int>& keys) {
        test::ScriptedSession script;
        for (int k : keys) script.press(k);
        const Accepted got = menu.accept();
        EXPECT_TRUE(script.finished());
        return got;
    }
    Form menu{{.row = 10, .col = 23, .rows = 7, .cols = 37, .color = c(0x1F), .frame = Frame::doubleLine()}};
    int field = 0;
};

TEST_F(ExitMenu, ChosenByLetterInEitherCase) {
    Accepted got = choose({'l'});
    EXPECT_EQ(got.field, field);
    EXPECT_EQ(got.key, 'l');
    EXPECT_EQ(got.choice, 2);
    EXPECT_EQ(choose({'D'}).choice, 3);
    EXPECT_EQ(choose({'x', 's'}).choice, 1);  // not a letter of the menu: beep
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(menu.value(field), "(S)ave changes and exit");
}

TEST_F(ExitMenu, ChosenByCursor) {
    struct Case {
        std::vector<int> keys;
        int choice;
    };
    const Case cases[] = {
        {{key::Enter}, 1},
        {{key::Down, key::Down, key::Enter}, 3},
        {{key::Down, key::Down, key::Down, key::Enter}, 1},  // round from the last to the first
        {{key::Home, key::Up, key::Enter}, 3},
        {{key::End, key::Up, key::Enter}, 2},
    };
    for (const Case& t : cases) {
        menu.set(field, "(S)ave changes and exit");
        const Accepted got = choose(t.keys);
        EXPECT_EQ(got.choice, t.choice);
        EXPECT_EQ(got.key, key::Enter);
    }
}

TEST_F(ExitMenu, TheHighlightFollowsTheCursor) {
    test::ScriptedSession script;
    script.then([&] {
              EXPECT_EQ(attr(13, 30), 0x5A);  // first item highlighted
              EXPECT_EQ(attr(14, 30), 0x1F);
              EXPECT_FALSE(platform::screen().cursorVisible());
          })
        .press(key::Down)
        .then([&] {
            EXPECT_EQ(attr(13, 30), 0x1F);
            EXPECT_EQ(attr(14, 30), 0x5A);
            EXPECT_EQ(attr(14, 52), 0x5A);  // the whole text
            EXPECT_EQ(attr(14, 53), 0x1F);
        })
        .press(key::Enter);
    EXPECT_EQ(menu.accept().choice, 2);
}

// The sysop menu's choices stand on one row: Left and Right move between them.
TEST_F(Fields, MenuOnOneRow) {
    Form form({.color = c(0x1F), .alertKeys = {key::Esc}});
    const int field = form.menu({{3, 4, "Verify Calendar"}, {3, 22, "Purge Old Data"}, {3, 50, "Events"}, {3, 72, "Exit"}});
    form.open();
    struct Case {
        std::vector<int> keys;
        int choice;
    };
    const Case cases[] = {
        {{key::Right, key::Enter}, 2},
        {{key::Home, key::Left, key::Enter}, 4},
        {{key::Home, key::Right, key::Right, key::Right, key::Right, key::Enter}, 1},
        {{key::Home, key::Down, key::Up, key::Enter}, 1},  // one field only: Up and Down stay on it
    };
    for (const Case& t : cases) {
        test::ScriptedSession script;
        for (int k : t.keys) script.press(k);
        const Accepted got = form.accept();
        EXPECT_EQ(got.field, field);
        EXPECT_EQ(got.choice, t.choice);
    }
    test::ScriptedSession script;
    script.press(key::Right).press(key::Esc);
    const Accepted got = form.accept();
    EXPECT_EQ(got.key, key::Esc);
    EXPECT_EQ(got.choice, 2);  // the highlighted item comes with an alert key
}

// The recurring-event frequency: a menu that holds its variable's text.
TEST_F(Fields, MenuBoundToAText) {
    FixedString<6> frequency("Weekly");
    int32_t time = 0;
    Form form(entryShape());
    const int choice = form.menu({{2, 20, "Daily"}, {2, 26, "Weekly"}}, frequency);
    const int timeField = form.timeField(2, 40, time);
    form.open();
    EXPECT_EQ(attr(6, 35), 0x78);  // the choice shows in the field colour
    EXPECT_EQ(attr(6, 29), 0x79);
    test::ScriptedSession script;
    script.press(key::Left).press(key::Down).type("0900").press(key::Enter);  // Down leaves a one-row menu
    const Accepted got = form.accept();
    EXPECT_EQ(got.field, timeField);
    ASSERT_TRUE(form.take());
    EXPECT_EQ(frequency, "Daily");
    EXPECT_EQ(time, timeValue(9, 0));
    EXPECT_EQ(form.value(choice), "Daily");
}

TEST_F(Fields, MenuBoundToANumber) {
    int item = 3;
    Form form(entryShape());
    form.menu({{2, 3, "one"}, {3, 3, "two"}, {4, 3, "three"}}, item);
    form.open();
    test::ScriptedSession script;
    script.press(key::Up).press(key::Enter);
    EXPECT_EQ(form.accept().choice, 2);
    ASSERT_TRUE(form.take());
    EXPECT_EQ(item, 2);
}

// Three fields and a hidden stop after them, visited as users of such forms expect.
class Moving : public Fields {
protected:
    void SetUp() override {
        Fields::SetUp();
        a = form.textField(2, 3, 10, va);
        b = form.textField(3, 3, 10, vb);
        form.display(4, 3, 10, vDisplay);
        cField = form.textField(5, 3, 10, vc);
        stop = form.hidden();
        form.open();
    }
    FixedString<10> va, vb, vc, vDisplay;
    Form form{entryShape({key::Esc, key::alt('S')})};
    int a = 0, b = 0, cField = 0, stop = 0;
};

TEST_F(Moving, CompletingMovesOnAndAHiddenFieldCompletesWhenReached) {
    test::ScriptedSession script;
    script.type("1").press(key::Enter).type("2").press(key::Tab).type("3").press(key::Down);
    struct Step {
        int field, key;
    };
    for (const Step s : {Step{a, key::Enter}, {b, key::Tab}, {cField, key::Down}, {stop, 0}}) {
        const Accepted got = form.accept();
        EXPECT_EQ(got.field, s.field);
        EXPECT_EQ(got.key, s.key);
    }
    EXPECT_EQ(form.current(), a);  // after the last field, round to the first
    ASSERT_TRUE(form.take());
    EXPECT_EQ(va, "1");
    EXPECT_EQ(vb, "2");
    EXPECT_EQ(vc, "3");
}

TEST_F(Moving, UpAndShiftTabGoBackWithoutCompleting) {
    form.select(cField);
    test::ScriptedSession script;
    script.press(key::Up)
        .then([&] { EXPECT_EQ(form.current(), b); })
        .press(key::ShiftTab)
        .then([&] { EXPECT_EQ(form.current(), a); })
        .press(key::ShiftTab)  // back over the first field: the hidden stop at the end
        ;
    const Accepted got = form.accept();
    EXPECT_EQ(got.field, stop);
    EXPECT_EQ(form.current(), cField);  // the move goes on past the stop
}

TEST_F(Moving, AlertKeysEndTheAcceptAndEditingGoesOnAfterwards) {
    form.select(b);
    test::ScriptedSession script;
    script.type("xy").press(key::F(1)).press(key::Esc);  // F1 is no alert key: ignored
    Accepted got = form.accept();
    EXPECT_EQ(got.field, b);
    EXPECT_EQ(got.key, key::Esc);
    EXPECT_EQ(vb, "");  // nothing is taken
    EXPECT_EQ(form.value(b), "xy        ");
    EXPECT_EQ(attr(7, 12), 0x78);  // no field is being edited now

    script.type("z").press(key::alt('S'));
    got = form.accept();  // the same field, the cursor where it was
    EXPECT_EQ(got.field, b);
    EXPECT_EQ(got.key, key::alt('S'));
    EXPECT_EQ(form.value(b), "xyz       ");

    // Leaving (F10 as 279) and completing the form (F9 as Ctrl-Enter) end every accept.
    script.press(key::F(10));
    EXPECT_EQ(form.accept().key, key::FormLeave);
    script.press(key::F(9));
    EXPECT_EQ(form.accept().key, key::CtrlEnter);
    EXPECT_TRUE(script.finished());
}

TEST_F(Fields, AlertKeysBelongToTheirForm) {
    FixedString<10> outerVar, innerVar;
    Form outer(entryShape({key::Esc}));
    const int outerField = outer.textField(2, 3, 10, outerVar);
    outer.open();
    Form inner({.row = 15, .col = 10, .rows = 5, .cols = 30, .color = c(0x4E), .alertKeys = {{'0', '9'}}});
    inner.textField(2, 2, 10, innerVar);
    inner.open();
    test::ScriptedSession script;
    script.press(key::Esc).type("ab5");
    EXPECT_EQ(inner.accept().key, '5');  // Esc is not an alert key here
    inner.close();
    script.type("5").press(key::Esc);
    const Accepted got = outer.accept();
    EXPECT_EQ(got.key, key::Esc);
    EXPECT_EQ(got.field, outerField);
    EXPECT_EQ(outer.value(outerField), "5         ");
}

// The month view waits on a form without fields to edit: its keys are all alert keys.
TEST_F(Fields, AFormWithoutFieldsWaitsForItsAlertKeys) {
    Form view({.color = c(0x1F),
               .alertKeys = {key::Esc, key::alt('S'), {'a', 'z'}, {'A', 'Z'}, key::Up, key::Down, key::Left, key::Right, key::Enter}});
    view.open();
    test::ScriptedSession script;
    script.press('1').press(key::PgDn).press('f');
    const Accepted got = view.accept();
    EXPECT_EQ(got.field, 0);
    EXPECT_EQ(got.key, 'f');
    EXPECT_TRUE(script.finished());
}

// A name and a date, as the item form's first fields.
class NameAndDate : public Fields {
protected:
    void SetUp() override {
        Fields::SetUp();
        nameField = form.textField(2, 3, 10, name);
        dateField = form.dateField(3, 3, date);
        form.open();
    }
    FixedString<10> name{"before"};
    int32_t date = DATE(1, 1, 1993);
    Form form{entryShape()};
    int nameField = 0, dateField = 0;
};

TEST_F(NameAndDate, TakeRefusesAnImpossibleValueAndCopiesNothing) {
    test::ScriptedSession script;
    script.type("after").press(key::Del).press(key::Enter).type("13").press(key::CtrlEnter);
    EXPECT_EQ(form.accept().field, nameField);
    const Accepted got = form.accept();
    EXPECT_EQ(got.key, key::CtrlEnter);
    EXPECT_EQ(got.field, dateField);
    EXPECT_FALSE(form.take());
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form.current(), dateField);
    EXPECT_EQ(name, "before");
    EXPECT_EQ(date, DATE(1, 1, 1993));
    EXPECT_TRUE(form.take(nameField));  // a valid field alone can still be taken
    EXPECT_EQ(name, "after");
}

TEST_F(NameAndDate, ShowFillsTheFieldsAgainFromTheirVariables) {
    test::ScriptedSession script;
    script.type("edited").press(key::Enter);
    form.accept();
    date = DATE(2, 2, 1994);  // another station's version, say
    form.show(dateField);
    EXPECT_EQ(text(7, 12, 8), "02/02/94");
    EXPECT_EQ(form.value(nameField), "edited    ");  // the other field keeps its edits
    form.show();
    EXPECT_EQ(form.value(nameField), "before    ");
}

}  // namespace
}  // namespace vandara::rt
