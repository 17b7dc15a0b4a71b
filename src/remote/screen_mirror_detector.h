// The screen mirror's change detector: its state (the caller's believed screen, the pass in
// progress, the output counters of the current call) and the step that one call makes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text_screen.h"
#include "remote/screen_mirror_encoder.h"

namespace vandara::bbs1 {

// Rows 1 to 23 reach the caller; 24 and 25 stay local.
constexpr int kMirroredRows = 23;

struct DetectorState {
    platform::TextScreen::Cells screenSnapshot{};  // the local screen as the pass began
    platform::TextScreen::Cells remoteImage{};     // what the caller's terminal shows

    int16_t scanRow = 0;  // next cell to examine, kept across calls
    int16_t scanCol = 0;
    bool newPassDue = true;
    bool resetPending = true;
    bool needPosition = false;

    // Unchanged cells sent since the last changed one; all but the first are tentative until a
    // changed cell confirms them, and output behind commitMark may still be dropped.
    int16_t fillerRun = 0;
    int32_t commitMark = 0;
    int16_t sentCells = 0;
    int16_t savedSentCells = 0;
    bool attributeSentThisCall = false;

    // The caller's cursor as the previous call left it.
    int16_t savedRemoteRow = 0;
    int16_t savedRemoteCol = 0;

    int16_t duplicateLimit = 15;
    int16_t maximumLength = 100;
};

// One call's step of the detector: writes the bytes for the caller through the encoder, from the
// first byte of `buffer`, and gives how many there are (GETCHANGES in remote/screen_mirror.h).
int32_t detectChanges(DetectorState& detector, Encoder& encoder, std::string& buffer);

}  // namespace vandara::bbs1
