// The texts of the records, the keys with their marks and the layouts of the data files.
#include "data/records.h"

#include <algorithm>
#include <cstring>

namespace vandara {

std::string_view textOf(const TextLines& lines) {
    // FixedString<70> is exactly its 70 characters, so the 80 lines lie end to end.
    return {lines[0].data, sizeof(TextLines)};
}

void setText(TextLines& lines, std::string_view text) {
    char* bytes = lines[0].data;
    const size_t n = std::min(text.size(), sizeof(TextLines));
    std::memcpy(bytes, text.data(), n);
    std::memset(bytes + n, ' ', sizeof(TextLines) - n);
}

namespace {
constexpr rt::KeyPart userNameParts[] = {VANDARA_KEY_PART(UserRecord, s40UserName)};
constexpr rt::KeyPart namePart2Parts[] = {VANDARA_KEY_PART(UserRecord, s20NamePart2),
                                          VANDARA_KEY_PART(UserRecord, s20NamePart1)};
constexpr rt::KeyPart namePart1Parts[] = {VANDARA_KEY_PART(UserRecord, s20NamePart1),
                                          VANDARA_KEY_PART(UserRecord, s20NamePart2)};
constexpr rt::KeyPart reservedParts[] = {VANDARA_KEY_PART(UserRecord, reserved417)};
constexpr rt::KeyPart userAddedParts[] = {VANDARA_KEY_PART(ItemRecord, s40UserName),
                                          VANDARA_KEY_PART(ItemRecord, ilDateAdded)};
constexpr rt::KeyPart dateTimeParts[] = {VANDARA_KEY_PART(ItemRecord, ilEventDate),
                                         VANDARA_KEY_PART(ItemRecord, ilEventTime)};
constexpr rt::KeyPart removeAfterParts[] = {VANDARA_KEY_PART(ItemRecord, ilRemoveAfter)};
constexpr rt::KeyPart itemIdParts[] = {VANDARA_KEY_PART(ItemRecord, ilID)};
constexpr rt::KeyPart memoIdParts[] = {VANDARA_KEY_PART(MemoRecord, ilID)};
constexpr rt::KeyPart dateParts[] = {VANDARA_KEY_PART(CalRecord, ilDate)};
// Items that no new-items bulletin has listed: the bulletin walks only these.
constexpr rt::KeyCondition announced{VANDARA_KEY_PART(ItemRecord, s1Announced), "Y"};
}  // namespace

//                                         name            parts             unique case-ins. blank-skip condition
constexpr rt::KeyDefinition USR_UserNameKey{"UserNameKey", userNameParts, true, true, true};
constexpr rt::KeyDefinition USR_NamePart2Key{"NamePart2Key", namePart2Parts, false, true, false};
constexpr rt::KeyDefinition USR_NamePart1Key{"NamePart1Key", namePart1Parts, false, true, false};
constexpr rt::KeyDefinition USR_ReservedKey{"ReservedKey", reservedParts, true, false, true};
constexpr rt::KeyDefinition ITM_UserAddedKey{"UserAddedKey", userAddedParts, false, true, true};
constexpr rt::KeyDefinition ITM_DateTimeKey{"DateTimeKey", dateTimeParts, false, false, false};
constexpr rt::KeyDefinition ITM_RemoveAfterKey{"RemoveAfterKey", removeAfterParts, false, false, false};
constexpr rt::KeyDefinition ITM_IDKey{"IDKey", itemIdParts, true, false, true};
constexpr rt::KeyDefinition ITM_UnannouncedKey{"UnannouncedKey", dateTimeParts, false, false, false, announced};
constexpr rt::KeyDefinition MMO_IDKey{"IDKey", memoIdParts, true, false, true};
constexpr rt::KeyDefinition CAL_DateKey{"DateKey", dateParts, false, false, false};

namespace {
constexpr const rt::KeyDefinition* userKeys[] = {&USR_UserNameKey, &USR_NamePart2Key, &USR_NamePart1Key,
                                                 &USR_ReservedKey};
constexpr const rt::KeyDefinition* itemKeys[] = {&ITM_UserAddedKey, &ITM_DateTimeKey, &ITM_RemoveAfterKey, &ITM_IDKey,
                                                 &ITM_UnannouncedKey};
constexpr const rt::KeyDefinition* memoKeys[] = {&MMO_IDKey};
constexpr const rt::KeyDefinition* calKeys[] = {&CAL_DateKey};
}  // namespace

constexpr rt::RecordLayout controlLayout{"CONTROL", sizeof(ControlRecord), {}};
constexpr rt::RecordLayout usersLayout{"USERS", sizeof(UserRecord), userKeys};
constexpr rt::RecordLayout itemsLayout{"ITEMS", sizeof(ItemRecord), itemKeys};
constexpr rt::RecordLayout memoLayout{"MEMO", sizeof(MemoRecord), memoKeys};
constexpr rt::RecordLayout calLayout{"CAL", sizeof(CalRecord), calKeys};

}  // namespace vandara
