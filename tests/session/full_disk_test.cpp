// A full disk, two ways: a file-size limit (RLIMIT_FSIZE, whose SIGXFSZ the program ignores) and
// a small tmpfs filled to the last block. A save that meets it says DISK FULL with the file named
// and keeps what was typed; so does start-up; nothing stored before is lost, every file passes an
// integrity check, and once there is room again the same save goes through.
//
// Each case runs in a process of its own, in its own mount namespace for the tmpfs, and writes
// what it saw to a report that this station reads afterwards.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "calendar/item_form.h"
#include "platform/signals.h"
#include "session/program_frame.h"
#include "support/calendar_fixture.h"
#include "support/child_process.h"
#include "support/integrity_check.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;
namespace key = rt::key;

int32_t jan10() { return rt::DATE(1, 10, 2022); }

constexpr const char* kFiles[] = {"CONTROL.DAT", "USERS.DAT", "ITEMS.DAT", "MEMO.DAT", "CAL.DAT"};

// Where the disk fills up, and how room is made again.
struct FullDisk {
    // In the child, for the data directory: an empty message, or why it cannot run.
    std::function<std::string(const fs::path& data)> prepare;
    std::function<void(bool atStartUp)> fill;
    std::function<void()> makeRoom;
};

// A file-size limit: no data file may grow past its present size (nothing at all for start-up,
// whose shared-memory file must be made).
FullDisk fileSizeLimit() {
    return {[](const fs::path&) { return std::string(); },
            [](bool atStartUp) {
                rlim_t size = 1;
                if (!atStartUp)
                    for (const char* file : kFiles) {
                        std::error_code error;
                        const auto wal = fs::file_size(std::string(file) + "-wal", error);
                        if (!error) size = std::max<rlim_t>(size, wal);
                    }
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = size;
                setrlimit(RLIMIT_FSIZE, &limit);
            },
            [] {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = limit.rlim_max;
                setrlimit(RLIMIT_FSIZE, &limit);
            }};
}

// A 4 MB tmpfs on the data directory, mounted in a mount namespace of the child's own (with a
// user namespace when not root). Filling writes a file until the system says there is no room.
FullDisk fullTmpfs() {
    return {[](const fs::path& data) {
                const uid_t uid = getuid();
                const gid_t gid = getgid();
                if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
                    return std::string("no mount namespace: ") + strerror(errno);
                if (uid != 0) {
                    std::ofstream("/proc/self/setgroups") << "deny";
                    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
                    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
                }
                if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount("tmpfs", data.c_str(), "tmpfs", 0, "size=4m") != 0)
                    return std::string("no tmpfs: ") + strerror(errno);
                if (::chdir(data.c_str()) != 0) return std::string("cannot enter the tmpfs");
                return std::string();
            },
            [](bool) {
                const int fd = ::open("filler", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                static const char block[4096] = {};
                while (::write(fd, block, sizeof block) > 0) {
                }
                while (::write(fd, block, 1) > 0) {
                }
                ::close(fd);
            },
            [] { ::unlink("filler"); }};
}

