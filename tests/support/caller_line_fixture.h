// A caller on COM1 over a socket line, with no caller input pending yet.
#pragma once

#include <string>

#include "remote/caller_globals.h"
#include "support/comm_fixture.h"

namespace vandara::test {

class CallerLineTest : public CommTest {
protected:
    CallerLineTest() {
        callerGlobals = CallerGlobals{};
        gisComPort = 0;
        armCom1();
    }
    static std::string pending() { return std::string(gs100InBuffer.data, static_cast<size_t>(gisInCount)); }
};

}  // namespace vandara::test
