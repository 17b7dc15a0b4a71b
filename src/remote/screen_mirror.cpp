// BBS_1: the program's screen mirror and the named operations on it.
#include "remote/screen_mirror.h"

#include "control/context.h"

namespace vandara {

namespace bbs1 {

void Mirror::forceReset() {
    detector.resetPending = true;
    detector.remoteImage.fill(platform::ScreenCell{});
    encoder.lastAttribute = kNoAttribute;
}

namespace {
// The session's mirror, a part of the context.
struct SessionMirror {
    static constexpr rt::ContextPart kPart = rt::ContextPart::Mirror;
    Mirror mirror;
};
}  // namespace

Mirror& mirror() { return rt::context().part<SessionMirror>().mirror; }

}  // namespace bbs1

int32_t GETCHANGES(std::string& buffer) { return bbs1::mirror().getChanges(buffer); }

void DUPELIMIT(int16_t n) { bbs1::mirror().detector.duplicateLimit = n; }
void MAXLENGTH(int16_t n) { bbs1::mirror().detector.maximumLength = n; }
void RESTARTCYCLE() { bbs1::mirror().detector.newPassDue = true; }
void FORCERESET() { bbs1::mirror().forceReset(); }

void COLORMODE(int16_t n) { bbs1::mirror().encoder.monochrome = (n == 0); }
void XLATELINES(int16_t n) { bbs1::mirror().encoder.translateLines = (n != 0); }
void LINERESET(int16_t n) { bbs1::mirror().encoder.lineReset = static_cast<uint8_t>(n & 0xFF); }

}  // namespace vandara
