// Random caller input for property tests: well-formed escape and control sequences (of a key or of
// none) among typed characters, seeded so that a failure can be repeated.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace vandara::test {

class KeyStreams {
public:
    explicit KeyStreams(unsigned seed = 20261222) : random_(seed) {}

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    char byteIn(int low, int high) { return static_cast<char>(pick(low, high)); }

    // ESC [ parameters intermediates final; ESC O and a byte; ESC intermediates final; or ESC and
    // one byte, what meta-sending terminals make of Alt and a key. Two forms terminals send are
    // read as they mean it: rxvt ends its shifted keys with $, so no $ stands among the
    // intermediates, and the Linux console's ESC [ [ takes a letter after it.
    std::string sequence() {
        std::string s = "\x1b";
        switch (pick(0, 3)) {
            case 0: {
                s += '[';
                const size_t start = s.size();
                for (int i = pick(0, 6); i > 0; --i) s += byteIn(0x30, 0x3F);
                for (int i = pick(0, 2); i > 0; --i) {
                    char c;
                    do c = byteIn(0x20, 0x2F);
                    while (c == '$');
                    s += c;
                }
                const bool bare = s.size() == start;
                if (bare && pick(0, 3) == 0) {
                    s += '[';  // the Linux console's F1 to F5 and their kin
                    s += byteIn(0x40, 0x7E);
                    break;
                }
                char final;
                do final = byteIn(0x40, 0x7E);
                while (bare && final == '[');
                s += final;
                break;
            }
            case 1:
                s += 'O';
                s += byteIn(0x40, 0x7E);
                break;
            case 2:
                for (int i = pick(1, 2); i > 0; --i) s += byteIn(0x20, 0x2F);
                s += byteIn(0x30, 0x7E);
                break;
            default: {
                char c;
                do c = byteIn(0x30, 0x7E);
                while (c == '[' || c == 'O');
                s += c;
                break;
            }
        }
        return s;
    }

    // A stream as its parts (each a sequence or one printable character), and the characters
    // among them that a caller typed.
    struct Stream {
        std::vector<std::string> parts;
        std::string typed;
        std::string bytes() const {
            std::string all;
            for (const std::string& p : parts) all += p;
            return all;
        }
    };
    Stream stream(int maxParts) {
        Stream s;
        for (int n = pick(1, maxParts); n > 0; --n) {
            if (pick(0, 1) == 0) {
                s.parts.push_back(sequence());
            } else {
                const char c = byteIn(0x20, 0x7E);
                s.parts.emplace_back(1, c);
                s.typed += c;
            }
        }
        return s;
    }

private:
    std::mt19937 random_;
};

}  // namespace vandara::test
