// The board's settings file, vandara.conf: every setting of the table from it, the environment over
// it, and each kind of line it refuses, with the line named.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/temp_directory.h"

namespace vandara::platform {
namespace {

namespace fs = std::filesystem;

// The test's environment without any setting of the table, given back afterwards.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        for (const KnownSetting& s : knownSettings()) {
            const std::string name(s.name);
            if (const char* value = std::getenv(name.c_str())) saved_[name] = value;
            unsetenv(name.c_str());
        }
    }
    void TearDown() override {
        forgetSettingsFile();
        for (const KnownSetting& s : knownSettings()) unsetenv(std::string(s.name).c_str());
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

    std::optional<std::string> load(const std::string& text) {
        std::ofstream(file()) << text;
        return loadSettingsFile(file());
    }
    fs::path file() const { return dir.path() / "vandara.conf"; }

    test::TempDirectory dir;

private:
    std::map<std::string, std::string> saved_;
};

TEST_F(SettingsFile, GivesEverySettingAndTheEnvironmentWinsOverIt) {
    for (const KnownSetting& s : knownSettings()) {
        SCOPED_TRACE(std::string(s.name));
        const std::string name(s.name);
        ASSERT_EQ(load(name + " = " + std::string(s.example) + "\n"), std::nullopt);
        EXPECT_EQ(setting(name, "the fallback"), s.example);
        setenv(name.c_str(), "from the environment", 1);
        EXPECT_EQ(setting(name, "the fallback"), "from the environment");
        unsetenv(name.c_str());
        forgetSettingsFile();
        EXPECT_EQ(setting(name, "the fallback"), "the fallback");
    }
}

TEST_F(SettingsFile, ReadsLinesAsSysopsWriteThem) {
    ASSERT_EQ(load("# Springfield BBS, every node\r\n"
                   "\r\n"
                   "   VANDARA_BOARD=\"Springfield  BBS\"   \r\n"
                   "\tVANDARA_ICAL_PAST_DAYS   =   30\r\n"
                   "VANDARA_DATABASE = host=db.example.org dbname=bbs options='-c search_path=board1'\r\n"
                   "  # VANDARA_LOG = none\r\n"
                   "VANDARA_FEED_POSTERS = YES"),
              std::nullopt);
    EXPECT_EQ(setting("VANDARA_BOARD"), "Springfield  BBS") << "the quotes keep the blanks and go";
    EXPECT_EQ(setting("VANDARA_ICAL_PAST_DAYS"), "30");
    EXPECT_EQ(setting("VANDARA_DATABASE"), "host=db.example.org dbname=bbs options='-c search_path=board1'")
        << "a value holds = and blanks";
    EXPECT_EQ(setting("VANDARA_LOG", "VANDARA.LOG"), "VANDARA.LOG") << "a comment sets nothing";
    EXPECT_EQ(setting("VANDARA_FEED_POSTERS"), "YES") << "the last line needs no line end";
}

TEST_F(SettingsFile, StopsAtALineItCannotUseAndNamesIt) {
    const std::string at = file().string() + " line 2: ";
    const struct {
        const char* what;
        std::string line;
        std::string message;
    } cases[] = {
        {"no equals sign", "VANDARA_BOARD Springfield", "not NAME = value"},
        {"no name", "= Springfield", "no name before the ="},
        {"a name of no setting", "VANDARA_BORAD = Springfield", "VANDARA_BORAD is not a setting"},
        {"a name in the wrong case", "vandara_board = Springfield", "vandara_board is not a setting"},
        {"no value", "VANDARA_BOARD =", "VANDARA_BOARD has no value"},
        {"days that are no number", "VANDARA_ICAL_PAST_DAYS = a month",
         "VANDARA_ICAL_PAST_DAYS = a month: not a whole number from 0 to 100000"},
        {"too many days", "VANDARA_ICAL_PAST_DAYS = 100001",
         "VANDARA_ICAL_PAST_DAYS = 100001: not a whole number from 0 to 100000"},
        {"a line with an option of none", "VANDARA_COM2 = stdio,fast",
         "VANDARA_COM2 = stdio,fast: unknown line option \"fast\""},
        {"a clock that is no instant", "VANDARA_CLOCK = tomorrow",
         "VANDARA_CLOCK = tomorrow: not a date and time of the form YYYY-MM-DD HH:MM[:SS] from 1801 to 2099"},
        {"a console that is not headless", "VANDARA_CONSOLE = draw",
         "VANDARA_CONSOLE = draw: not headless, the one value it takes (leave it out to draw on the terminal)"},
        {"posters neither yes nor no", "VANDARA_FEED_POSTERS = maybe", "VANDARA_FEED_POSTERS = maybe: not yes or no"},
        {"a setting given twice", "VANDARA_LOG = other.log", "VANDARA_LOG is set on line 1 already"},
        {"control characters are not shown as they are", "VANDARA_\x1b[2JBOARD = x",
         "VANDARA_?[2JBOARD is not a setting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load("VANDARA_LOG = sessions.log\n" + c.line + "\n"), at + c.message);
        EXPECT_EQ(setting("VANDARA_LOG", "VANDARA.LOG"), "VANDARA.LOG") << "a refused file sets nothing";
    }
}

TEST_F(SettingsFile, AMissingFileHoldsNoneAndOneThatCannotBeReadIsSaidSo) {
    EXPECT_EQ(loadSettingsFile(dir.path() / "nosuch.conf"), std::nullopt);
    fs::create_directory(file());
    EXPECT_EQ(loadSettingsFile(file()), file().string() + " cannot be read: not a plain file of a few lines");
}

TEST_F(SettingsFile, TzGoesIntoTheEnvironmentForTheCLibrary) {
    ASSERT_EQ(load("TZ = America/Chicago\n"), std::nullopt);
    ASSERT_NE(std::getenv("TZ"), nullptr);
    EXPECT_STREQ(std::getenv("TZ"), "America/Chicago");
    forgetSettingsFile();
    EXPECT_EQ(std::getenv("TZ"), nullptr);

    setenv("TZ", "Europe/Berlin", 1);
    ASSERT_EQ(load("TZ = America/Chicago\n"), std::nullopt);
    EXPECT_STREQ(std::getenv("TZ"), "Europe/Berlin") << "the environment's own stays";
    forgetSettingsFile();
    EXPECT_STREQ(std::getenv("TZ"), "Europe/Berlin");
}

TEST_F(SettingsFile, OnlyASettingOfTheTableCanBeAskedFor) {
    EXPECT_THROW(setting("VANDARA_NO_SUCH_SETTING"), std::logic_error);
    EXPECT_NO_THROW(setting("VANDARA_BOARD"));
}

}  // namespace
}  // namespace vandara::platform
