// Printer output goes to a plain file, opened for appending so traces of several runs add up.
#include "platform/printer.h"

#include <cstdio>
#include <string>

#include "platform/settings.h"

namespace vandara::platform {

namespace {
std::FILE* printerFile = nullptr;
}

bool printText(std::string_view bytes) {
    if (!printerFile) {
        const std::string path = setting("VANDARA_PRINTER", "VANDARA.PRN");
        printerFile = std::fopen(path.c_str(), "ab");
        if (!printerFile) return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), printerFile) == bytes.size();
    return std::fflush(printerFile) == 0 && ok;
}

void closePrinter() {
    if (printerFile) std::fclose(printerFile);
    printerFile = nullptr;
}

}  // namespace vandara::platform
