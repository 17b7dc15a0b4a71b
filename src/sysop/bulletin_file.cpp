// The two frames of the bulletins, line by line.
#include "sysop/bulletin_file.h"

#include "platform/cp437.h"
#include "values/dates.h"
#include "values/fixed_string.h"
#include "values/strings.h"
#include "values/times.h"

namespace vandara::sysop {

namespace {
constexpr size_t kInside = 77;  // between the borders
constexpr size_t kText = 70;    // a description or a text line, after 4 blanks and before 3
constexpr const char* kColors = "\x1b[1;37;44m";
constexpr const char* kBlink = "\x1b[5m";
constexpr const char* kReset = "\x1b[0m";

// A stored text (a description, a text line) as a bulletin shows it: a byte that a terminal would
// act on is a blank, whoever wrote the record.
std::string shown(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (platform::isControlByte(static_cast<uint8_t>(c))) c = ' ';
    return out;
}

std::string indented(std::string_view text) { return "    " + rt::pad(shown(text), kText) + "   "; }

// A frame line: a run of one character between the two borders.
std::string frameLine(char left, char run, char right) {
    std::string text(kInside + 2, run);
    text.front() = left;
    text.back() = right;
    return text;
}
}  // namespace

BulletinFile::BulletinFile(BulletinStyle style)
    : style_(style),
      left_(1, style == BulletinStyle::Ascii ? '*' : '\xDE'),
      right_(1, style == BulletinStyle::Ascii ? '*' : '\xDD'),
      top_(frameLine(left_[0], style == BulletinStyle::Ascii ? '*' : '\xDF', right_[0])),
      bottom_(frameLine(left_[0], style == BulletinStyle::Ascii ? '*' : '\xDC', right_[0])) {}

bool BulletinFile::create(const std::string& name) { return file_.create(name); }

void BulletinFile::line(std::string_view text) { file_.appendLine(rt::clipView(text)); }

void BulletinFile::framed(std::string_view inside) { line(left_ + rt::pad(inside, kInside) + right_); }

void BulletinFile::header(std::string_view title) {
    const std::string centred = rt::center(title, kInside);
    if (style_ == BulletinStyle::Ascii) {
        line(top_);
        framed(centred);
    } else {
        line(kColors + top_);
        line(left_ + kBlink + centred + kReset + kColors + right_);
    }
    line(bottom_);
    framed("");
}

void BulletinFile::item(const ItemRecord& item, const TextLines& text, int lastLine) {
    // The date and time are always 20 characters, so a time-less item's date stands in line
    // with the others.
    const std::string when = rt::pad(rt::shortDate(item.ilEventDate) + "  " + rt::time12(item.ilEventTime), 20);
    framed("    " + std::string(25, ' ') + when + std::string(25, ' ') + "   ");
    framed(indented(item.s70Desc.view()));
    framed("");
    for (int k = 1; k <= lastLine; ++k) framed(indented(text[static_cast<size_t>(k - 1)].view()));
    line(bottom_);
}

void BulletinFile::noItems() {
    framed(rt::center("No Items Found", kInside));
    line(bottom_);
}

void BulletinFile::closingLine() {
    if (style_ == BulletinStyle::Ansi) line(kReset);
}

}  // namespace vandara::sysop
