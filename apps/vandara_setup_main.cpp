// vandara-setup DIR: creates the data files of a new installation.
#include <cstdio>

int main(int argc, char**) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vandara-setup DIR\n");
        return 2;
    }
    std::fprintf(stderr, "vandara-setup: the data files cannot be created by this build yet\n");
    return 1;
}
