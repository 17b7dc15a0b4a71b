// Printer output goes to a plain file, opened for appending so traces of several runs add up.
#include "platform/printer.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/output_file.h"
#include "platform/settings.h"

namespace vandara::platform {

namespace {
std::FILE* printerFile = nullptr;
}

bool printText(std::string_view bytes) {
    if (!printerFile) {
        const std::string path = setting("VANDARA_PRINTER", "VANDARA.PRN");
        std::string refused;
        const int fd = openToAppend(path, 0666, refused);
        if (fd < 0) {
            if (!refused.empty()) tellRefusalAtEnd(path, refused);
            return false;
        }
        printerFile = ::fdopen(fd, "ab");
        if (!printerFile) {
            ::close(fd);
            return false;
        }
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), printerFile) == bytes.size();
    return std::fflush(printerFile) == 0 && ok;
}

void closePrinter() {
    if (printerFile) std::fclose(printerFile);
    printerFile = nullptr;
}

}  // namespace vandara::platform
