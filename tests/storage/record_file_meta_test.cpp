// The program's named texts beside a file's records: read by the start of their names in the
// order of their bytes, set and removed like records (with a batch, or not at all), kept apart
// from the engine's own entries and through a rebuild of the keys.
#include "record_file_fixture.h"
#include "support/child_process.h"

namespace vandara::test {
namespace {

using Entries = std::vector<rt::MetaEntry>;

class RecordFileMetaTest : public RecordFileTest {
protected:
    Entries entries(std::string_view prefix, rt::RecordFile& of) {
        Entries found;
        of.metaEntries(prefix, found);
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        return found;
    }
    Entries entries(std::string_view prefix = {}) { return entries(prefix, file); }

    // What another station finds under the prefix.
    size_t countSeenByAnotherStation(std::string_view prefix) {
        ChildProcess reader([&](ChildProcess& self) {
            TestRecord record{};
            rt::RecordFile other(testLayout, path(), &record);
            other.open();
            Entries found;
            other.metaEntries(prefix, found);
            self.sendToParent(static_cast<uint8_t>(found.size()));
            return rt::errorCode() == 0 ? 0 : 10;
        });
        const auto count = reader.receiveFromChild();
        EXPECT_EQ(reader.wait(), 0);
        return count.value_or(255);
    }

    void set(std::string_view name, std::string_view value) {
        file.setMeta(name, value);
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    }
};

TEST_P(RecordFileMetaTest, EntriesComeByTheStartOfTheirNamesInTheOrderOfTheirBytes) {
    set("import/b.ics/x", "3");
    set("import/a.ics/\xC3\xA9t\xC3\xA9", "1");  // UTF-8 sorts after every ASCII byte
    set("import/a.ics/Zed", "2");
    set("import/a.ics/zed", "2b");
    set("import/a.icsx/1", "4");
    set("other/a.ics/1", "5");
    EXPECT_EQ(entries("import/a.ics/"), (Entries{{"import/a.ics/Zed", "2"},
                                                 {"import/a.ics/zed", "2b"},
                                                 {"import/a.ics/\xC3\xA9t\xC3\xA9", "1"}}));
    EXPECT_EQ(entries("import/").size(), 5u);
    // The engine's own entries (kind, size, keys) are none of the program's.
    EXPECT_EQ(entries().size(), 6u);
    EXPECT_TRUE(entries("import/none/").empty());

    set("import/a.ics/zed", "a longer value, with blanks and \"quotes\"");
    file.eraseMeta("import/a.ics/Zed");
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.eraseMeta("import/a.ics/never-set");
    EXPECT_EQ(rt::errorCode(), 0) << "removing what is not there is no error";
    EXPECT_EQ(entries("import/a.ics/z"), (Entries{{"import/a.ics/zed", "a longer value, with blanks and \"quotes\""}}));
    EXPECT_THROW(file.setMeta("kind", "TEST"), std::logic_error);
    EXPECT_THROW(file.eraseMeta("/keys"), std::logic_error);
}

TEST_P(RecordFileMetaTest, InABatchTheyAreWrittenWithTheRecordsOrNotAtAll) {
    set("import/a.ics/kept", "1");
    file.beginBatch();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    set("import/a.ics/new", "2");
    file.eraseMeta("import/a.ics/kept");
    EXPECT_EQ(entries("import/").size(), 1u) << "this station reads its own writes";
    EXPECT_EQ(countSeenByAnotherStation("import/"), 1u);
    file.cancelBatch();
    EXPECT_EQ(entries("import/"), (Entries{{"import/a.ics/kept", "1"}}));

    file.beginBatch();
    set("import/a.ics/new", "2");
    addAll({makeRecord("a", 1)});
    file.endBatch();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_EQ(countSeenByAnotherStation("import/"), 2u);
}

TEST_P(RecordFileMetaTest, TheyOutlastARebuildOfTheKeys) {
    set("import/a.ics/1", "one");
    addAll({makeRecord("a", 1)});
    file.close();
    file.build();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.open();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_EQ(entries("import/"), (Entries{{"import/a.ics/1", "one"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordFileMetaTest, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
