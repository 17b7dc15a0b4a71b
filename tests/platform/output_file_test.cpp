// The link rule of the output files on its own: chains of links, relative and absolute, and
// which link of a chain a refusal names.
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/temp_directory.h"

namespace vandara::platform {
namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
protected:
    // A link at `at` to `to`, owned by `owner`.
    void link(const std::string& at, const std::string& to, uid_t owner = ::geteuid()) {
        fs::create_symlink(to, dir.path() / at);
        ASSERT_EQ(::lchown((dir.path() / at).c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    std::string file(const std::string& name) const { return dir.file(name); }

    test::TempDirectory dir;
};

TEST_F(OutputFile, LinksOfTheProgramsUserAreFollowedToTheEnd) {
    fs::create_directories(dir.path() / "web" / "calendar");
    link("web/calendar/last", "../../target");  // relative to the link's own directory
    link("middle", file("web/calendar/last"));
    link("newcal.asc", "middle");
    struct Case {
        std::string name, path;
    };
    const Case cases[] = {
        {file("newcal.asc"), file("web/calendar/../../target")},
        {file("plain"), file("plain")},
        {file("web/calendar/last"), file("web/calendar/../../target")},
    };
    for (const Case& c : cases) {
        const OutputPath out = outputPath(c.name);
        EXPECT_EQ(out.path, c.path) << c.name;
        EXPECT_EQ(out.refused, "") << c.name;
    }
    std::string refused;
    const int fd = openToAppend(file("newcal.asc"), 0600, refused);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "target")) << "made where the links lead";
}

TEST_F(OutputFile, ALinkOfAnotherUserAnywhereInTheChainIsRefusedByName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link that another user owns";
    const uid_t other = 65534;
    link("planted", "/etc/passwd", other);
    link("second", "/etc/passwd", other);
    link("VANDARA.LOG", "second");
    link("rooted", "/etc/hostname-of-nothing", 0);  // root's links are followed
    EXPECT_EQ(outputPath(file("planted")).refused, file("planted"));
    EXPECT_EQ(outputPath(file("VANDARA.LOG")).refused, file("second"));
    EXPECT_EQ(outputPath(file("rooted")).refused, "");
    EXPECT_EQ(refusalText(file("planted"), file("planted")), "LINK OF ANOTHER USER NOT FOLLOWED");
    EXPECT_EQ(refusalText(file("VANDARA.LOG"), file("second")), "LINK OF ANOTHER USER NOT FOLLOWED: " + file("second"));

    std::string refused;
    EXPECT_EQ(openToAppend(file("VANDARA.LOG"), 0600, refused), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(refused, file("second"));

    tellRefusalAtEnd("VANDARA.LOG", file("second"));
    tellRefusalAtEnd("VANDARA.LOG", file("second"));  // once a name
    EXPECT_EQ(takeRefusalsToTell(),
              (std::vector<std::string>{"VANDARA.LOG - LINK OF ANOTHER USER NOT FOLLOWED: " + file("second")}));
    EXPECT_TRUE(takeRefusalsToTell().empty());
}

}  // namespace
}  // namespace vandara::platform
