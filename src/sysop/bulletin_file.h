// One bulletin file in one of its two styles: the frame, the header, the item blocks and the
// closing line, every line without trailing blanks and ended by CR LF.
#pragma once

#include <string>
#include <string_view>

#include "data/records.h"
#include "storage/text_file.h"

namespace vandara::sysop {

enum class BulletinStyle {
    Ascii,  // framed with asterisks
    Ansi,   // framed with code page 437 half blocks, bright white on blue, the title blinking
};

class BulletinFile {
public:
    explicit BulletinFile(BulletinStyle style);

    BulletinStyle style() const { return style_; }

    // Starts the file in place of any old one (which stays until close succeeds); false, with
    // the error left, when it cannot be created.
    bool create(const std::string& name);
    bool isOpen() const { return file_.isOpen(); }
    // False, with the error, when the file could not be completed; the old file then stays.
    bool close() { return file_.close(); }
    // Drops the file unfinished; the old one stays.
    void abandon() { file_.abandon(); }

    void header(std::string_view title);
    // The item's date and time, description, a blank line, its text lines 1 to `lastLine`, and
    // the bottom frame line.
    void item(const ItemRecord& item, const TextLines& text, int lastLine);
    void noItems();
    void closingLine();  // the ANSI file's last line, which ends the colours

private:
    void line(std::string_view text);
    void framed(std::string_view inside);  // 77 characters between the borders

    BulletinStyle style_;
    std::string left_, right_, top_, bottom_;
    rt::TextFile file_;
};

}  // namespace vandara::sysop
