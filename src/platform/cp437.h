// Code page 437, the PC's character set: each byte's glyph as a Unicode code point, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vandara::platform {

// The glyph the PC shows for a byte. The control range gives the PC's pictures (0x01 is a smiling
// face, 0x1A an arrow), 0x7F a house; 0x00 stays U+0000 so that every byte has its own code point,
// and shows as a blank.
char32_t cp437ToUnicode(uint8_t byte);

// A byte that a terminal may act on instead of showing it: the controls 0x00-0x1F and 0x7F, and
// the 8-bit controls that open a sequence or string (DCS 0x90, SOS 0x98, CSI 0x9B, OSC 0x9D, PM
// 0x9E, APC 0x9F) on the terminals that take 8-bit controls. The PC shows each as a glyph.
bool isControlByte(uint8_t byte);

// The byte whose glyph is the code point, if code page 437 has it.
std::optional<uint8_t> unicodeToCp437(char32_t codePoint);

// The glyphs of a run of code page 437 bytes, as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

// Appends the UTF-8 encoding of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace vandara::platform
