// The feed's event identifiers come from the board, not from the machine that writes it: the
// board's identity, or the board's name when the sysop gives one.
#include "data/board.h"
#include "feeds/ical_feed.h"
#include "platform/settings.h"
#include "support/child_process.h"
#include "support/screen_session_fixture.h"
#include "values/dates.h"

namespace vandara::test {
namespace {

class FeedIdentifiers : public OnEachEngine<ScreenSessionTest> {
protected:
    void TearDown() override {
        unsetenv("VANDARA_BOARD");
        OnEachEngine<ScreenSessionTest>::TearDown();
    }

    // What comes after the "@" of the feed's identifiers, written by another station.
    static std::string domainOfAnotherStation() {
        ChildProcess station([](ChildProcess& self) {
            setenv("VANDARA_STATION_HOST", "another-machine", 1);
            if (!openedAll()) return 10;
            for (char c : sysop::icalCalendar(rt::DATE(3, 1, 1993), rt::DATE(3, 31, 1993)).uidDomain)
                self.sendToParent(c);
            return 0;
        });
        std::string domain;
        while (const auto c = station.receiveFromChild()) domain += static_cast<char>(*c);
        EXPECT_EQ(station.wait(), 0);
        return domain;
    }
};

TEST_P(FeedIdentifiers, AreTheBoardsOnEveryStation) {
    const std::string identity = boardIdentity();
    ASSERT_FALSE(identity.empty());
    EXPECT_EQ(sysop::icalCalendar(rt::DATE(3, 1, 1993), rt::DATE(3, 31, 1993)).uidDomain, identity);
    EXPECT_EQ(domainOfAnotherStation(), identity);

    setenv("VANDARA_BOARD", "Springfield BBS", 1);
    EXPECT_EQ(sysop::icalCalendar(rt::DATE(3, 1, 1993), rt::DATE(3, 31, 1993)).uidDomain, "springfield-bbs");
    EXPECT_EQ(domainOfAnotherStation(), "springfield-bbs");
}

INSTANTIATE_TEST_SUITE_P(Engines, FeedIdentifiers, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
