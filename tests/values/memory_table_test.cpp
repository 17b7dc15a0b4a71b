// Memory tables: entries numbered from 1, error 30 for entries that do not exist.
#include "values/memory_table.h"

#include <gtest/gtest.h>

#include <string>

namespace vandara::rt {
namespace {

// Joins the entries from 1 to count() with a ";" after each, so that one comparison checks number,
// order and text together. Each get copies its entry into `entry` and, when it succeeds, also
// clears the error code.
std::string contents(const MemoryTable<std::string>& table) {
    std::string all, entry;
    for (int n = 1; n <= table.count(); ++n) {
        table.get(n, entry);
        all += entry + ";";
    }
    return all;
}

TEST(MemoryTable, AddInsertRewriteDelete) {
    MemoryTable<std::string> table;
    EXPECT_EQ(table.count(), 0);
    ASSERT_TRUE(table.add("b"));
    ASSERT_TRUE(table.add("d"));
    ASSERT_TRUE(table.insertAt(1, "a"));  // at the top, as the day list's backward paging does
    // The table holds a;b;d at this point, so entry 3 is d, and c goes in front of it.
    ASSERT_TRUE(table.insertAt(3, "c"));
    ASSERT_TRUE(table.insertAt(5, "e"));  // one past the end appends
    EXPECT_EQ(contents(table), "a;b;c;d;e;");
    ASSERT_TRUE(table.rewrite(2, "B"));
    // The entries behind a removed one move up, so "B" becomes entry 1.
    ASSERT_TRUE(table.remove(1));
    EXPECT_EQ(contents(table), "B;c;d;e;");
    EXPECT_EQ(table.count(), 4);
    EXPECT_EQ(errorCode(), 0);
    EXPECT_EQ(errorText(), "");
    table.free();
    EXPECT_EQ(table.count(), 0);
}

TEST(MemoryTable, EntriesThatDoNotExistGiveError30AndChangeNothing) {
    MemoryTable<std::string> table;
    table.add("only");
    std::string entry = "untouched";
    // The failing call is evaluated as the argument, so its error is still set when the body
    // starts. The checks have to come before the get, which clears it.
    const auto expectNotFound = [&](bool ok) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(errorCode(), 30);
        EXPECT_EQ(errorText(), "ENTRY NOT FOUND");
        table.get(1, entry);  // a success clears the error again
        EXPECT_EQ(errorCode(), 0);
    };
    expectNotFound(table.get(0, entry));
    expectNotFound(table.get(2, entry));
    expectNotFound(table.rewrite(2, "x"));
    expectNotFound(table.remove(0));
    // With one entry, 2 is the highest place to insert at, so 3 is refused.
    expectNotFound(table.insertAt(3, "x"));
    expectNotFound(table.insertAt(0, "x"));
    EXPECT_EQ(contents(table), "only;");
    table.free();
    std::string kept = "kept";
    // After free() even entry 1 is gone, and a failed get leaves the caller's variable as it was.
    EXPECT_FALSE(table.get(1, kept));
    EXPECT_EQ(kept, "kept");
}

// Equal times keep the order in which they were added: d at 0, then b before e at 900, then a
// before c at 1800.
TEST(MemoryTable, SortKeepsTheOrderOfEqualEntries) {
    struct Item {
        int time;
        std::string name;
    };
    MemoryTable<Item> table;
    for (const Item& item : {Item{1800, "a"}, Item{900, "b"}, Item{1800, "c"}, Item{0, "d"}, Item{900, "e"}})
        table.add(item);
    table.sort([](const Item& x, const Item& y) { return x.time < y.time; });
    std::string order;
    Item item;
    for (int n = 1; n <= table.count(); ++n) {
        table.get(n, item);
        order += item.name;
    }
    EXPECT_EQ(order, "dbeac");
}

}  // namespace
}  // namespace vandara::rt
