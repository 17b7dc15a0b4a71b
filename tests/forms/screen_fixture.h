// A clean screen, colour table and keyboard for each form test, and a count of the beeps.
#pragma once

#include <gtest/gtest.h>

#include "forms/colors.h"
#include "forms/keyboard.h"
#include "platform/text_screen.h"
#include "platform/tone.h"
#include "support/scripted_session.h"

namespace vandara::rt {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installColorTable(identityColorTable());
        setDefaultColor();
        platform::screen().clear(0x07);
        platform::screen().setCursorVisible(true);
        clearAlertKeys();
        clearKeyTranslations();
        // As the program frame maps them.
        setKeyTranslation(key::F(10), key::FormLeave);
        setKeyTranslation(key::F(9), key::CtrlEnter);
        platform::setBell([this] { ++beeps; });
    }
    void TearDown() override {
        platform::setBell(nullptr);
        clearKeyTranslations();
    }

    static platform::TextScreen snapshot() { return platform::screen(); }
    static unsigned char ch(int row, int col) { return platform::screen().cell(row - 1, col - 1).ch; }
    static unsigned char attr(int row, int col) { return test::screenAttr(row, col); }
    static std::string text(int row, int col, int length) { return test::screenText(row, col, length); }

    int beeps = 0;
};

}  // namespace vandara::rt
