// LASTMEMOLINE: how many lines of a text are in use.
#include "items/last_text_line.h"

#include <string>

#include "context/trace.h"

namespace vandara {

int16_t LASTMEMOLINE(const TextLines& lines) {
    const int n = static_cast<int>(lines.size());
    traceLine("ADMN:lastline max lines is " + std::to_string(n));
    int16_t result = 0;
    for (int i = n; i >= 1; --i) {
        if (!lines[i - 1].blank()) {
            traceLine("HOST:lastmemoline - breaking on ndx " + std::to_string(i));
            result = static_cast<int16_t>(i);
            break;
        }
    }
    traceLine("ADMN:lastline - ndx is " + std::to_string(result));
    return result;
}

}  // namespace vandara
