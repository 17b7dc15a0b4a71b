// Fuzzes the DOOR.SYS reader with whatever a BBS, a sysop's editor or a broken disk may leave in
// the file (the checks are in drop_file_checks.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drop_file_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vandara::fuzz::requireSoundReading(vandara::readDoorSys, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
