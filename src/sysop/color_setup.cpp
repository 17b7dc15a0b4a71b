// SETCOLOR: the eight categories with a preview in their own colours; the table is edited through
// the picker and kept in the user record.
#include "sysop/color_setup.h"

#include "sysop/color_picker.h"

#include <string>

#include "context/trace.h"
#include "data/files.h"
#include "data/records.h"
#include "forms/colors.h"
#include "forms/form.h"
#include "sysop/color_categories.h"
#include "sysop/form_colors.h"
#include "values/strings.h"

namespace vandara {

using namespace sysop;

namespace {

// The preview: areas in the categories' form colours on the main screen background.
void addPreview(rt::Form& form) {
    form.paint(2, 32, 21, 44, kBackgroundColor);
    form.paint(3, 34, 1, 40, kMenuColor).text(3, 36, "Menus").text(3, 50, "Selected Menu Field", kSelectedFieldColor);
    form.paint(6, 34, 4, 40, kEntryFormColor)
        .text(7, 36, "Data Entry Forms :")
        .text(7, 55, "Data Entry Fields", kEntryFieldColor)
        .text(8, 55, "Selected Data Field", kSelectedFieldColor);
    form.paint(11, 34, 7, 40, kPickListColor)
        .text(12, 36, "Scrolling Pick Lists")
        .text(14, 36, "Scroll Area")
        .paint(16, 35, 1, 38, kSelectorBarColor)
        .text(16, 36, "Scroll selector bar");
    form.paint(20, 34, 3, 40, kMessageColor).text(21, 36, "Messages");
}

void traceChoice(int category) {
    traceLine("current foreground color (default" + rt::number(category + 7) + ") is " +
              rt::number(gibChosenForeground));
    traceLine("current background color (default" + rt::number(category - 1) + ") is " +
              rt::number(gibChosenBackground));
}

// Stores the table in the user record (an error there is not reported: the table stays in force
// for the session) and puts it in force.
void keep(const rt::ColorTable& table) {
    USR.s32Colors = table;
    files::USERS.rewrite().ignore();
    rt::installColorTable(table);
}

}  // namespace

void SETCOLOR() {
    const rt::ColorTable onEntry = USR.s32Colors;
    rt::ColorTable working = onEntry;

    rt::Form form({.row = 1,
                   .col = 2,
                   .rows = 23,
                   .cols = 77,
                   .color = kMenuColor,
                   .selectedColor = kSelectedFieldColor,
                   .alertKeys = {rt::key::Esc, 'S', 's', 'D', 'd', rt::key::ctrl('D')}});
    form.text(2, 10, "SET COLORS FOR");
    std::vector<rt::MenuItem> items;
    for (size_t i = 0; i < kColorCategories.size(); ++i)
        items.push_back({5 + 2 * static_cast<int>(i), 6, std::string(kColorCategories[i].name), 0, 22});
    const int categories = form.menu(std::move(items));
    addPreview(form);
    form.text(21, 4, "<D> - Restore default colors").text(22, 4, "<Esc> - Exit    <S> - Save");
    form.open();

    for (;;) {
        const rt::Accepted got = form.accept();
        switch (got.key) {
            case 'D':
            case 'd':
                working = kDefaultColorTable;
                keep(working);
                form.redraw();
                continue;
            case rt::key::Esc:
                rt::installColorTable(onEntry);
                rt::setDefaultColor();
                return;
            case 'S':
            case 's':
                keep(working);
                form.close();
                rt::setDefaultColor();
                return;
            default: break;
        }
        if (got.field != categories || got.choice < 1) continue;
        const ColorCategory& category = kColorCategories[static_cast<size_t>(got.choice - 1)];
        const size_t foreground = static_cast<size_t>(category.foregroundEntry - 1);
        const size_t background = static_cast<size_t>(category.backgroundEntry - 1);
        gibChosenForeground = working[foreground];
        gibChosenBackground = working[background];
        traceChoice(got.choice);
        PICKCOLOR();
        traceChoice(got.choice);
        working[foreground] = gibChosenForeground;
        working[background] = gibChosenBackground;
        rt::installColorTable(working);
        form.redraw();
    }
}

}  // namespace vandara
