// Text files on real files in a temporary directory.
#include "storage/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/control.h"
#include "control/errors.h"
#include "support/child_process.h"
#include "support/ordinary_user.h"
#include "support/temp_directory.h"

namespace vandara::rt {
namespace {

namespace fs = std::filesystem;

// Runs TextFile and readSmallFile against real files in a directory made fresh for each test and
// removed after it. A test puts raw bytes in place with write(), works on them through TextFile,
// and then reads the result back with bytes(), so line ends and replaced content are judged by
// what is on disk. Results come back as return values plus the shared errorCode() and errorText(),
// which hold the latest outcome and so are checked before another call can change them. Files made
// with create() reach their final name at close(), so those tests look at the directory both
// before and after that point, and entries() shows that no working file stays behind.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
        // writable string and is only a usable path after the call.
        std::string pattern = (fs::temp_directory_path() / "textfile.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { test::removeTree(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Binary mode keeps each CR and LF visible to the comparison. A file that can't be opened
    // gives an empty string, the same as an empty file.
    static std::string bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The stream is a temporary, destroyed at the end of the statement, so the content is flushed
    // and the file closed before a test opens it. Existing content is replaced.
    static void write(const std::string& file, const std::string& content) {
        std::ofstream(file, std::ios::binary) << content;
    }
    // Names in the directory: a created file must leave nothing else behind.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

    fs::path dir;
};

TEST_F(TextFileTest, CreatedLinesEndInCrLf) {
    TextFile file;
    ASSERT_TRUE(file.create(path("newcal.asc")));
    EXPECT_TRUE(file.appendLine("****"));
    EXPECT_TRUE(file.appendLine(""));
    // Bytes above 0x7F must go out unchanged, with no character conversion.
    EXPECT_TRUE(file.appendLine("\xDE\xDF\xDD"));
    ASSERT_TRUE(file.close());
    EXPECT_EQ(errorCode(), 0);
    EXPECT_EQ(bytes(path("newcal.asc")), "****\r\n\r\n\xDE\xDF\xDD\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFileTest, LinesAreReadInOrderWhateverTheirEnds) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
    };
    // Content without bytes has no lines, while a lone LF is one empty line. A CR is dropped just
    // before an LF or at the very end of the file, and anywhere else it belongs to the line.
    const Case cases[] = {
        {"CR LF, LF, an empty line, a last line without end", "first\r\nsecond\n\nlast without end",
         {"first", "second", "", "last without end"}},
        {"nothing", "", {}},
        {"one empty line", "\n", {""}},
        {"a CR inside a line stays", "a\rb\n", {"a\rb"}},
        // Found by the drop-file fuzzer: the CR of a last line cut short was kept.
        {"a last line cut after its CR", "\xbf\xf6\r", {"\xbf\xf6"}},
        {"an empty last line cut after its CR", "30\r\n\r", {"30", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(path("in.txt"), c.content);
        TextFile file;
        ASSERT_TRUE(file.open(path("in.txt")));
        std::vector<std::string> lines;
        while (auto line = file.readLine()) lines.push_back(*line);
        EXPECT_EQ(lines, c.lines);
        // Running out of lines is not an error: the code stays 0, and one more read again gives
        // nothing.
        EXPECT_TRUE(file.eof());
        EXPECT_EQ(errorCode(), 0);
        EXPECT_FALSE(file.readLine());
    }
}

TEST_F(TextFileTest, LongLinesAcrossReadChunks) {
    const std::string longLine(20000, 'x');
    write(path("long.txt"), longLine + "\r\n" + "tail\r\n");
    TextFile file;
    ASSERT_TRUE(file.open(path("long.txt")));
    EXPECT_EQ(file.readLine(), longLine);
    // Reading the short line next shows that the position after a long line is exactly behind its
    // line end.
    EXPECT_EQ(file.readLine(), "tail");
    EXPECT_FALSE(file.readLine());
}

// 40 MB in one line: each read chunk is searched once, so this takes a moment, not hours.
TEST_F(TextFileTest, ALineOfFortyMegabytesReadsWhole) {
    const std::string longLine(40'000'000, 'y');
    write(path("huge.txt"), longLine + "\n" + "after");
    TextFile file;
    ASSERT_TRUE(file.open(path("huge.txt")));
    const std::optional<std::string> first = file.readLine();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), longLine.size());
    EXPECT_EQ(*first, longLine);
    EXPECT_EQ(file.readLine(), "after");
}

TEST_F(TextFileTest, ASmallFileIsReadWholeAndOnlyIfItIsOne) {
    write(path("door.sys"), "COM1:\r\n38400\r\n");
    EXPECT_EQ(readSmallFile(path("door.sys"), 64), "COM1:\r\n38400\r\n");
    EXPECT_EQ(errorCode(), 0);
    fs::permissions(path("door.sys"), fs::perms::owner_read);
    EXPECT_EQ(readSmallFile(path("door.sys"), 64), "COM1:\r\n38400\r\n") << "reading needs no write permission";

    // One byte over the limit of 64 passed below, so the size check is tested at its edge.
    write(path("big"), std::string(65, 'x'));
    fs::create_directory(path("dir"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        int code;
    } refused[] = {
        {path("big"), err::kFileTooLarge},
        {path("dir"), err::kNotRegularFile},
        {path("fifo"), err::kNotRegularFile},  // nobody writes it: the open must not wait
        {"/dev/zero", err::kNotRegularFile},
        {path("missing"), err::kFileNotFound},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(readSmallFile(c.path, 64)) << c.path;
        EXPECT_EQ(errorCode(), c.code) << c.path;
    }
    // This text belongs to the last refused row, the missing file, so that row has to stay last in
    // the table.
    EXPECT_EQ(errorText(), "FILE NOT FOUND");
    EXPECT_EQ(standardErrorText(err::kNotRegularFile), "NOT A REGULAR FILE");
    EXPECT_EQ(standardErrorText(err::kFileTooLarge), "FILE TOO LARGE");
}

TEST_F(TextFileTest, AppendingToAnOpenedFileGoesAtTheEndWhileReadingGoesOn) {
    write(path("log.txt"), "one\r\ntwo\r\n");
    TextFile file;
    ASSERT_TRUE(file.open(path("log.txt")));
    EXPECT_EQ(file.readLine(), "one");
    // Appending must not move the reading position: the next read still gives "two", and the added
    // line is then found as the last one.
    EXPECT_TRUE(file.appendLine("three"));
    EXPECT_EQ(file.readLine(), "two");
    EXPECT_EQ(file.readLine(), "three");
    ASSERT_TRUE(file.close());
    EXPECT_EQ(bytes(path("log.txt")), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(TextFileTest, MissingFileIsError2) {
    TextFile file;
    EXPECT_FALSE(file.open(path("absent.txt")));
    EXPECT_EQ(errorCode(), 2);
    EXPECT_EQ(errorText(), "FILE NOT FOUND");
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(fs::exists(path("absent.txt")));
    EXPECT_FALSE(file.appendLine("x"));
    EXPECT_EQ(errorCode(), err::kFileNotOpen);
}

TEST_F(TextFileTest, CreatingReplacesTheOldFileOnlyWhenClosed) {
    write(path("todaycal.asc"), "old bulletin\r\n");
    ::chmod(path("todaycal.asc").c_str(), 0644);
    TextFile file;
    ASSERT_TRUE(file.create(path("todaycal.asc")));
    file.appendLine("new bulletin");
    EXPECT_EQ(bytes(path("todaycal.asc")), "old bulletin\r\n");  // a reader meanwhile sees the old one
    ASSERT_TRUE(file.close());
    EXPECT_EQ(bytes(path("todaycal.asc")), "new bulletin\r\n");
    // The new file ends up with the 0644 set on the old one by chmod, so replacing a file does not
    // shut out its readers.
    EXPECT_EQ(fs::status(path("todaycal.asc")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(entries(), 1u);
}

// A link's file may not be there yet (the first run after the sysop made the link): it is made
// where the link points, and the link stays.
TEST_F(TextFileTest, CreatingThroughALinkReplacesTheFileItPointsAt) {
    struct Case {
        const char* what;
        fs::path link;  // to bbs/newcal.ans
        bool targetThere;
    };
    fs::create_directory(dir / "bbs");
    for (const Case& c : {Case{"absolute link", dir / "bbs" / "newcal.ans", true},
                          Case{"absolute link, no file yet", dir / "bbs" / "newcal.ans", false},
                          Case{"relative link, no file yet", "bbs/newcal.ans", false}}) {
        SCOPED_TRACE(c.what);
        // Removing the link's own name never touches its target, and removing a missing name is no
        // error, so each case starts from the same state. create_symlink needs the name to be
        // free.
        fs::remove(dir / "bbs" / "newcal.ans");
        fs::remove(dir / "newcal.ans");
        if (c.targetThere) write(path("bbs/newcal.ans"), "old");
        // A relative target counts from the directory holding the link, not from the working
        // directory of the process.
        fs::create_symlink(c.link, dir / "newcal.ans");
        TextFile file;
        ASSERT_TRUE(file.create(path("newcal.ans")));
        file.appendLine("new");
        ASSERT_TRUE(file.close());
        EXPECT_TRUE(fs::is_symlink(dir / "newcal.ans"));
        EXPECT_EQ(bytes(path("bbs/newcal.ans")), "new\r\n");
        // The two entries are the directory bbs and the link, as the count does not go down into
        // bbs.
        EXPECT_EQ(entries(), 2u);
    }
}

// A write that fails part way (here the file size limit) leaves the old file exactly as it was,
// whether it fails while the lines are written out in a piece or at the close.
TEST_F(TextFileTest, AFailedWriteKeepsTheOldFile) {
    for (const bool manyLines : {false, true}) {
        SCOPED_TRACE(manyLines ? "failing while lines go out" : "failing at the close");
        write(path("tmrwcal.asc"), "yesterday's bulletin\r\n");
        TextFile file;
        ASSERT_TRUE(file.create(path("tmrwcal.asc")));
        ASSERT_TRUE(file.appendLine("a first line that fits"));

        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that TextFile can report.
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
        // without special rights.
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
        bool refused = false;
        // Each line is 202 bytes with its CR LF, already past the 64 allowed. A single one is
        // still accepted because it is held back until the close, while up to 10000 of them force
        // a write on the way, and the loop stops at the first refusal.
        for (int i = 0; i < (manyLines ? 10000 : 1) && !refused; ++i) refused = !file.appendLine(std::string(200, 'x'));
        const bool laterRefused = !file.appendLine("later lines are refused too");
        // Results are kept in variables and checked after the limit is restored, since the test's
        // own output to a file would be bound by it too.
        const bool closed = file.close();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);

        EXPECT_EQ(refused, manyLines);
        EXPECT_EQ(laterRefused, manyLines);
        EXPECT_FALSE(closed);
        EXPECT_EQ(errorCode(), err::kDiskFull);
        EXPECT_EQ(errorText(), "DISK FULL") << "a file-size limit is a full disk";
        EXPECT_EQ(bytes(path("tmrwcal.asc")), "yesterday's bulletin\r\n");
        EXPECT_EQ(entries(), 1u);
    }
}

TEST_F(TextFileTest, AnAbandonedFileLeavesTheOldOne) {
    write(path("newcal.ans"), "old\r\n");
    TextFile file;
    ASSERT_TRUE(file.create(path("newcal.ans")));
    file.appendLine("half of a new one");
    file.abandon();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(bytes(path("newcal.ans")), "old\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFileTest, AFullDiskIsReportedAsSuch) {
    TextFile file;
    // Every write to this Linux device fails for lack of space. The file is opened, not created,
    // so the failure shows in appendLine itself and not at a close.
    ASSERT_TRUE(file.open("/dev/full"));
    EXPECT_FALSE(file.appendLine("no room"));
    EXPECT_EQ(errorCode(), err::kDiskFull);
    EXPECT_EQ(errorText(), "DISK FULL");
}

// A pass of control that unwinds a half-written bulletin must not put it in place of the old one.
TEST_F(TextFileTest, UnwindingAbandonsACreatedFile) {
    write(path("newcal.asc"), "complete old bulletin\r\n");
    try {
        TextFile file;
        ASSERT_TRUE(file.create(path("newcal.asc")));
        file.appendLine("half of a new one");
        // This throws ControlPassed, so the file's destructor runs during unwinding and drops the
        // new lines.
        passControl(nullptr);
    } catch (const ControlPassed&) {
    }
    EXPECT_EQ(bytes(path("newcal.asc")), "complete old bulletin\r\n");
    EXPECT_EQ(entries(), 1u);
    {
        // The same destructor reached by normal flow closes the file, and the new content takes
        // the old one's place.
        TextFile file;
        ASSERT_TRUE(file.create(path("newcal.asc")));
        file.appendLine("closed by going out of scope");
    }
    EXPECT_EQ(bytes(path("newcal.asc")), "closed by going out of scope\r\n");
}

// Permissions bind no super-user, so the files are used by a child running as the ordinary user.
TEST_F(TextFileTest, ReadOnlyFilesAndDirectories) {
    test::ReachableDirectory reachable;
    const fs::path files = reachable.path() / "files";
    fs::create_directory(files);
    const std::string readOnly = (files / "ro.txt").string();
    write(readOnly, "keep\r\n");
    // The child changes the modes of the file and the directory, which only their owner may do, so
    // this comes after the file is written and before the child starts.
    test::giveToOrdinaryUser(files);
    // The child reports through its exit code, with a number of its own for each step from 10 to
    // 15, so a failed wait() check tells where it stopped.
    test::ChildProcess child([&](test::ChildProcess&) {
        if (!test::becomeOrdinaryUser() || ::chmod(readOnly.c_str(), 0444) != 0) return 10;
        TextFile file;
        if (!file.open(readOnly) || file.readLine() != "keep") return 11;
        if (file.appendLine("x") || errorCode() != err::kAccessDenied) return 12;
        file.close();
        // Without write permission on the directory no new name can be made in it, and create()
        // must refuse at once, not at the close.
        if (::chmod(files.c_str(), 0555) != 0) return 13;
        TextFile created;
        if (created.create(readOnly) || errorCode() != err::kAccessDenied) return 14;
        return errorText() == "ACCESS DENIED" ? 0 : 15;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(bytes(readOnly), "keep\r\n");
}

TEST_F(TextFileTest, ADirectoryIsNotAFile) {
    TextFile file;
    EXPECT_FALSE(file.open(dir.string()));
    // Opening a directory this way counts as denied access, whereas readSmallFile reports it as
    // not a regular file.
    EXPECT_EQ(errorCode(), err::kAccessDenied);
}

}  // namespace
}  // namespace vandara::rt
