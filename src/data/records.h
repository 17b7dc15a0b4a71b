// The records of the data files as their packed bytes, the record buffers every procedure shares,
// and the keys. Reserved fields keep their width and stay blank or zero.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "control/context.h"
#include "data/packed_fields.h"
#include "storage/record_file_layout.h"
#include "values/fixed_string.h"

namespace vandara {

using data::Byte;
using data::Bytes;
using data::Long;
using data::Short;
using rt::FixedString;

// 80 lines of 70 characters (line k, from 1, is element k - 1), stored as one 5600-character text.
using TextLines = std::array<FixedString<70>, 80>;
static_assert(sizeof(TextLines) == 5600);

std::string_view textOf(const TextLines& lines);        // all 5600 characters
void setText(TextLines& lines, std::string_view text);  // cut to 5600 or padded with blanks

// CONTROL.DAT: the installation's settings and the identifier counter; record number 1.
struct ControlRecord {
    FixedString<1> reserved0;
    Short reserved1;
    FixedString<10> reserved3;
    FixedString<10> reserved13;
    Bytes<32> s32BasicColors{};
    Bytes<32> s32AnsiColors{};
    Bytes<8> reserved87{};
    Bytes<8> reserved95{};
    Bytes<16> reserved103{};
    std::array<FixedString<50>, 6> reserved119;
    std::array<Short, 5> reserved419;
    FixedString<120> reserved429;
    FixedString<50> reserved549;
    Long ilNextItemID;
    FixedString<40> reserved603;
    Long reserved643;
    FixedString<56> reserved647;
};

// USERS.DAT: one record per user name.
struct UserRecord {
    FixedString<40> s40UserName;
    FixedString<10> reserved40;
    FixedString<8> reserved50;
    FixedString<20> s20NamePart1;
    FixedString<20> s20NamePart2;
    std::array<FixedString<30>, 4> reserved98;
    FixedString<25> reserved218;
    FixedString<4> reserved243;
    FixedString<10> reserved247;
    FixedString<30> reserved257;
    std::array<FixedString<20>, 3> reserved287;
    FixedString<70> reserved347;
    Long reserved417;  // indexed by USR_ReservedKey
    Byte reserved421{};
    std::array<Long, 2> reserved422;
    Long reserved430;  // 0 when the record is created
    std::array<Long, 3> reserved434;
    FixedString<5> reserved446;
    FixedString<6> reserved451;
    FixedString<24> reserved457;
    Long reserved481;
    Bytes<32> s32Colors{};  // stored as BYTE[8], BYTE[8], BYTE[16]: one 32-entry table
    Short isLineDraw;
    Short isColor;
    Short isLineWrap;
    Short isScreenLines;
    Byte ibConfigured{};
};

// ITEMS.DAT: the calendar items.
struct ItemRecord {
    Long ilID;
    FixedString<40> s40UserName;
    Long ilRemoveAfter;
    Long ilEventDate;
    Long ilEventTime;
    Long ilDateAdded;
    Long reserved60;
    FixedString<70> s70Desc;
    FixedString<1> s1Announced;
};

// MEMO.DAT: the text of an item, under its identifier.
struct MemoRecord {
    Long ilID;
    TextLines s70Line;  // the text field "MEMO"

    std::string_view Memo() const { return textOf(s70Line); }
};

// CAL.DAT: the number of day and evening items of a date.
struct CalRecord {
    Long ilDate;
    Short isDayCount;
    Short isEveningCount;
};

// The work text of the recurring-event form (the "NOTES" of XX); it has no file.
struct WorkText {
    TextLines s70Line;

    std::string_view Notes() const { return textOf(s70Line); }
};

static_assert(sizeof(ControlRecord) == 703 && offsetof(ControlRecord, s32BasicColors) == 23 &&
              offsetof(ControlRecord, s32AnsiColors) == 55 && offsetof(ControlRecord, ilNextItemID) == 599);
static_assert(sizeof(UserRecord) == 526 && offsetof(UserRecord, s20NamePart1) == 58 &&
              offsetof(UserRecord, reserved417) == 417 && offsetof(UserRecord, reserved430) == 430 &&
              offsetof(UserRecord, s32Colors) == 485 && offsetof(UserRecord, ibConfigured) == 525);
static_assert(sizeof(ItemRecord) == 135 && offsetof(ItemRecord, ilEventDate) == 48 &&
              offsetof(ItemRecord, s70Desc) == 64 && offsetof(ItemRecord, s1Announced) == 134);
static_assert(sizeof(MemoRecord) == 5604 && offsetof(MemoRecord, s70Line) == 4);
static_assert(sizeof(CalRecord) == 8);

// The record buffers, one per file, a part of the context; each buffer's name is a name for its
// field.
struct RecordBuffers {
    static constexpr rt::ContextPart kPart = rt::ContextPart::RecordBuffers;
    ControlRecord CTL;
    UserRecord USR;
    ItemRecord ITM;
    MemoRecord MMO;
    CalRecord CAL;
    WorkText XX;
};

inline ControlRecord& CTL = rt::part<RecordBuffers>().CTL;
inline UserRecord& USR = rt::part<RecordBuffers>().USR;
inline ItemRecord& ITM = rt::part<RecordBuffers>().ITM;
inline MemoRecord& MMO = rt::part<RecordBuffers>().MMO;
inline CalRecord& CAL = rt::part<RecordBuffers>().CAL;
inline WorkText& XX = rt::part<RecordBuffers>().XX;

// Clearing a record buffer: strings blank, numbers 0.
template <typename Record>
void clear(Record& record) {
    record = Record{};
}

// The keys, named after the file's prefix.
extern const rt::KeyDefinition USR_UserNameKey;
extern const rt::KeyDefinition USR_NamePart2Key;
extern const rt::KeyDefinition USR_NamePart1Key;
extern const rt::KeyDefinition USR_ReservedKey;
extern const rt::KeyDefinition ITM_UserAddedKey;
extern const rt::KeyDefinition ITM_DateTimeKey;
extern const rt::KeyDefinition ITM_RemoveAfterKey;
extern const rt::KeyDefinition ITM_IDKey;
// Ours, beside the four keys of the file: ITM_DateTimeKey's order, listing only the items whose
// s1Announced is not "Y".
extern const rt::KeyDefinition ITM_UnannouncedKey;
extern const rt::KeyDefinition MMO_IDKey;
extern const rt::KeyDefinition CAL_DateKey;

// What each file holds.
extern const rt::RecordLayout controlLayout;
extern const rt::RecordLayout usersLayout;
extern const rt::RecordLayout itemsLayout;
extern const rt::RecordLayout memoLayout;
extern const rt::RecordLayout calLayout;

}  // namespace vandara