class FullDiskTest : public CalendarTest {
protected:
    // The child's part: items stored before, a save that meets the full disk and then room, and
    // start-up on the full disk. One line of the report per thing seen.
    static void scenario(const FullDisk& disk, std::ostream& report) {
        const auto save = [](const std::string& desc, const std::function<void(ScriptedSession&)>& between) {
            ScriptedSession script;
            script.press(key::Tab).type("1900").press(key::Tab).type(desc).press(key::Tab).type("Text of " + desc);
            between(script);
            gisAction = kActionAdd;
            gilSelDate = jan10();
            rt::runProgram(UPD_CAL);
            return gisAction == kActionSaved && script.finished();
        };
        for (const char* desc : {"First", "Second", "Third"})
            report << "stored before " << desc << "=" << save(desc, [](ScriptedSession& s) { s.press(key::F(9)); }) << "\n";

        std::string message;
        const bool saved = save("Fourth", [&](ScriptedSession& s) {
            s.then([&] { disk.fill(false); }).press(key::F(9));
            s.then([&] {
                message = rt::clip(screenText(21, 26, 30));
                disk.makeRoom();
            });
            s.press(key::F(9));
        });
        report << "save message=" << message.substr(message.find_first_not_of(' ')) << "\n";
        report << "saved once there was room=" << saved << "\n";

        report << "items=";
        for (const ItemRecord& item : storedItems()) {
            GETMEMO(item.ilID, "V");
            report << rt::clip(std::string(item.s70Desc.view())) << "/" << rt::clip(std::string(MMO.s70Line[0].view())) << " ";
        }
        report << "\ncounts match=" << (storedCounts() == recountedCounts()) << "\n";

        for (const auto& entry : files::openingOrder()) entry.file.close();
        disk.fill(true);
        report << "start-up status=" << rt::runProgram(G_OPENFILES) << "\n";
        report << "start-up message=" << rt::clip(screenText(10, 1, 80)) << "\n";
        for (const auto& entry : files::openingOrder()) entry.file.close();
        disk.makeRoom();
        report << "start-up once there was room=" << rt::runProgram(G_OPENFILES) << "\n";
        report << "saved after start-up=" << save("Fifth", [](ScriptedSession& s) { s.press(key::F(9)); }) << "\n";
        for (const auto& entry : files::openingOrder()) entry.file.close();
        for (const char* file : kFiles) report << "integrity " << file << "=" << integrityCheck(file) << "\n";
    }

    // Runs the scenario in a child on a fresh data directory; the report as key and value.
    std::map<std::string, std::string> runScenario(const FullDisk& disk) {
        closeAll();
        const fs::path data = dir.path() / "data";
        fs::create_directory(data);
        const std::string reportPath = dir.file("report.txt");
        ChildProcess node([&](ChildProcess&) {
            platform::installSignalHandlers();  // as the program has them: SIGXFSZ ignored
            if (::chdir(data.c_str()) != 0) return 10;
            const std::string unable = disk.prepare(data);
            std::ostringstream report;
            if (unable.empty()) {
                if (installDataFiles(".")) return 11;
                for (const auto& entry : files::openingOrder()) entry.file.open();
                scenario(disk, report);
            } else {
                report << "skip=" << unable << "\n";
            }
            std::ofstream(reportPath) << report.str();
            return 0;
        });
        EXPECT_EQ(node.wait(), 0);
        std::map<std::string, std::string> seen;
        std::ifstream in(reportPath);
        for (std::string line; std::getline(in, line);) {
            const size_t equals = line.find('=');
            seen[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return seen;
    }

    static void expectFullDiskHandled(std::map<std::string, std::string> seen) {
        for (const char* desc : {"First", "Second", "Third"}) EXPECT_EQ(seen["stored before " + std::string(desc)], "1");
        EXPECT_TRUE(seen["save message"].ends_with(".DAT - DISK FULL"))
            << seen["save message"];
        EXPECT_EQ(seen["saved once there was room"], "1");
        EXPECT_EQ(seen["items"], "First/Text of First Second/Text of Second Third/Text of Third Fourth/Text of Fourth ");
        EXPECT_EQ(seen["counts match"], "1");
        EXPECT_EQ(seen["start-up status"], "1");
        EXPECT_TRUE(seen["start-up message"].ends_with(".DAT - DISK FULL")) << seen["start-up message"];
        EXPECT_EQ(seen["start-up once there was room"], "0");
        EXPECT_EQ(seen["saved after start-up"], "1");
        for (const char* file : kFiles) EXPECT_EQ(seen["integrity " + std::string(file)], "ok") << file;
    }
};

TEST_F(FullDiskTest, AFileSizeLimitIsAFullDiskThatLosesNothing) {
    expectFullDiskHandled(runScenario(fileSizeLimit()));
}

TEST_F(FullDiskTest, AFullFileSystemLosesNothingAndWorksAgainOnceThereIsRoom) {
    const auto seen = runScenario(fullTmpfs());
    if (seen.contains("skip")) GTEST_SKIP() << seen.at("skip");
    expectFullDiskHandled(seen);
}

}  // namespace
}  // namespace vandara::test
