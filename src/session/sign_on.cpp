// SIGNON: the terminal tests as a little state machine of steps, then the calendar.
#include "session/sign_on.h"

#include <limits>
#include <string>

#include "calendar/month_view.h"
#include "context/globals.h"
#include "context/quit.h"
#include "control/control.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"
#include "forms/colors.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "platform/ascii_case.h"
#include "platform/caller_line.h"
#include "platform/clock.h"
#include "remote/caller_globals.h"
#include "remote/caller_io.h"
#include "remote/screen_mirror.h"
#include "serial/comm.h"
#include "session/calendar_entry.h"
#include "session/idle_procedure.h"
#include "session/sign_on_answer.h"
#include "session/time_limit.h"
#include "values/strings.h"

namespace vandara {

namespace {
// VT100-type terminals leave the cursor where it was on ESC [2J: every clear homes it too.
constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";
// The sequences the tests of the terminal send: the cursor to line 5, column 3; the attributes.
constexpr std::string_view kCursorToLine5 = "\x1b[5;3H";
constexpr std::string_view kNormal = "\x1b[0m", kBold = "\x1b[1m";
constexpr std::string_view kBlackOnGreen = "\x1b[30;42m", kWhiteOnRed = "\x1b[1;37;41m",
                           kYellowOnBlue = "\x1b[1;33;44m";
constexpr int kLookMs = 50;  // how often a wait before the first question looks again
// The square of the line-drawing test, in code page 437.
constexpr char kLowerHalfBlock = '\xDC', kFullBlock = '\xDB', kUpperHalfBlock = '\xDF';
// The number at the top of the screen in the test of its lines: 24 on every screen of 24 lines or
// more, which is what the calendar needs.
constexpr int16_t kScreenLines = 24;
// The steps of the sign-on, in their order; a test the caller fails may run again.
enum class Step {
    FindTheUser,      // a caller with a user record may keep its settings
    AskToBegin,       // the tests, or leaving
    TestCursor,       // cursor positioning
    TestColors,       // ANSI colours
    TestLineDrawing,  // code page 437 block characters
    TestLines,        // 24 lines on the screen
    TestLineWrap,     // wrap at column 80
    StoreResults,     // the user record
    EnterCalendar,
};

void line(std::string_view text = {}) { SENDTEXT(text); }
void emptyLines(int n) {
    for (int i = 0; i < n; ++i) SENDTEXT();
}
// Sent as it stands, without a line end.
void prompt(std::string_view text) { SENDLINE(text, text); }
void send(std::string_view bytes) { SENDBLOCK(bytes, static_cast<int16_t>(bytes.size())); }
std::string inColour(std::string_view attributes, std::string_view text) {
    return std::string(attributes).append(text).append(kNormal);
}

// A yes/no answer: Y or N.
char ask() {
    rt::FixedString<10> answer;
    GETINFO(answer, kEchoAnswer, kYesOrNoAnswer);
    return platform::ascii::upper(answer[0]);
}

struct SignOn {
    rt::Form window{
        {.row = 8, .col = 3, .rows = 8, .cols = 76, .color = rt::Color{0, 3}, .frame = rt::Frame::doubleLine()}};
    int stepField = 0;
    bool newCaller = false;
    bool colour = false, translate = false, wrap = false;
    int16_t lines = 0;

    SignOn() {
        window.text(2, 25, "Vandara signon in progress");
        window.text(4, 4, "Name");
        window.text(4, 16, ":");
        window.text(5, 4, "Current step:");
        window.text(7, 20, "Press Ctrl-Break to abort this program");
        window.display(4, 17, 40, gs40UserName);
        stepField = window.display(5, 17, 58);
    }

    void stepText(std::string_view text) { window.set(stepField, text); }

    // Between two steps: the 5 minutes, and the carrier (which a line still waiting for its
    // caller has not had yet).
    void checkBetweenSteps() const {
        if (signOnTimeIsUp()) endSession(kSignOnTooLong);
        if (gibDirect || platform::lineAwaitsCaller(gisComPort)) return;
        if (!carrierPresent(MODEMSTATUS(gisComPort))) endSessionCarrierLost();
    }

