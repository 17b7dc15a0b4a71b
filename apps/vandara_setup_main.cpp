// vandara-setup DIR: creates the data files of a new installation.
#include <cstdio>

#include "data/files.h"
#include "data/install.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vandara-setup DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    if (auto failure = vandara::installDataFiles(dir)) {
        std::fprintf(stderr, "vandara-setup: %s\n", failure->c_str());
        return 1;
    }
    for (const auto& entry : vandara::files::openingOrder())
        std::printf("created %s\n", (dir / entry.file.fileName()).c_str());
    return 0;
}
