// The change detector of the screen mirror: one pass over rows 1 to 23 compares a snapshot of
// the local screen with the caller's image, spread over as many calls as the output limit needs.
#include "remote/bbs_1_detector.h"

#include "remote/bbs_1.h"
#include "remote/bbs_1_encoder.h"

namespace vandara::bbs1 {

DetectorState detector;

namespace {

using platform::ScreenCell;
using platform::TextScreen;

void startPass() {
    detector.screenSnapshot = platform::screen().cells();
    if (encoder.translateLines) translateLineDrawing(detector.screenSnapshot);
    detector.fillerRun = 0;
    detector.needPosition = true;
    detector.scanRow = 0;
    detector.scanCol = 0;
    detector.newPassDue = false;
}

// Tentative fillers are dropped; the caller's cursor model is left as they moved it.
void dropFillers() { encoder.outputLength = detector.commitMark; }

void sendChangedCell(ScreenCell cell, int row, int col) {
    if (detector.needPosition) {
        emitPosition(row, col);
        detector.needPosition = false;
    }
    if (cell.attr == encoder.lastAttribute) {
        emitCharacter(cell, row, col);
    } else {
        detector.attributeSentThisCall = true;
        emitAttributedCharacter(cell, row, col);
    }
    detector.fillerRun = 0;
    detector.commitMark = encoder.outputLength;
    ++detector.sentCells;
}

// An unchanged cell: bridged with its character while the caller's cursor runs through it in
// the right attribute, else the next changed cell is positioned explicitly.
void passUnchangedCell(ScreenCell cell, int row, int col) {
    if (cell.attr != encoder.lastAttribute) {
        if (!detector.needPosition) {
            detector.needPosition = true;
            detector.fillerRun = 0;
            dropFillers();
        }
        return;
    }
    if (detector.needPosition) return;
    emitCharacter(cell, row, col);
    if (detector.fillerRun == 0) {
        // The first filler always pays off against a cursor position.
        detector.commitMark = encoder.outputLength;
        detector.savedSentCells = detector.sentCells;
        ++detector.sentCells;
        detector.fillerRun = 1;
        return;
    }
    if (++detector.fillerRun > detector.duplicateLimit) {
        detector.needPosition = true;
        detector.fillerRun = 0;
        dropFillers();
        detector.sentCells = detector.savedSentCells;
    }
}

void examineCell(int row, int col) {
    const int index = row * TextScreen::kCols + col;
    const ScreenCell cell = detector.screenSnapshot[index];
    ScreenCell& remote = detector.remoteImage[index];
    if (cell != remote) {
        remote = cell;
        sendChangedCell(cell, row, col);
    } else {
        passUnchangedCell(cell, row, col);
    }
}

void advanceScan() {
    if (++detector.scanCol == TextScreen::kCols) {
        detector.scanCol = 0;
        ++detector.scanRow;
    }
}

int32_t returnOutput() {
    detector.savedRemoteRow = encoder.remoteRow;
    detector.savedRemoteCol = encoder.remoteCol;
    return encoder.outputLength;
}

// Brings the caller's cursor to the local one: a single typed character goes out alone, a pass
// that sent nothing ends with a cursor position.
void followCursor() {
    const int curRow = platform::screen().cursorRow();
    const int curCol = platform::screen().cursorCol();
    if (!encoder.cursorTracking ||
        (curRow == detector.savedRemoteRow && curCol == detector.savedRemoteCol))
        return;
    const bool echoOnScreen = curRow >= 0 && curRow < TextScreen::kRows && curCol >= 1 &&
                              curCol <= TextScreen::kCols;
    if (detector.sentCells == 1 && !detector.attributeSentThisCall &&
        curRow == detector.savedRemoteRow && curCol == detector.savedRemoteCol + 1 && echoOnScreen) {
        encoder.outputLength = 0;
        appendByte(detector.screenSnapshot[curRow * TextScreen::kCols + curCol - 1].ch);
        encoder.remoteRow = static_cast<int16_t>(curRow);
        encoder.remoteCol = static_cast<int16_t>(curCol);
    } else if (detector.sentCells == 0) {
        emitPosition(curRow, curCol);
    }
}

int32_t endPass() {
    detector.newPassDue = true;
    if (detector.fillerRun > 0) dropFillers();
    followCursor();
    return returnOutput();
}

}  // namespace

void restoreStartUpState() {
    detector = DetectorState{};
    encoder = EncoderState{};
}

}  // namespace vandara::bbs1

namespace vandara {

using bbs1::detector;
using bbs1::encoder;

int32_t GETCHANGES(std::string& buffer, int16_t /*n*/) {
    bbs1::beginOutput(buffer);
    detector.commitMark = 0;
    detector.sentCells = 0;
    detector.attributeSentThisCall = false;

    if (detector.resetPending) {
        bbs1::emitResetHome();
        detector.newPassDue = true;
        detector.resetPending = false;
    }
    if (detector.newPassDue) bbs1::startPass();

    while (detector.scanRow < bbs1::kMirroredRows) {
        bbs1::examineCell(detector.scanRow, detector.scanCol);
        bbs1::advanceScan();
        // Never while tentative fillers wait for their verdict.
        if (encoder.outputLength > detector.maximumLength &&
            (detector.needPosition || detector.fillerRun == 0))
            return bbs1::returnOutput();
    }
    return bbs1::endPass();
}

void DUPELIMIT(int16_t n) { detector.duplicateLimit = n; }
void MAXLENGTH(int16_t n) { detector.maximumLength = n; }
void RESTARTCYCLE() { detector.newPassDue = true; }

void FORCERESET() {
    detector.resetPending = true;
    detector.remoteImage.fill(platform::ScreenCell{});
    encoder.lastAttribute = bbs1::kNoAttribute;
}

}  // namespace vandara