    // A line of the door's own has its caller only once their terminal program opens it: what
    // went out before would be lost.
    void awaitTheCaller() const {
        while (platform::lineAwaitsCaller(gisComPort)) {
            checkBetweenSteps();
            rt::waitForEvent(kLookMs);
        }
    }

    // Whether the caller's terminal takes UTF-8, found before the first question.
    void findTheCharset() const {
        platform::startCharsetProbe(gisComPort);
        while (platform::charsetProbeRunning(gisComPort)) {
            checkBetweenSteps();
            rt::waitForEvent(kLookMs);
        }
    }

    Step findTheUser() {
        USR.s40UserName = gs40UserName;
        if (!files::USERS.get(USR_UserNameKey)) {
            newCaller = true;
            return Step::AskToBegin;
        }
        stepText("Reconfigure? Y/N");
        newCaller = false;
        line("If you have changed terminal emulations or gone from monochrome to");
        prompt("color you may need to re-configure. Do you want to do this now? y/n: ");
        return ask() == 'Y' ? Step::AskToBegin : Step::EnterCalendar;
    }

    Step askToBegin() {
        stepText("Ready to continue with emulation test? Y/N");
        emptyLines(2);
        line("To make sure that your terminal displays the calendar correctly,");
        line("I need to ask you a few questions about your terminal emulation.");
        line("To proceed, you should be using ANSI or VT100/102 emulation. ");
        line();
        prompt("Do you want to continue? y/n ");
        if (ask() != 'Y') endSession("caller ended the sign-on");
        return Step::TestCursor;
    }

    Step testCursor() {
        stepText("Testing cursor positioning on line 10");
        send(kClearScreen);
        for (int i = 1; i <= 10; ++i) line(std::to_string(i));
        emptyLines(2);
        send(kCursorToLine5);
        prompt("     Is this text on line 5? y/n: ");
        if (ask() == 'Y') {
            send(kClearScreen);
            return Step::TestColors;
        }
        emptyLines(12);
        line("Your emulation does not conform to the ANSI or VT100/102 standard,");
        line("so you will not be able to access this system.");
        line();
        prompt("You can rerun this test. Answer Y to try again, N to log off: ");
        if (ask() != 'Y') endSession("caller ended the sign-on");
        send(kClearScreen);
        return Step::TestCursor;
    }

    Step testColors() {
        stepText("Testing colors");
        line();
        line(kNormal);
        line(inColour(kBlackOnGreen, " This line should be black type on a green background"));
        line(inColour(kWhiteOnRed, " This line should be white type on a red background "));
        line(inColour(kYellowOnBlue, " This line should be yellow type on a blue background"));
        line();
        line(kNormal);
        prompt("Are the above lines in the colors they say they are? y/n ");
        colour = ask() == 'Y';
        return Step::TestLineDrawing;
    }

    Step testLineDrawing() {
        stepText("Testing ability to display line draw characters");
        line(kBold);
        line();
        const std::string blanks3(3, ' '), blanks4(4, ' ');
        line(blanks3 + std::string(7, kLowerHalfBlock) + blanks4);
        const std::string side = blanks3 + kFullBlock + std::string(5, ' ') + kFullBlock + blanks4;
        for (int i = 0; i < 2; ++i) line(side);
        line(blanks3 + std::string(7, kUpperHalfBlock) + blanks4);
        line();
        line("Do you see a square drawn with a thick line? y/n ");
        prompt("Answer \"n\" if you see foreign characters.) ");
        translate = ask() != 'Y';
        return Step::TestLines;
    }

