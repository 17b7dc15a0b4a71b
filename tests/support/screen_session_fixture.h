// Screens of a local session over a freshly installed data directory: the session state as at
// program start (the whole context, put back before the files open), the identity colour table,
// a cleared screen and keyboard, the program frame's key translations and the box of the storage
// waits, the sysop's name, and a count of the beeps.
#pragma once

#include <gtest/gtest.h>

#include "context/globals.h"
#include "context/storage_wait_box.h"
#include "forms/colors.h"
#include "forms/keyboard.h"
#include "platform/text_screen.h"
#include "platform/tone.h"
#include "support/data_files_fixture.h"

namespace vandara::test {

class ScreenSessionTest : public DataFilesTest {
protected:
    void SetUp() override {
        resetSessionState();
        DataFilesTest::SetUp();
        rt::installColorTable(rt::identityColorTable());
        rt::setDefaultColor();
        platform::screen().clear(0x07);
        platform::screen().setCursorVisible(true);
        rt::clearAlertKeys();
        rt::clearKeyTranslations();
        rt::setKeyTranslation(rt::key::F(9), rt::key::CtrlEnter);
        rt::setKeyTranslation(rt::key::F(10), rt::key::FormLeave);
        platform::setBell([this] { ++beeps; });
        gs40UserName = "Vandara_Sysop";
        installStorageWaitBox();
    }
    void TearDown() override {
        removeStorageWaitBox();
        platform::setBell(nullptr);
        DataFilesTest::TearDown();
        resetSessionState();
    }

    int beeps = 0;
};

}  // namespace vandara::test
