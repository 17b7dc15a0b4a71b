// The answer to a batch's commit lost with the link to the database server: the commit went
// through or it did not, and the door finds out which once it is connected again, before it would
// do the batch again. Never twice, never lost.
#include <fstream>
#include <thread>

#include "record_file_fixture.h"
#include "support/child_process.h"
#include "support/server_lab.h"

namespace vandara::test {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LostAnswer, ACommitWhoseAnswerIsLostIsFoundToHaveGoneThroughAndIsNotDoneAgain) {
    ServerLab lab({.networkDelayMs = 0});
    if (lab.unavailable()) GTEST_SKIP() << lab.failure();
    ASSERT_EQ(lab.failure(), "");
    TempDirectory dir;
    rt::createRecordFile(testLayout, "TEST.DAT", lab.sqlSetting());
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    const std::string log = dir.file("VANDARA.LOG");

    ChildProcess node([&](ChildProcess& self) {
        if (!lab.enterAsNode()) return 10;
        setenv("VANDARA_LOG", log.c_str(), 1);
        setenv("VANDARA_DATABASE",
               (lab.nodeSetting() + " keepalives_idle=1 keepalives_interval=1 keepalives_count=1 tcp_user_timeout=1500")
                   .c_str(),
               1);
        // The link drops the server's answers just as the commit goes.
        rt::setStepHook([&self](const rt::RecordFile&, std::string_view step) {
            if (step != "commit") return;
            self.sendToParent(1);
            self.receiveFromParent();
        });
        TestRecord buffer{};
        rt::RecordFile file(testLayout, "TEST.DAT", &buffer);
        file.open();
        if (rt::errorCode() != 0) return 11;
        file.beginBatch(rt::RecordFile::Answers::AtTheEnd);
        buffer = makeRecord("once", 1);
        file.add();
        file.endBatch();
        self.sendToParent(100 + rt::errorCode());
        return 0;
    });
    ASSERT_EQ(node.receiveFromChild(), 1);
    lab.cut(true);
    node.sendToChild(0);
    for (int i = 0; i < 6000 && fileText(log).find("database: connection lost") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(fileText(log).find("database: connection lost"), std::string::npos) << fileText(log);
    lab.mend();
    EXPECT_EQ(node.receiveFromChild(), 100) << "the commit is found to have gone through";
    EXPECT_EQ(node.wait(), 0);
    EXPECT_EQ(lab.sql("SELECT count(*) FROM test"), "1") << "and was not done again";
    EXPECT_NE(fileText(log).find("database: connection reopened"), std::string::npos) << fileText(log);
}

}  // namespace
}  // namespace vandara::test
