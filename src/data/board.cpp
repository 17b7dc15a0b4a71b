// The board's identity, kept as the note "board" of CONTROL.DAT.
#include "data/board.h"

#include <cstdio>
#include <random>

#include "control/errors.h"
#include "data/files.h"

namespace vandara {

std::string newBoardIdentity() {
    std::random_device random;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string boardIdentity() {
    std::string identity = files::CONTROL.note(kBoardNote);
    if (!identity.empty() || rt::errorCode() != 0) {
        rt::clearError();
        return identity;
    }
    // Nodes that start at once each offer one; the first kept is everyone's.
    identity = files::CONTROL.keepNote(kBoardNote, newBoardIdentity()) ? files::CONTROL.note(kBoardNote) : "";
    rt::clearError();
    return identity;
}

}  // namespace vandara
