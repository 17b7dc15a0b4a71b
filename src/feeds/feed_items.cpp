// The items of the calendar files and the settings they share.
#include "feeds/feed_items.h"

#include <climits>

#include "control/errors.h"
#include "data/files.h"
#include "items/item_text.h"
#include "platform/host_name.h"
#include "platform/settings.h"
#include "platform/utf8.h"
#include "values/strings.h"

namespace vandara::sysop {

std::string cleanUtf8(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = platform::utf8Length(text, i);
        if (n == 0) {
            out += '?';
            ++i;
        } else if (n == 1 && (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)) {
            out += ' ';
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool walkItems(int32_t from, int32_t until, const std::function<bool()>& each) {
    clear(ITM);
    ITM.ilEventDate = from;
    ITM.ilEventTime = INT32_MIN;
    files::ITEMS.set(ITM_DateTimeKey).ignore();  // a failure is the first read's too
    for (;;) {
        const rt::Outcome read = files::ITEMS.next();
        if (read.code() == rt::err::kRecordNotAvailable) return true;
        if (!read) return false;
        if (until != 0 && ITM.ilEventDate > until) return true;
        // An item without a text has none to show; a text that cannot be read must not go out
        // as an empty one.
        GETMEMO(ITM.ilID, "V");
        if (rt::errorCode() != 0 && rt::errorCode() != rt::err::kRecordNotFound) return false;
        if (!each()) return true;
    }
}

std::string boardName() {
    const std::string name = rt::trim(cleanUtf8(platform::setting("VANDARA_BOARD")));
    return name.empty() ? cleanUtf8(platform::hostName()) : name;
}

bool publishPosters() {
    const std::string value = rt::upper(rt::trim(platform::setting("VANDARA_FEED_POSTERS")));
    return value == "YES" || value == "Y" || value == "1" || value == "ON" || value == "TRUE";
}

}  // namespace vandara::sysop
