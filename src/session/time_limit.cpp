// NEWTIME: the time limit's arithmetic across midnight.
#include "session/time_limit.h"

#include "context/fatal_error.h"

namespace vandara {

int32_t NEWTIME(int32_t t1, int32_t t2, std::string_view op, int32_t seconds) {
    constexpr int64_t kDay = 8640000;
    const int64_t extra = int64_t{seconds} * 100;
    // Zero counts as 1, midnight.
    const int64_t a = (t1 == 0 ? 1 : t1) - 1;
    const int64_t b = (t2 == 0 ? 1 : t2) - 1;
    int64_t r;
    if (op == "+") {
        r = a + b;
    } else if (op == "-") {
        r = a - b;
        // Past midnight the difference is negative: from 8640000 to 1 it is -8639999, a day makes
        // it 1, and the result is 2, one hundredth in the clock's form.
        if (r < 0) r += kDay;
    } else {
        FATALERROR("NEWTIME - Missing or Invalid Operand");
    }
    r = r + extra + 1;
    return static_cast<int32_t>(r % kDay);
}

}  // namespace vandara
