// GETMEMO and LASTMEMOLINE: the item texts over real data files.
#include <gtest/gtest.h>

#include <string>

#include "control/control.h"
#include "items/item_text.h"
#include "items/last_text_line.h"
#include "platform/text_screen.h"
#include "support/calendar_fixture.h"
#include "support/data_files_fixture.h"
#include "values/dates.h"

namespace vandara {
namespace {

// Runs GETMEMO against real data files and checks what it leaves in the shared record buffer MMO
// and in files::MEMO. Operation "U" fetches an item's text and makes an empty record if there is
// none, "V" shows it without writing, and "D" removes it. The tests walk the file afterwards to
// count its records, because MMO alone can't show a duplicate or a stray write.
class Texts : public test::DataFilesTest {};

TEST_F(Texts, UpdateCreatesAnEmptyTextOnceAndFindsItAfterwards) {
    GETMEMO(7, "U");
    EXPECT_EQ(MMO.ilID, 7);
    EXPECT_EQ(LASTMEMOLINE(MMO.s70Line), 0);
    MMO.s70Line[4] = "line five";
    files::MEMO.rewrite();
    // With the buffer emptied, "line five" can come back only from the file.
    clear(MMO);
    GETMEMO(7, "u");
    EXPECT_EQ(MMO.s70Line[4], "line five");
    files::MEMO.setToStart();
    files::MEMO.next();
    // The first next() reads the one record; this second one has to run off the end, or "u" made a
    // duplicate.
    files::MEMO.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable) << "only one record";
}

TEST_F(Texts, ViewOfAnItemWithoutTextIsBlankAndWritesNothing) {
    MMO.s70Line[0] = "left over";
    GETMEMO(9, "V");
    EXPECT_EQ(MMO.ilID, 9);
    EXPECT_EQ(LASTMEMOLINE(MMO.s70Line), 0);
    files::MEMO.setToStart();
    files::MEMO.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable);
}

TEST_F(Texts, DeleteRemovesTheTextAndIgnoresAMissingOne) {
    GETMEMO(3, "U");
    GETMEMO(3, "D");
    GETMEMO(3, "d");
    GETMEMO(3, "V");
    EXPECT_TRUE(MMO.s70Line[0].blank());
    files::MEMO.setToStart();
    files::MEMO.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable);
}

TEST_F(Texts, LastLineIsTheLastNonBlankOne) {
    TextLines lines{};
    EXPECT_EQ(LASTMEMOLINE(lines), 0);
    // The array counts from 0 and the result from 1, so index 79 gives 80.
    lines[79] = "end";
    EXPECT_EQ(LASTMEMOLINE(lines), 80);
    lines[79] = "    ";
    lines[2] = "x";
    EXPECT_EQ(LASTMEMOLINE(lines), 3);
}

TEST_F(Texts, BadOperationsAreFatal) {
    const std::string message = "GETMEMO - invalid parameter passed";
    for (const char* op : {"Q", "", "1"}) {
        SCOPED_TRACE(std::string("op \"") + op + "\"");
        // A fresh screen keeps the previous round's message from passing this round.
        platform::screen() = platform::TextScreen{};
        bool returned = false;
        EXPECT_EQ(rt::runProgram([&] {
                      GETMEMO(1, op);
                      returned = true;
                  }),
                  1);
        EXPECT_FALSE(returned);
        EXPECT_EQ(test::screenText(10, 1, static_cast<int>(message.size())), message);
    }
}

// A record that cannot be read stops the session with the file's error; nothing is written in
// its place.
using DamagedFiles = test::CalendarTest;

TEST_F(DamagedFiles, ATextRecordThatCannotBeReadIsNotMadeAgain) {
    add({.date = rt::DATE(3, 6, 1993), .text = {"Some text"}});
    const int32_t id = ITM.ilID;
    // Two bytes replace the record's data, so the record is still found but can't be read.
    sql("MEMO.DAT", "UPDATE records SET data = x'0102'");
    EXPECT_EQ(rt::runProgram([id] { GETMEMO(id, "U"); }), 1);
    EXPECT_EQ(test::screenText(10, 1, 30), "GETMEMO - DATA FILE IS DAMAGED");
    EXPECT_EQ(recordsIn("MEMO.DAT"), 1) << "no second text for the item";
    GETMEMO(id, "V");
    EXPECT_TRUE(MMO.s70Line[0].blank()) << "viewing a text that cannot be read shows an empty text";
}

}  // namespace
}  // namespace vandara
