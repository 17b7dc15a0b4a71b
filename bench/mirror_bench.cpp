// What the screen mirror costs the idle loop: a pass that finds nothing, a full redraw of a busy
// screen for a caller who asked for one, and the bytes a typed character takes down the line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "calendar/month_screen.h"
#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "platform/text_screen.h"
#include "forms/colors.h"
#include "values/dates.h"
#include "forms/direct_output.h"
#include "remote/screen_mirror.h"

namespace {

using vandara::platform::screen;

void text(int row, int col, std::string_view s, uint8_t attr) {
    for (unsigned char ch : s) screen().setCell(row, col++, {ch, attr});
}

// The month view as the calendar draws it, for December 2026 with counts on most days, in a data
// directory of its own.
struct MonthView {
    MonthView() {
        const auto dir = std::filesystem::temp_directory_path() / ("vandara-mirror-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        if (auto failure = vandara::installDataFiles(dir)) {
            std::fprintf(stderr, "%s\n", failure->c_str());
            std::exit(1);
        }
        std::filesystem::current_path(dir);
        for (const auto& entry : vandara::files::openingOrder()) entry.file.open();
        for (int day = 1; day <= 31; ++day) {
            if (day % 4 == 0) continue;
            vandara::clear(vandara::CAL);
            vandara::CAL.ilDate = vandara::rt::DATE(12, day, 2026);
            vandara::CAL.isDayCount = static_cast<int16_t>(day % 7);
            vandara::CAL.isEveningCount = static_cast<int16_t>(day % 3);
            vandara::files::CAL.add();
        }
        vandara::files::CONTROL.get(1);
        vandara::rt::installColorTable(vandara::CTL.s32BasicColors);
        view.open();
        view.drawMonth(12, 2026);
        view.highlight(24);
        vandara::rt::showText(25, 1, "Mem 24654512.128k");
    }
    ~MonthView() { std::filesystem::remove_all(std::filesystem::current_path()); }
    vandara::calendar::MonthScreen view;
};

void drawMonthView() { static MonthView view; }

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
        const int32_t n = vandara::GETCHANGES(buffer);
        ++sent.calls;
        if (n == 0) return sent;
        sent.bytes += n;
    }
}

void setUp(bool color) {
    vandara::bbs1::mirror() = vandara::bbs1::Mirror{};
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
        benchmark::DoNotOptimize(vandara::GETCHANGES(buffer));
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
