// The change detector of the screen mirror: one pass over rows 1 to 23 compares a snapshot of
// the local screen with the caller's image, spread over as many calls as the output limit needs.
#include "remote/screen_mirror_detector.h"

namespace vandara::bbs1 {

namespace {

using platform::ScreenCell;
using platform::TextScreen;

// One call's work on a mirror's detector and encoder.
class Step {
public:
    Step(DetectorState& detector, Encoder& encoder) : d_(detector), e_(encoder) {}

    int32_t run(std::string& buffer) {
        e_.beginOutput(buffer);
        d_.commitMark = 0;
        d_.sentCells = 0;
        d_.attributeSentThisCall = false;

        if (d_.resetPending) {
            e_.emitResetHome();
            d_.newPassDue = true;
            d_.resetPending = false;
        }
        if (d_.newPassDue) startPass();

        while (d_.scanRow < kMirroredRows) {
            examineCell(d_.scanRow, d_.scanCol);
            advanceScan();
            // Never while tentative fillers wait for their verdict.
            if (e_.outputLength > d_.maximumLength && (d_.needPosition || d_.fillerRun == 0)) return returnOutput();
        }
        return endPass();
    }

private:
    void startPass() {
        d_.screenSnapshot = platform::screen().cells();
        if (e_.translateLines) translateLineDrawing(d_.screenSnapshot);
        d_.fillerRun = 0;
        d_.needPosition = true;
        d_.scanRow = 0;
        d_.scanCol = 0;
        d_.newPassDue = false;
    }

    // Tentative fillers are dropped; the caller's cursor model is left as they moved it.
    void dropFillers() { e_.outputLength = d_.commitMark; }

    void sendChangedCell(ScreenCell cell, int row, int col) {
        if (d_.needPosition) {
            e_.emitPosition(row, col);
            d_.needPosition = false;
        }
        if (cell.attr == e_.lastAttribute) {
            e_.emitCharacter(cell, row, col);
        } else {
            d_.attributeSentThisCall = true;
            e_.emitAttributedCharacter(cell, row, col);
        }
        d_.fillerRun = 0;
        d_.commitMark = e_.outputLength;
        ++d_.sentCells;
    }

    // An unchanged cell: bridged with its character while the caller's cursor runs through it in
    // the right attribute, else the next changed cell is positioned explicitly.
    void passUnchangedCell(ScreenCell cell, int row, int col) {
        if (cell.attr != e_.lastAttribute) {
            if (!d_.needPosition) {
                d_.needPosition = true;
                d_.fillerRun = 0;
                dropFillers();
            }
            return;
        }
        if (d_.needPosition) return;
        e_.emitCharacter(cell, row, col);
        if (d_.fillerRun == 0) {
            // The first filler always pays off against a cursor position.
            d_.commitMark = e_.outputLength;
            d_.savedSentCells = d_.sentCells;
            ++d_.sentCells;
            d_.fillerRun = 1;
            return;
        }
        if (++d_.fillerRun > d_.duplicateLimit) {
            d_.needPosition = true;
            d_.fillerRun = 0;
            dropFillers();
            d_.sentCells = d_.savedSentCells;
        }
    }

    void examineCell(int row, int col) {
        const int index = row * TextScreen::kCols + col;
        const ScreenCell cell = d_.screenSnapshot[index];
        ScreenCell& remote = d_.remoteImage[index];
        if (cell != remote) {
            remote = cell;
            sendChangedCell(cell, row, col);
        } else {
            passUnchangedCell(cell, row, col);
        }
    }

    void advanceScan() {
        if (++d_.scanCol == TextScreen::kCols) {
            d_.scanCol = 0;
            ++d_.scanRow;
        }
    }

    int32_t returnOutput() {
        d_.savedRemoteRow = e_.remoteRow;
        d_.savedRemoteCol = e_.remoteCol;
        return e_.outputLength;
    }

    // Brings the caller's cursor to the local one: a single typed character goes out alone, a pass
    // that sent nothing ends with a cursor position.
    void followCursor() {
        const int curRow = platform::screen().cursorRow();
        const int curCol = platform::screen().cursorCol();
        if (!e_.cursorTracking || (curRow == d_.savedRemoteRow && curCol == d_.savedRemoteCol)) return;
        const bool echoOnScreen =
            curRow >= 0 && curRow < TextScreen::kRows && curCol >= 1 && curCol <= TextScreen::kCols;
        if (d_.sentCells == 1 && !d_.attributeSentThisCall && curRow == d_.savedRemoteRow &&
            curCol == d_.savedRemoteCol + 1 && echoOnScreen) {
            e_.outputLength = 0;
            e_.appendCharacter(d_.screenSnapshot[curRow * TextScreen::kCols + curCol - 1].ch);
            e_.remoteRow = static_cast<int16_t>(curRow);
            e_.remoteCol = static_cast<int16_t>(curCol);
        } else if (d_.sentCells == 0) {
            e_.emitPosition(curRow, curCol);
        }
    }

    int32_t endPass() {
        d_.newPassDue = true;
        if (d_.fillerRun > 0) dropFillers();
        followCursor();
        return returnOutput();
    }

    DetectorState& d_;
    Encoder& e_;
};

}  // namespace

int32_t detectChanges(DetectorState& detector, Encoder& encoder, std::string& buffer) {
    return Step(detector, encoder).run(buffer);
}

}  // namespace vandara::bbs1
