// Fuzzes the reading of a DOOR.SYS drop file as the session driver does it: the file's lines in
// order into a table of 100-character lines, then the fields the driver takes from them. Every
// line comes back as the file holds it, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/fixed_string.h"
#include "runtime/memory_table.h"
#include "runtime/strings.h"
#include "runtime/text_file.h"
#include "fuzz_support.h"

using namespace vandara;

namespace {

using DoorSysLine = rt::FixedString<100>;

const std::string& doorSysPath() {
    static const std::string path = fuzz::scratchFile("DOOR.SYS");
    return path;
}

// The lines of a text file: split at LF, a CR before it dropped, a last line without LF kept.
std::vector<std::string> linesOf(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(doorSysPath(), std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));

    rt::TextFile file;
    REQUIRE(file.open(doorSysPath()));
    rt::MemoryTable<DoorSysLine> lines;
    while (auto text = file.readLine()) REQUIRE(lines.add(DoorSysLine(*text)));
    REQUIRE(rt::errorCode() == 0 && file.eof());
    file.close();

    const std::vector<std::string> expected = linesOf(bytes);
    REQUIRE(lines.count() == static_cast<int>(expected.size()));
    for (int n = 1; n <= lines.count(); ++n) {
        DoorSysLine line;
        REQUIRE(lines.get(n, line));
        REQUIRE(line.view() == DoorSysLine(expected[n - 1]).view());
        // What the driver makes of its lines: clipped texts and numbers.
        const std::string clipped = rt::clip(line.view());
        REQUIRE(line.view().starts_with(clipped) && !clipped.ends_with(' '));
        if (const auto number = rt::parseNumber(line.view())) REQUIRE(rt::parseNumber(rt::number(*number)) == number);
    }
    return 0;
}
