// resetSessionState over the whole program: what a run left in every library's part of the
// context is back as at program start, each described name still bound to its field, and a data
// file left open is closed.
#include <gtest/gtest.h>

#include "calendar/item_form.h"
#include "context/globals.h"
#include "control/context.h"
#include "control/control.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"
#include "forms/colors.h"
#include "forms/keyboard.h"
#include "forms/keycodes.h"
#include "remote/caller_globals.h"
#include "support/data_files_fixture.h"
#include "sysop/color_picker.h"
#include "sysop/recurring_events_form.h"

namespace vandara::test {
namespace {

class SessionState : public DataFilesTest {
protected:
    // The base teardown runs first and still finds the state the test left. The reset after it
    // also runs when an ASSERT ended the test early, so the changed globals do not reach the next
    // test in this process.
    void TearDown() override {
        DataFilesTest::TearDown();
        resetSessionState();
    }
};

TEST_F(SessionState, AResetPutsBackWhatARunLeftInEveryPart) {
    // The addresses are noted before the reset and compared after it: the reset has to change the
    // objects in place, because names such as ITM stay bound to the same storage.
    ItemRecord* const itemBuffer = &ITM;
    rt::RecordFile* const itemsFile = &files::ITEMS;
    ASSERT_TRUE(files::ITEMS.isOpen());

    // A value can only prove the reset if it differs from the one expected afterwards: gisComPort
    // goes from 3 back to 1, gisAction from kActionChange to kActionSaved.
    ITM.ilEventDate = 20270104;
    CTL.ilNextItemID = 41;
    XX.s70Line[0] = "left by the run";
    gs40UserName = "Jane Doe";
    gisAction = kActionChange;
    gisComPort = 3;
    gs100InBuffer = "ABC";
    gs30Message = "CHANGED BY ANOTHER STATION";
    gibChosenForeground = 14;
    gilStartDate = 20270201;
    gs6Frequency = "Daily";
    rt::setError(rt::err::kRecordHeld);
    rt::setExitStatus(3);
    rt::setColor(14, 4);
    rt::setKeyTranslation(rt::key::F(9), rt::key::CtrlEnter);

    resetSessionState();

    EXPECT_EQ(&ITM, itemBuffer);
    EXPECT_EQ(&files::ITEMS, itemsFile);
    EXPECT_EQ(&ITM, &rt::part<RecordBuffers>().ITM);
    EXPECT_FALSE(files::ITEMS.isOpen());
    EXPECT_EQ(ITM.ilEventDate, 0);
    EXPECT_EQ(CTL.ilNextItemID, 0);
    // Text fields are compared with those of a freshly constructed struct, so the test holds for
    // whatever text or padding the struct starts with.
    EXPECT_EQ(XX.s70Line[0].view(), RecordBuffers{}.XX.s70Line[0].view());
    EXPECT_EQ(gs40UserName.view(), SessionGlobals{}.gs40UserName.view());
    EXPECT_EQ(gisAction, kActionSaved);
    EXPECT_EQ(gisComPort, 1);
    EXPECT_EQ(gisInCount, 0);
    EXPECT_EQ(gs30Message.view(), ItemFormMessage{}.gs30Message.view());
    EXPECT_EQ(gibChosenForeground, 0);
    EXPECT_EQ(gilStartDate, 0);
    EXPECT_EQ(gs6Frequency.view(), RecurringEvent{}.gs6Frequency.view());
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(rt::errorText(), "");
    EXPECT_EQ(rt::exitStatus(), 0);
    EXPECT_EQ(rt::currentColor().foreground, rt::Color{}.foreground);
    // F9 was mapped to CtrlEnter above; a key without a translation comes back as itself.
    EXPECT_EQ(rt::translateKey(rt::key::F(9)), rt::key::F(9));

    // The files open again over the same buffers.
    ASSERT_TRUE(files::ITEMS.open());
    // The result of the open is dropped, as the read of record 1 that follows decides the test.
    files::CONTROL.open().ignore();
    ASSERT_TRUE(files::CONTROL.get(1));
    EXPECT_EQ(files::CONTROL.pointer(), 1);
}

}  // namespace
}  // namespace vandara::test
