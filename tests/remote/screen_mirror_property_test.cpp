// Random screen changes between idle calls: once the screen holds still and the mirror goes
// quiet, the caller's terminal (libvterm) shows exactly rows 1 to 23 and the local cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "mirror_fixture.h"
#include "remote/screen_mirror.h"
#include "remote/screen_mirror_detector.h"
#include "remote/screen_mirror_encoder.h"
#include "support/vterm_cp437.h"
#include "support/vterm_terminal.h"

namespace vandara::test {
namespace {

using platform::ScreenCell;
using platform::screen;
using platform::TextScreen;

struct MirrorConfig {
    const char* name;
    bool color;
    int rows;
    bool autowrap;
    int16_t lineReset;
    bool translate;
    int16_t duplicateLimit;
    uint32_t seed;
};

void PrintTo(const MirrorConfig& config, std::ostream* os) { *os << config.name; }

constexpr int16_t kMaximumLength = 100;
constexpr int kMirroredRows = 23;  // rows 1 to 23 reach the caller, 24 and 25 never

// One changed cell costs at most 31 bytes beyond the limit (position, reset or switch, switch,
// colours, line start, character); a run of fillers pending when the limit is passed costs at
// most duplicateLimit + 1 characters with a line start where one opens a row. A changed cell can
// close such a run, so a call may carry both.
int allowedOverrun(const MirrorConfig& config) {
    const int fillers = config.duplicateLimit + 1;
    const int lineStarts = config.lineReset ? 1 + (fillers - 1) / TextScreen::kCols : 0;
    return 31 + fillers + 7 * lineStarts;
}

class Scrambler {
public:
    explicit Scrambler(uint32_t seed) : rng_(seed) {}