    Step testLines() {
        stepText("Testing ability to display 23 lines");
        // From the top of a clear screen, 23 numbered lines and the prompt fill a 24-line
        // screen: 24 stands at the top of every screen of 24 lines or more, 23 on one of 23.
        send(kClearScreen);
        for (int n = kScreenLines; n >= 2; --n) line(std::to_string(n));
        prompt("What is the number at the top of the screen ?: ");
        rt::FixedString<30> answer;
        GETINFO(answer);
        const auto number = rt::parseNumber(answer.view());
        lines = static_cast<int16_t>(
            number && *number > 0 ? std::min<int64_t>(*number, std::numeric_limits<int16_t>::max()) : 0);
        if (lines < kScreenLines) {
            line();
            line("You must be able to display at least 23 lines on your screen. ");
            prompt("Answer Y to run this test again, N to log off: ");
            if (ask() != 'Y') endSession("caller ended the sign-on");
            return Step::TestLines;
        }
        if (lines > kScreenLines) lines = kScreenLines;
        return Step::TestLineWrap;
    }

    Step testLineWrap() {
        stepText("Testing line wrap");
        line();
        line(std::string(78, '.') + "8081");
        emptyLines(2);
        line("Does the number 80 appear at the far right edge of your screen,");
        prompt("and the number 81 on the line below at the far left edge? y/n :");
        wrap = ask() == 'Y';
        return Step::StoreResults;
    }

    Step storeResults() {
        stepText("Tests complete");
        if (newCaller) {
            clear(USR);
            USR.s40UserName = gs40UserName;
            // The answers hold for this session whatever is kept: a caller not stored is asked
            // again next time.
            files::USERS.add().ignore();
        }
        USR.isLineDraw = translate;
        USR.isColor = colour;
        USR.isLineWrap = wrap;
        USR.isScreenLines = lines;
        USR.ibConfigured = 1;
        USR.s32Colors = colour ? CTL.s32AnsiColors : CTL.s32BasicColors;
        files::USERS.rewrite().ignore();  // as the record's add above
        return Step::EnterCalendar;
    }

    void enterCalendar() {
        rt::installColorTable(USR.s32Colors);
        const int32_t now = platform::clock().timeOfDay();
        gilSessionStart = now;
        gilSessionEnd = NEWTIME(now, minutesAsClockValue(gisMinutesLeft), "+");
        send(kClearScreen);
        XLATELINES(USR.isLineDraw);
        // Line-start positions are what a terminal without line wrap needs.
        LINERESET(USR.isLineWrap == 0 ? 1 : 0);
        COLORMODE(USR.isColor);
        rt::removeIdleProcedure();
        rt::setIdleProcedure(CHECKSCREEN, 0);
        watching = false;
        FORCERESET();
        DOOR_MAIN();
    }

    // Nothing mirrors the screen during the tests, but a key wait meanwhile (the Program Stop box
    // of a Ctrl-Break) must still end the session when the caller hangs up or the time is over.
    bool watching = false;
    void watchTheCaller() {
        rt::setIdleProcedure([this] { checkBetweenSteps(); }, 0);
        watching = true;
    }
    ~SignOn() {
        if (watching) rt::removeIdleProcedure();
    }

    void run() {
        window.open();
        clear(USR);
        rt::installColorTable(rt::identityColorTable());
        rt::setDefaultColor();
        Step step = Step::FindTheUser;
        setSignOnStart(platform::clock().timeOfDay());
        watchTheCaller();
        awaitTheCaller();
        findTheCharset();
        line();
        CLEARCOM(gisComPort);
        for (;;) {
            checkBetweenSteps();
            switch (step) {
                case Step::FindTheUser: step = findTheUser(); break;
                case Step::AskToBegin: step = askToBegin(); break;
                case Step::TestCursor: step = testCursor(); break;
                case Step::TestColors: step = testColors(); break;
                case Step::TestLineDrawing: step = testLineDrawing(); break;
                case Step::TestLines: step = testLines(); break;
                case Step::TestLineWrap: step = testLineWrap(); break;
                case Step::StoreResults: step = storeResults(); break;
                case Step::EnterCalendar: enterCalendar(); return;
            }
        }
    }
};
}  // namespace

void SIGNON() { SignOn().run(); }

}  // namespace vandara
