// What the screen mirror costs the idle loop: a pass that finds nothing, a full redraw of a busy
// screen for a caller who asked for one, and the bytes a typed character takes down the line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/text_screen.h"
#include "remote/bbs_1.h"

namespace {

using vandara::platform::screen;

void text(int row, int col, std::string_view s, uint8_t attr) {
    for (unsigned char ch : s) screen().setCell(row, col++, {ch, attr});
}

// A month calendar: framed title, weekday header, a 6 x 7 grid of days with their day and
// evening counts, the chosen day highlighted, and a coloured help panel.
void drawMonthView() {
    screen().clear(0x07);
    constexpr uint8_t kFrame = 0x1B, kTitle = 0x1F, kGrid = 0x03, kDay = 0x0E, kCount = 0x0B;
    constexpr uint8_t kChosen = 0x70, kHelp = 0x30, kHelpKey = 0x3E;
    for (int col = 0; col < 80; ++col) {
        screen().setCell(0, col, {0xCD, kFrame});
        screen().setCell(2, col, {0xCD, kFrame});
    }
    screen().setCell(0, 0, {0xC9, kFrame});
    screen().setCell(0, 79, {0xBB, kFrame});
    screen().setCell(1, 0, {0xBA, kFrame});
    screen().setCell(1, 79, {0xBA, kFrame});
    screen().setCell(2, 0, {0xC8, kFrame});
    screen().setCell(2, 79, {0xBC, kFrame});
    text(1, 1, std::string(78, ' '), kTitle);
    text(1, 25, "Community Calendar  -  June 2025", kTitle);

    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int d = 0; d < 7; ++d) text(3, 5 + d * 10, days[d], 0x0F);

    // Grid rows 4 to 22: a rule line, then two text lines per week.
    constexpr int kTop = 4, kLeft = 1;
    for (int week = 0; week <= 6; ++week) {
        const int row = kTop + week * 3;
        for (int col = kLeft; col <= kLeft + 70; ++col) {
            const bool joint = (col - kLeft) % 10 == 0;
            uint8_t ch = joint ? 0xC5 : 0xC4;
            if (week == 0) ch = joint ? 0xC2 : 0xC4;
            if (week == 6) ch = joint ? 0xC1 : 0xC4;
            if (col == kLeft) ch = week == 0 ? 0xDA : week == 6 ? 0xC0 : 0xC3;
            if (col == kLeft + 70) ch = week == 0 ? 0xBF : week == 6 ? 0xD9 : 0xB4;
            screen().setCell(row, col, {ch, kGrid});
        }
    }
    int day = 1;
    for (int week = 0; week < 6; ++week)
        for (int d = 0; d < 7; ++d) {
            for (int line = 1; line <= 2; ++line) {
                const int row = kTop + week * 3 + line;
                for (int i = 0; i <= 7; ++i) screen().setCell(row, kLeft + i * 10, {0xB3, kGrid});
            }
            const int slot = week * 7 + d;
            if (slot < 1 || day > 30) continue;
            const uint8_t back = day == 17 ? kChosen : 0x07;
            char number[8], counts[16];
            std::snprintf(number, sizeof number, "%2d", day);
            std::snprintf(counts, sizeof counts, "%d/%d", (day * 7) % 5, (day * 3) % 4);
            const int col = kLeft + d * 10 + 1;
            text(kTop + week * 3 + 1, col, "         ", back);
            text(kTop + week * 3 + 1, col, number, day == 17 ? kChosen : kDay);
            text(kTop + week * 3 + 2, col, "         ", back);
            text(kTop + week * 3 + 2, col + 4, counts, day == 17 ? kChosen : kCount);
            ++day;
        }

    // Help panel to the right of the grid, keys highlighted.
    const char* help[][2] = {{"Arrows", "move"}, {"Enter", "open day"}, {"PgUp", "last month"},
                             {"PgDn", "next month"}, {"F1", "help"}, {"Esc", "leave"}};
    for (int i = 0; i < 6; ++i) {
        text(5 + i * 2, 73, "       ", kHelp);
        text(5 + i * 2, 73, help[i][0], kHelpKey);
        text(6 + i * 2, 73, "       ", kHelp);
        text(6 + i * 2, 73, std::string(help[i][1]).substr(0, 7), kHelp);
    }
    text(24, 0, "Mem 412.3k", 0x07);
    screen().setCursor(10, 32);
}

std::string buffer(2000, '\0');

// Idle ticks until one finds nothing to send (the idle loop would then restart the pass); the
// bytes sent and the ticks taken.
struct Sent {
    int64_t bytes = 0;
    int64_t calls = 0;
};
Sent drain() {
    Sent sent;
    for (;;) {
        vandara::DUPELIMIT(0);  // the idle loop's setting
        const int32_t n = vandara::GETCHANGES(buffer, 0);
        ++sent.calls;
        if (n == 0) return sent;
        sent.bytes += n;
    }
}

void setUp(bool color) {
    vandara::bbs1::restoreStartUpState();
    vandara::MAXLENGTH(100);
    vandara::XLATELINES(0);
    vandara::LINERESET(1);
    vandara::COLORMODE(color ? 1 : 0);
    drawMonthView();
    drain();
}

void BM_QuietPass(benchmark::State& state) {
    setUp(true);
    for (auto _ : state) {
        vandara::DUPELIMIT(0);
        vandara::RESTARTCYCLE();
        benchmark::DoNotOptimize(vandara::GETCHANGES(buffer, 0));
    }
}
BENCHMARK(BM_QuietPass);

void BM_FullRedraw(benchmark::State& state) {
    const bool color = state.range(0) != 0;
    setUp(color);
    int64_t bytes = 0, calls = 0;
    for (auto _ : state) {
        vandara::FORCERESET();
        const Sent sent = drain();
        bytes += sent.bytes;
        calls += sent.calls;
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    state.SetLabel(color ? "colour" : "monochrome");
}
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(0);

// A caller types into a 30-character field of a form over the month view; each key costs the
// pass that sends it and the quiet pass after.
void BM_TypedCharacter(benchmark::State& state) {
    constexpr int kRow = 12, kCol = 17, kWidth = 30;
    setUp(true);
    text(kRow, kCol - 7, "Title: ", 0x1F);
    auto emptyField = [&] {
        text(kRow, kCol, std::string(kWidth, ' '), 0x1F);
        screen().setCursor(kRow, kCol);
        drain();
    };
    emptyField();
    int64_t bytes = 0, typed = 0;
    int col = 0;
    for (auto _ : state) {
        if (col == kWidth) {
            state.PauseTiming();
            emptyField();
            col = 0;
            state.ResumeTiming();
        }
        screen().setCell(kRow, kCol + col, {static_cast<uint8_t>('a' + col % 26), 0x1F});
        screen().setCursor(kRow, kCol + ++col);
        bytes += drain().bytes;
        ++typed;
    }
    state.counters["bytes_per_key"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(typed));
}
BENCHMARK(BM_TypedCharacter);

}  // namespace

BENCHMARK_MAIN();
