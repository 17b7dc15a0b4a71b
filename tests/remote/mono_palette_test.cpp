// MONO_PAL: the screens keep their colours as defined.
#include "remote/mono_palette.h"

#include <gtest/gtest.h>

#include "forms/colors.h"

namespace vandara::test {
namespace {

TEST(MonoPal, ClearsTheMonochromeDisplayFlag) {
    rt::displayFlags() |= rt::kMonochromeDisplay;
    MONO_PAL();
    EXPECT_EQ(rt::displayFlags() & rt::kMonochromeDisplay, 0);
}

}  // namespace
}  // namespace vandara::test
