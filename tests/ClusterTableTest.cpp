// Cluster keys, table files and lookups.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/ClusterTable.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using test::TempDir;

ClusterTable LoadFrom(const std::string& contents, bool* opened = nullptr)
{
    TempDir dir;
    ClusterTable table;
    const bool ok = LoadTable(dir.Write("Prefix.txt", contents), table);
    if (opened) *opened = ok;
    return table;
}

std::string Glyphs(const ClusterTable& table, std::string_view cluster)
{
    const std::string* found = FindGlyphs(cluster, table);
    return found ? *found : "<none>";
}

TEST(LoadTable, TokensSeparatedByAnyWhitespace)
{
    // Out of order, a pair over two lines, tabs and CR LF, a final line break.
    const ClusterTable table = LoadFrom("KY a\r\n\tK\n\nb  G-Y\t\vc\fKH\r d\n");
    EXPECT_EQ(table.Size(), 4u);
    EXPECT_EQ(Glyphs(table, "KY"), "a");
    EXPECT_EQ(Glyphs(table, "K"), "b");
    EXPECT_EQ(Glyphs(table, "G-Y"), "c");
    EXPECT_EQ(Glyphs(table, "KH"), "d");
}

TEST(LoadTable, LetterCaseAndHighBytesMatchExactly)
{
    const ClusterTable table = LoadFrom("K a\n\xb4\xe9 \x80\xff\n");
    EXPECT_EQ(Glyphs(table, "K"), "a");
    EXPECT_EQ(Glyphs(table, "k"), "<none>");
    EXPECT_EQ(Glyphs(table, "\xb4\xe9"), "\x80\xff");
    EXPECT_EQ(Glyphs(table, "\xb4"), "<none>");
}

TEST(LoadTable, FirstOfTwiceListedKeyWinsAndLoneLastKeyMakesNoEntry)
{
    const ClusterTable table = LoadFrom("K first\nKSHRKSHRKSHR one\nK second\nKSHRKSHRKSHR two\nG");
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_EQ(Glyphs(table, "K"), "first");
    EXPECT_EQ(Glyphs(table, "KSHRKSHRKSHR"), "one");
    EXPECT_EQ(Glyphs(table, "G"), "<none>");
}

TEST(LoadTable, LongTokensAreTakenWhole)
{
    const std::string key(40, 'K');
    const std::string glyphs = "abcdefghijklmnopqrstuvwxyz";
    const ClusterTable table = LoadFrom(key + " " + glyphs + "\n");
    EXPECT_EQ(Glyphs(table, key), glyphs);
    EXPECT_EQ(Glyphs(table, key.substr(0, 15)), "<none>");
}

// Keys that share their first eight bytes, as long generated stacks do: each must start its own
// probe, or a table of n such keys takes n * n probes to load.
TEST(ClusterTable, KeysSharingTheirFirstBytesAreSpreadAndFound)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        keys.push_back("KSHRKSHR" + n);                 // differ in the second word
        keys.push_back("KSHRKSHRKSHRKSHR" + n + "+Y");  // in the third
        keys.push_back("KSHRKSHRKSHRKSHRKSHRKSHR" + std::string(i % 7, 'A') + n);
    }
    std::set<std::size_t> starts;
    constexpr std::size_t kSlots = std::size_t{1} << 17;
    for (const std::string& key : keys)
        starts.insert(ClusterTable::Hash(ClusterTable::Tag(key)) & (kSlots - 1));
    // 60000 keys over 131072 slots: about 48000 distinct starts when spread at random.
    EXPECT_GT(starts.size(), keys.size() / 2);

    // Keys of up to eight bytes that differ only in their last two, as "+" stacks do
    // (K+S+Y+R, K+S+Y+V): 676 keys, about 674 distinct starts when spread at random.
    std::set<std::size_t> shortStarts;
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b)
            shortStarts.insert(
                ClusterTable::Hash(ClusterTable::Tag(std::string("K+S+Y+") + a + b)) &
                (kSlots - 1));
    EXPECT_GT(shortStarts.size(), 600u);

    std::string file;
    for (const std::string& key : keys) file += key + " g" + key.substr(8) + "\n";
    const ClusterTable table = LoadFrom(file);
    ASSERT_EQ(table.Size(), keys.size());
    for (const std::string& key : {keys[0], keys[29999], keys[59999]})
        EXPECT_EQ(Glyphs(table, key), "g" + key.substr(8)) << key;
    EXPECT_EQ(Glyphs(table, "KSHRKSHR"), "<none>");
    EXPECT_EQ(Glyphs(table, "KSHRKSHR20000"), "<none>");
}

TEST(LoadTable, MissingFileIsReportedAndEmptyFileIsNot)
{
    TempDir dir;
    ClusterTable table;
    EXPECT_FALSE(LoadTable(dir.File("none.txt"), table));
    EXPECT_EQ(table.Size(), 0u);
    bool opened = false;
    EXPECT_EQ(LoadFrom(" \n\n", &opened).Size(), 0u);
    EXPECT_TRUE(opened);
}

TEST(ClusterTables, LoadsTheFourFilesAndNamesTheMissingOnes)
{
    TempDir dir;
    dir.Write("Prefix.txt", "K p");
    dir.Write("Sanskrit.txt", "K s");
    dir.Write("Suffix.txt", "K x");
    std::vector<std::string> missing;
    const auto tables = ClusterTables::Load(dir.Path().string(), &missing);
    EXPECT_EQ(Glyphs(tables->prefix, "K"), "p");
    EXPECT_EQ(Glyphs(tables->sanskrit, "K"), "s");
    EXPECT_EQ(tables->xtras.Size(), 0u);
    EXPECT_EQ(Glyphs(tables->suffix, "K"), "x");
    EXPECT_EQ(missing, std::vector<std::string>{dir.File("Xtras.txt")});
}

}  // namespace
}  // namespace acip
