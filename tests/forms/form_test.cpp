// Forms as screens are built from them: the layout drawn in layers, lines joined, colours
// through the translation table, the screen beneath restored, display fields and direct output.
#include "forms/form.h"

#include "control/control.h"
#include "forms/direct_output.h"
#include "screen_fixture.h"

namespace vandara::rt {
namespace {

using Form_ = ScreenTest;

Color c(uint8_t byte) { return Color::fromByte(byte); }

void drawBackground() {
    for (int row = 1; row <= 25; ++row) showText(row, 1, std::string(80, static_cast<char>('a' + row % 26)), c(0x17));
    setCursor(5, 7);
}

TEST_F(Form_, NestedFormsRestoreTheScreenBeneathOnClose) {
    drawBackground();
    const platform::TextScreen before = snapshot();

    Form outer({.row = 3, .col = 5, .rows = 10, .cols = 40, .color = c(0x1F), .frame = Frame::doubleLine()});
    outer.text(2, 3, "Outer");
    outer.open();
    EXPECT_EQ(currentForm(), &outer);
    EXPECT_EQ(ch(3, 5), 0xC9);
    EXPECT_EQ(text(4, 7, 5), "Outer");
    const platform::TextScreen withOuter = snapshot();
    {
        Form inner({.row = 8, .col = 30, .rows = 6, .cols = 30, .color = c(0x4E), .frame = Frame::singleLine()});
        inner.open();
        hideCursor();
        EXPECT_EQ(currentForm(), &inner);
        EXPECT_EQ(ch(8, 30), 0xDA);
        EXPECT_EQ(attr(10, 50), 0x4E);
    }  // destroyed: closed
    EXPECT_EQ(snapshot(), withOuter);
    EXPECT_EQ(currentForm(), &outer);
    outer.close();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(currentForm(), nullptr);
    outer.open();  // a closed form opens again as it was
    EXPECT_EQ(snapshot(), withOuter);
}

TEST_F(Form_, APassOfControlUnwindingOpenFormsRestoresTheScreen) {
    drawBackground();
    const platform::TextScreen before = snapshot();
    FixedString<10> a("first"), b("second");
    test::ScriptedSession script;
    script.type("xy").then([] { passControl(nullptr); });
    try {
        Form outer({.row = 2, .col = 2, .rows = 10, .cols = 30, .color = c(0x1F), .frame = Frame::doubleLine()});
        outer.textField(2, 2, 10, a);
        outer.open();
        Form inner({.row = 5, .col = 20, .rows = 5, .cols = 30, .color = c(0x4E), .frame = Frame::singleLine()});
        inner.textField(2, 2, 10, b);
        inner.open();
        inner.accept();
        ADD_FAILURE() << "accept returned";
    } catch (const ControlPassed&) {
    }
    EXPECT_EQ(snapshot(), before) << test::screenDump();
    EXPECT_EQ(currentForm(), nullptr);
    EXPECT_EQ(b, "second");  // nothing was taken
}

// The month view: painted rows and panel, a mixed frame, a grid of single lines, texts that take
// the colour they stand on.
TEST_F(Form_, LayersLinesAndTheColoursTextsTake) {
    Form view({.color = c(0x1F)});
    view.paint(1, 1, 1, 80, c(0x4E)).paint(25, 1, 1, 80, c(0x4E)).paint(24, 1, 1, 80, c(0x00));
    view.paint(3, 60, 19, 20, c(0xA5));
    view.box(2, 1, 23, 80, Frame::mixed());
    view.box(3, 3, 21, 59, Frame::singleLine());
    for (int j = 1; j <= 6; ++j) view.vline(3 + 8 * j, 3, 21, Line::Single);
    for (int w = 0; w < 5; ++w) view.hline(6 + 3 * w, 3, 59, Line::Single);
    view.text(1, 29, "Welcome To The Vandara!").text(4, 61, "Choose a day with");
    view.text(22, 3, "(Day and evening items are shown separately - (4,2) means 4 day, 2 evening)");
    view.text(25, 28, "Press Alt-S for Sysop Menu");
    view.open();

    EXPECT_EQ(text(1, 29, 23), "Welcome To The Vandara!");
    EXPECT_EQ(attr(1, 29), 0x4E);
    EXPECT_EQ(attr(4, 61), 0xA5);
    EXPECT_EQ(attr(22, 3), 0x1F);
    EXPECT_EQ(attr(25, 28), 0x4E);
    EXPECT_EQ(attr(24, 40), 0x00);
    // The frame: single top and left, double right and bottom.
    EXPECT_EQ(ch(2, 1), 0xDA);
    EXPECT_EQ(ch(2, 80), 0xB7);
    EXPECT_EQ(ch(23, 1), 0xD4);
    EXPECT_EQ(ch(23, 80), 0xBC);
    EXPECT_EQ(ch(10, 80), 0xBA);
    EXPECT_EQ(attr(10, 80), 0x1F);
    // The grid's joins.
    EXPECT_EQ(ch(3, 3), 0xDA);
    EXPECT_EQ(ch(3, 11), 0xC2);
    EXPECT_EQ(ch(6, 11), 0xC5);
    EXPECT_EQ(ch(21, 11), 0xC1);
    EXPECT_EQ(ch(6, 3), 0xC3);
    EXPECT_EQ(ch(6, 59), 0xB4);
    EXPECT_EQ(ch(4, 11), 0xB3);
    EXPECT_EQ(ch(4, 6), ' ');
}

TEST_F(Form_, SeparatorsBlockFramesAndTextsOverLines) {
    Form exitBox({.row = 10, .col = 23, .rows = 7, .cols = 37, .color = c(0x1F), .frame = Frame::doubleLine()});
    exitBox.hline(3, 1, 37, Line::Single).text(2, 3, "Choose an option and press Enter:");
    exitBox.open();
    EXPECT_EQ(ch(12, 23), 0xC7);
    EXPECT_EQ(ch(12, 24), 0xC4);
    EXPECT_EQ(ch(12, 59), 0xB6);
    EXPECT_EQ(ch(16, 23), 0xC8);
    exitBox.close();

    Form about({.row = 7, .col = 1, .rows = 14, .cols = 80, .color = c(0x4E), .frame = Frame::blocks()});
    about.text(14, 35, "Press Any Key");
    about.open();
    EXPECT_EQ(ch(7, 1), 0xDB);
    EXPECT_EQ(ch(7, 40), 0xDB);
    EXPECT_EQ(ch(12, 80), 0xDB);
    EXPECT_EQ(ch(8, 2), ' ');
    EXPECT_EQ(text(20, 35, 13), "Press Any Key");  // a text stands over the frame
    EXPECT_EQ(ch(20, 34), 0xDB);
    about.close();

    Form item({.row = 1, .col = 2, .rows = 21, .cols = 78, .color = c(0x97), .frame = Frame::doubleLine()});
    item.text(1, 30, "Update Calendar Item").box(4, 3, 19, 76, Frame::singleLine()).text(4, 5, "TEXT");
    item.open();
    EXPECT_EQ(text(1, 31, 20), "Update Calendar Item");
    EXPECT_EQ(ch(1, 30), 0xCD);
    EXPECT_EQ(ch(4, 4), 0xDA);
    EXPECT_EQ(ch(4, 5), 0xC4);
    EXPECT_EQ(text(4, 6, 4), "TEXT");
    EXPECT_EQ(ch(19, 77), 0xD9);
}

TEST_F(Form_, ColoursPassThroughTheTranslationTable) {
    ColorTable table = identityColorTable();
    table[1] = 4;    // value 1 (blue) is shown through entry 2 as red
    table[15] = 14;  // value 15 as yellow
    installColorTable(table);
    Form form({.row = 2, .col = 2, .rows = 4, .cols = 10, .color = c(0x1F), .frame = Frame::singleLine()});
    form.text(2, 2, "hi", c(0x70));
    form.open();
    EXPECT_EQ(attr(2, 2), 0x4E);
    EXPECT_EQ(attr(3, 3), 0x70);
    installColorTable(identityColorTable());
    EXPECT_EQ(attr(2, 2), 0x4E);  // drawn cells keep their colour until the form is drawn again
    form.redraw();
    EXPECT_EQ(attr(2, 2), 0x1F);
}

// The colour picker: a grid of cells in their own colours, and a marking box that draws only its
// frame over it.
TEST_F(Form_, AFormThatIsNotOpaqueDrawsOnlyWhatItDeclares) {
    Form picker({.row = 1, .col = 1, .rows = 23, .cols = 37, .color = c(0x07)});
    for (int b = 0; b < 8; ++b) {
        picker.paint(6 + 2 * b, 3, 1, 33, Color{0, b});
        for (int f = 0; f < 16; ++f) picker.text(6 + 2 * b, 4 + 2 * f, "\xFE", Color{f, b});
    }
    picker.text(22, 8, "Press B to toggle Blink");
    picker.open();
    EXPECT_EQ(ch(8, 14), 0xFE);
    EXPECT_EQ(attr(8, 14), 0x15);  // foreground 5 on background 1
    EXPECT_EQ(attr(8, 15), 0x10);
    const platform::TextScreen grid = snapshot();

    Form mark({.row = 7, .col = 13, .rows = 3, .cols = 3, .color = c(0x0F), .frame = Frame::singleLine(), .opaque = false});
    mark.open();
    EXPECT_EQ(ch(7, 13), 0xDA);
    EXPECT_EQ(attr(7, 13), 0x0F);
    EXPECT_EQ(ch(9, 15), 0xD9);
    EXPECT_EQ(ch(8, 14), 0xFE);  // the cell inside stays as it was
    EXPECT_EQ(attr(8, 14), 0x15);
    mark.close();
    EXPECT_EQ(snapshot(), grid);
}

TEST_F(Form_, DisplayFields) {
    std::string version = "Ver. 0.91";
    int count = 42;
    FixedString<25> title("MARCH 1993");
    Form form({.color = c(0x1F)});
    form.paint(1, 1, 1, 80, c(0x4E));
    const int versionField = form.display(1, 65, 15, version, Align::Right);
    const int countField = form.display(3, 23, 6, count);
    const int titleField = form.display(2, 44, 25, title);
    const int command = form.display(20, 13, 50, Align::Center);
    form.open();
    EXPECT_EQ(text(1, 65, 15), "      Ver. 0.91");
    EXPECT_EQ(attr(1, 70), 0x4E);  // a display field takes the colour it stands on
    EXPECT_EQ(text(3, 23, 6), "42    ");
    EXPECT_EQ(text(2, 44, 25), "MARCH 1993               ");
    EXPECT_EQ(text(20, 13, 50), std::string(50, ' '));

    form.set(command, "(F)orward <Esc> - Exit");
    EXPECT_EQ(text(20, 13, 50), std::string(14, ' ') + "(F)orward <Esc> - Exit" + std::string(14, ' '));
    EXPECT_EQ(form.value(command), "(F)orward <Esc> - Exit");

    count = 7;
    title = "APRIL 1993";
    EXPECT_EQ(text(3, 23, 6), "42    ");  // fields change when they are shown again
    form.show(countField);
    EXPECT_EQ(text(3, 23, 6), "7     ");
    form.show();
    EXPECT_EQ(text(2, 44, 10), "APRIL 1993");
    EXPECT_EQ(form.value(versionField), "Ver. 0.91");
    EXPECT_EQ(form.current(), 0);  // nothing to edit
    EXPECT_THROW(form.select(titleField), std::invalid_argument);
    EXPECT_THROW(form.value(99), std::out_of_range);
}

// The item viewer's window: lines shown, scrolled and blanked inside a box, in its coordinates.
TEST_F(Form_, DirectOutputInsideAFormUsesItsPlaceAndColours) {
    Form viewer({.row = 2, .col = 4, .rows = 20, .cols = 74, .color = c(0x97), .frame = Frame::mixed()});
    viewer.open();
    for (int i = 1; i <= 18; ++i) viewer.showText(1 + i, 3, "line " + std::to_string(i));
    EXPECT_EQ(text(3, 6, 6), "line 1");
    viewer.scrollArea(2, 3, 18, 70, 1);
    EXPECT_EQ(text(3, 6, 6), "line 2");
    EXPECT_EQ(text(20, 6, 7), "       ");
    EXPECT_EQ(attr(20, 6), 0x97);
    EXPECT_EQ(ch(20, 4), 0xB3);  // the frame beside the window is untouched
    viewer.showText(19, 3, "line 19");
    EXPECT_EQ(text(20, 6, 7), "line 19");
    viewer.scrollArea(2, 3, 18, 70, -1);
    EXPECT_EQ(text(3, 6, 7), "       ");
    EXPECT_EQ(text(4, 6, 6), "line 2");
    viewer.clearArea(2, 3, 18, 70);
    EXPECT_EQ(text(4, 6, 6), "      ");
    viewer.recolorArea(2, 3, 1, 7, c(0x6D));
    EXPECT_EQ(attr(3, 6), 0x6D);
    viewer.setCursor(2, 3);
    EXPECT_EQ(cursorRow(), 3);
    EXPECT_EQ(cursorCol(), 6);
}

}  // namespace
}  // namespace vandara::rt
