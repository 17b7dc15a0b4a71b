// Reading the local screen back in tests.
#pragma once

#include <string>

namespace vandara::test {

// Text of the local screen, rows and columns from 1; row() gives all 80 characters.
std::string screenText(int row, int col, int length);
std::string screenRow(int row);
unsigned char screenAttr(int row, int col);
// The whole screen as 25 lines, for failure messages.
std::string screenDump();

}  // namespace vandara::test
