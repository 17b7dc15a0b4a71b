// A fresh screen mirror and local screen for each case, with helpers to draw and to collect
// the stream; rows and columns count from 0, as the mirror counts them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"
#include "remote/screen_mirror.h"

namespace vandara::test {

class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() {
        bbs1::mirror() = bbs1::Mirror{};
        platform::screen() = platform::TextScreen{};
    }

    static void put(int row, int col, std::string_view text, uint8_t attr) {
        for (unsigned char ch : text) platform::screen().setCell(row, col++, {ch, attr});
    }

    // One call's output.
    static std::string changes() {
        std::string buffer(2000, '\0');
        const int32_t length = GETCHANGES(buffer);
        return buffer.substr(0, static_cast<size_t>(length));
    }

    // Calls until a call sends nothing; every output in order.
    static std::vector<std::string> drain() {
        std::vector<std::string> outputs;
        for (int i = 0; i < 1000; ++i) {
            std::string out = changes();
            if (out.empty()) return outputs;
            outputs.push_back(std::move(out));
        }
        ADD_FAILURE() << "the mirror never went quiet";
        return outputs;
    }
};

}  // namespace vandara::test