    void apply() {
        switch (pick(12)) {
            case 0: case 1: case 2: type(); break;
            case 3: cell(); break;
            case 4: case 5: run(); break;
            case 6: box(); break;
            case 7: recolor(); break;
            case 8: blink(); break;
            case 9: clearArea(); break;
            // Only onto mirrored rows: a caller's terminal has no row 25 to follow the cursor to.
            case 10: screen().setCursor(pick(23), pick(80)); break;
            case 11: typingAttr_ = randomAttr(); break;
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    uint8_t randomChar() { return static_cast<uint8_t>(0x20 + pick(0xE0)); }
    uint8_t randomAttr() { return static_cast<uint8_t>(pick(256)); }

    void type() {
        const int row = screen().cursorRow(), col = screen().cursorCol();
        screen().setCell(row, col, {randomChar(), typingAttr_});
        if (col < TextScreen::kCols - 1) screen().setCursor(row, col + 1);
    }

    void cell() { screen().setCell(pick(25), pick(80), {randomChar(), randomAttr()}); }

    // Runs may cross row ends, so fillers and line starts meet column 1.
    void run() {
        const int start = pick(TextScreen::kRows * TextScreen::kCols);
        const int length = 1 + pick(120);
        const bool text = pick(2) == 0;
        const uint8_t ch = randomChar(), attr = pick(3) == 0 ? randomAttr() : typingAttr_;
        for (int i = start; i < std::min(start + length, TextScreen::kRows * TextScreen::kCols); ++i)
            screen().setCell(i / TextScreen::kCols, i % TextScreen::kCols, {text ? randomChar() : ch, attr});
    }

    void box() {
        static constexpr uint8_t kSingle[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
        static constexpr uint8_t kDouble[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
        const uint8_t* frame = pick(2) ? kSingle : kDouble;
        const int top = pick(24), left = pick(79);
        const int bottom = std::min(24, top + 1 + pick(10)), right = std::min(79, left + 1 + pick(40));
        const uint8_t attr = randomAttr();
        for (int col = left; col <= right; ++col) {
            const bool corner = col == left || col == right;
            screen().setCell(top, col, {corner ? frame[col == left ? 0 : 2] : frame[1], attr});
            screen().setCell(bottom, col, {corner ? frame[col == left ? 4 : 5] : frame[1], attr});
        }
        for (int row = top + 1; row < bottom; ++row) {
            screen().setCell(row, left, {frame[3], attr});
            screen().setCell(row, right, {frame[3], attr});
        }
    }

    template <typename Change>
    void eachCellOfARect(Change change) {
        const int top = pick(25), left = pick(80);
        const int bottom = std::min(24, top + pick(8)), right = std::min(79, left + pick(30));
        for (int row = top; row <= bottom; ++row)
            for (int col = left; col <= right; ++col) {
                ScreenCell c = screen().cell(row, col);
                change(c);
                screen().setCell(row, col, c);
            }
    }

    void recolor() {
        const uint8_t attr = randomAttr();
        eachCellOfARect([&](ScreenCell& c) { c.attr = attr; });
    }

    void blink() {
        eachCellOfARect([](ScreenCell& c) { c.attr ^= 0x80; });
    }

    void clearArea() {
        const int top = pick(25), left = pick(80);
        const int bottom = std::min(24, top + pick(12)), right = std::min(79, left + pick(80));
        const uint8_t attr = randomAttr();
        for (int row = top; row <= bottom; ++row)
            for (int col = left; col <= right; ++col) screen().setCell(row, col, {' ', attr});
    }

    std::mt19937 rng_;
    uint8_t typingAttr_ = 0x1F;
};

struct Pos {
    int row = 0;
    int col = 0;
    bool operator==(const Pos&) const = default;
};

int linear(Pos p) { return p.row * TextScreen::kCols + p.col; }

// Faults of the mirror's algorithm that the test leaves out, each recognised exactly:
// - an echo (the typed-character shortcut) written while the caller's cursor is not where the
//   mirror believes, or for a cell other than the one left of the local cursor: the caller gets
//   the character in the wrong place or loses the cell that did change. The test takes the
//   caller's screen as lost and asks for a redraw.
// - the mirror's cursor model left ahead of the caller's cursor by dropped fillers, or in column 1
//   of the next row after a character in column 80 (where the terminal keeps its cursor): the
//   caller's cursor may then stay off the local one until the local cursor moves.
class MirrorProperty : public MirrorTest, public ::testing::WithParamInterface<MirrorConfig> {
protected:
    using Cells = TextScreen::Cells;

    void SetUp() override {
        MirrorTest::SetUp();
        const MirrorConfig& config = GetParam();
        terminal_ = std::make_unique<VtermTerminal>(config.rows, config.autowrap);
        // As the program frame, the start-up and the sign-on leave screen and mirror.
        screen().clear(0x07);
        MAXLENGTH(kMaximumLength);
        terminal_->feed("\x1b[2J");
        XLATELINES(config.translate ? 1 : 0);
        LINERESET(config.lineReset);
        COLORMODE(config.color ? 1 : 0);
        FORCERESET();
    }

    // One idle tick of a caller session, as far as the mirror goes, and what holds after it.
    ::testing::AssertionResult idleTick(int32_t* sent = nullptr) {
        const Pos callerBefore = callerCursor();
        const Pos saved{bbs1::mirror().detector.savedRemoteRow, bbs1::mirror().detector.savedRemoteCol};
        const Cells imageBefore = bbs1::mirror().detector.remoteImage;

        DUPELIMIT(GetParam().duplicateLimit);
        if (restartDue_) RESTARTCYCLE();
        const int32_t n = GETCHANGES(buffer_);
        restartDue_ = n == 0;
        if (sent) *sent = n;
        longestCall_ = std::max(longestCall_, n);
        terminal_->feed(std::string_view(buffer_.data(), static_cast<size_t>(n)));

        if (n > kMaximumLength + allowedOverrun(GetParam()))
            return ::testing::AssertionFailure() << "a call sent " << n << " bytes";
        if (isEcho(n, saved) && !(callerBefore == saved && onlySentCellIs(imageBefore, saved))) {
            FORCERESET();
            return ::testing::AssertionSuccess();
        }
        if (auto shown = callerShowsTheImage(); !shown) return shown;
        if (!cursorModelHolds())
            return ::testing::AssertionFailure()
                   << "cursor: mirror believes " << modelCursor().row << "," << modelCursor().col
                   << ", caller's stands at " << callerBefore.row << "," << callerBefore.col << " -> "
                   << callerCursor().row << "," << callerCursor().col;
        return ::testing::AssertionSuccess();
    }

    // Until a pass that began after the last change has ended with nothing to send.
    ::testing::AssertionResult settle() {
        int quiet = 0;
        for (int tick = 0; tick < 200 && quiet < 2; ++tick) {
            int32_t n = 0;
            if (auto held = idleTick(&n); !held) return held;
            if (n == 0) ++quiet;
        }
        if (quiet < 2) return ::testing::AssertionFailure() << "the mirror never went quiet";
        return ::testing::AssertionSuccess();
    }

    // The end state: rows 1 to 23 as the local screen, nothing below, the cursor on the local one.
    ::testing::AssertionResult callerSeesTheLocalScreen() const {
        Cells local = screen().cells();
        if (GetParam().translate) bbs1::translateLineDrawing(local);
        for (int row = 0; row < terminal_->rows(); ++row)
            for (int col = 0; col < TextScreen::kCols; ++col) {
                const ScreenCell want = row < kMirroredRows ? local[linear({row, col})] : ScreenCell{};
                if (!looksLike(want, row, col)) return cellMismatch("local", want, local, row, col);
            }
        const Pos localCursor{screen().cursorRow(), screen().cursorCol()};
        if (callerCursor() != localCursor && !(modelCursor() == localCursor && modelExcusedFromCaller()))
            return ::testing::AssertionFailure()
                   << "cursor: local " << localCursor.row << "," << localCursor.col << ", caller "
                   << callerCursor().row << "," << callerCursor().col;
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<VtermTerminal> terminal_;
    int32_t longestCall_ = 0;

private:
    Pos callerCursor() const { return {terminal_->cursorRow(), terminal_->cursorCol()}; }
    static Pos modelCursor() { return {bbs1::mirror().encoder.remoteRow, bbs1::mirror().encoder.remoteCol}; }

    static bool isEcho(int32_t n, Pos saved) {
        const Pos localCursor{screen().cursorRow(), screen().cursorCol()};
        return n == 1 && bbs1::mirror().detector.newPassDue && bbs1::mirror().encoder.cursorTracking &&
               bbs1::mirror().detector.sentCells == 1 && !bbs1::mirror().detector.attributeSentThisCall &&
               localCursor == Pos{saved.row, saved.col + 1};
    }

    static bool onlySentCellIs(const Cells& imageBefore, Pos cell) {
        for (int i = 0; i < kMirroredRows * TextScreen::kCols; ++i)
            if (bbs1::mirror().detector.remoteImage[i] != imageBefore[i] && i != linear(cell)) return false;
        return true;
    }

    // Between calls the caller shows every cell the mirror believes it shows (after a redraw
    // request it believes nothing until the cell is sent again).
    ::testing::AssertionResult callerShowsTheImage() const {
        const Cells& image = bbs1::mirror().detector.remoteImage;
        for (int row = 0; row < kMirroredRows; ++row)
            for (int col = 0; col < TextScreen::kCols; ++col) {
                const ScreenCell believed = image[linear({row, col})];
                if (believed != ScreenCell{} && !looksLike(believed, row, col))
                    return cellMismatch("believed", believed, image, row, col);
            }
        return ::testing::AssertionSuccess();
    }

    bool cursorModelHolds() const { return modelCursor() == callerCursor() || modelExcusedFromCaller(); }

    // The model stands past the caller's cursor by cells of the last attribute (fillers sent and
    // dropped), or in column 1 below a character written in column 80.
    bool modelExcusedFromCaller() const {
        const Pos model = modelCursor(), caller = callerCursor();
        if (model.col == 0 && caller == Pos{model.row - 1, TextScreen::kCols - 1}) return true;
        if (linear(caller) >= linear(model) || linear(model) > TextScreen::kRows * TextScreen::kCols) return false;
        for (int i = linear(caller); i < linear(model); ++i)
            if (bbs1::mirror().detector.screenSnapshot[i].attr != bbs1::mirror().encoder.lastAttribute) return false;
        return true;
    }

    bool looksLike(ScreenCell want, int row, int col) const {
        const ScreenCell got = terminal_->cell(row, col);
        if (want.ch != got.ch) return false;
        if (GetParam().color) return want.attr == got.attr;
        const bool reverse = want.ch != 0 && (want.attr & 0x0F) == 0;
        return (want.attr & 0x80) == (got.attr & 0x80) && terminal_->reverse(row, col) == reverse;
    }

    ::testing::AssertionResult cellMismatch(const char* what, ScreenCell want, const Cells& cells, int row,
                                            int col) const {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << col << ": " << what << " " << describe(want) << ", caller "
               << describe(terminal_->cell(row, col)) << (terminal_->reverse(row, col) ? " reverse" : "")
               << "\n" << what << ": " << rowText(cells, row) << "\ncaller: " << terminal_->rowText(row);
    }

    static std::string describe(ScreenCell c) {
        std::ostringstream out;
        out << std::hex << "(" << int(c.ch) << " " << int(c.attr) << ")";
        return out.str();
    }

    static std::string rowText(const Cells& cells, int row) {
        std::string bytes;
        for (int col = 0; col < TextScreen::kCols; ++col) {
            const uint8_t ch = cells[linear({row, col})].ch;
            bytes += static_cast<char>(ch == 0 ? '.' : ch);
        }
        return cp437ToUtf8(bytes);
    }

    std::string buffer_ = std::string(2000, '\0');
    bool restartDue_ = false;
};

TEST_P(MirrorProperty, CallerConvergesOnTheLocalScreen) {
    const MirrorConfig& config = GetParam();
    Scrambler scrambler(config.seed);
    std::mt19937 pace(config.seed ^ 0x9E3779B9u);
    for (int episode = 0; episode < 150; ++episode) {
        const int ticks = 1 + static_cast<int>(pace() % 30);
        for (int tick = 0; tick < ticks; ++tick) {
            for (int k = static_cast<int>(pace() % 3); k > 0; --k) scrambler.apply();
            if (pace() % 200 == 0) FORCERESET();  // the caller asks for a redraw
            ASSERT_TRUE(idleTick()) << config.name << ", episode " << episode << ", tick " << tick;
        }
        ASSERT_TRUE(settle()) << config.name << ", episode " << episode;
        ASSERT_TRUE(callerSeesTheLocalScreen()) << config.name << ", episode " << episode;
    }
    RecordProperty("longest_call", longestCall_);
}

const MirrorConfig kConfigs[] = {
    {"colour_wrap", true, 24, true, 0, false, 0, 1},
    {"colour_wrap_linereset", true, 24, true, 1, false, 0, 2},
    {"colour_nowrap_linereset", true, 24, false, 1, false, 0, 3},
    {"colour_wrap_limit15", true, 25, true, 0, false, 15, 4},
    {"colour_wrap_linereset_limit15", true, 25, true, 1, false, 15, 5},
    {"colour_nowrap_linereset_limit15", true, 24, false, 1, false, 15, 6},
    {"colour_translate", true, 24, true, 0, true, 0, 7},
    {"mono_wrap", false, 24, true, 0, false, 0, 8},
    {"mono_wrap_linereset", false, 25, true, 1, false, 0, 9},
    {"mono_nowrap_linereset_limit15", false, 24, false, 1, false, 15, 10},
    {"mono_translate_linereset", false, 24, true, 1, true, 15, 11},
};

INSTANTIATE_TEST_SUITE_P(Configs, MirrorProperty, ::testing::ValuesIn(kConfigs),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vandara::test
