// Cluster keys, table files and lookups.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include <sys/stat.h>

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
    const auto found = FindGlyphs(cluster, table);
    return found ? std::string(*found) : "<none>";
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

// A table read in place from its image, as the shipped tables are compiled in, and a table
// moved, find what the table they were made from finds: short and long entries (lengths of a
// byte and of more), empty glyphs, and clusters that differ only past their eighth byte.
TEST(ClusterTable, ItsImageAndAMovedTableFindTheSame)
{
    const std::string longKey(300, 'K'), longGlyphs(70000, 'g');
    const std::pair<std::string, std::string> entries[] = {
        {"K", "a"},
        {"KSHRKSHRKSHR1", "one"},
        {"KSHRKSHRKSHR2", "two"},
        {"E", std::string("\0x", 2)},  // no glyphs: written up to the zero byte
        {longKey, "long"},
        {"G", longGlyphs},
    };
    ClusterTable table;
    for (const auto& [cluster, glyphs] : entries) table.Add(cluster, glyphs);
    std::string image = "12345678";  // after other bytes, as in the compiled image
    table.AppendImage(image);
    image += "after";
    ClusterTable viewed;
    const char* end = ClusterTable::View(image.data() + 8, viewed);
    EXPECT_EQ(std::string_view(end, 5), "after");
    const ClusterTable moved = std::move(table);
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_FALSE(FindGlyphs("K", table));
    for (const ClusterTable* t : {static_cast<const ClusterTable*>(&viewed), &moved}) {
        EXPECT_EQ(t->Size(), 6u);
        EXPECT_EQ(t->Longest(), 300u);
        EXPECT_TRUE(t->HasEmptyGlyphs());
        EXPECT_EQ(Glyphs(*t, "K"), "a");
        EXPECT_EQ(Glyphs(*t, "KSHRKSHRKSHR1"), "one");
        EXPECT_EQ(Glyphs(*t, "KSHRKSHRKSHR2"), "two");
        EXPECT_EQ(Glyphs(*t, "KSHRKSHRKSHR3"), "<none>");
        EXPECT_EQ(Glyphs(*t, "E"), "");
        EXPECT_EQ(Glyphs(*t, longKey), "long");
        EXPECT_EQ(Glyphs(*t, longKey.substr(1)), "<none>");
        EXPECT_EQ(Glyphs(*t, "G"), longGlyphs);
        EXPECT_EQ(Glyphs(*t, std::string("K\0", 2)), "<none>");  // the same tag as "K"
    }
    // An empty table's image reads back as an empty table.
    std::string empty;
    ClusterTable().AppendImage(empty);
    ClusterTable none;
    EXPECT_EQ(ClusterTable::View(empty.data(), none), empty.data() + empty.size());
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_FALSE(FindGlyphs("K", none));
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

// A table file that can't be used is refused with the reason, at once: a pipe without a writer
// is not waited for, a device not read without end. One that is read but looks like no table
// is loaded all the same, with a word about it.
TEST(LoadTable, FilesThatAreNoTablesAreNamedWithTheReason)
{
    namespace fs = std::filesystem;
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo.txt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.File("zero.txt"));
    fs::create_directory(dir.File("folder.txt"));
    dir.Write("big.txt", "");
    fs::resize_file(dir.File("big.txt"), kMaxTableBytes + 1);
    dir.Write("gzip.txt",
              std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xf3\x56\x48\xe4\x02\x00", 16));
    dir.Write("utf16.txt", std::string("\xff\xfeK\0 \0a\0\n\0K\0H\0 \0b\0\n\0", 20));
    dir.Write("prose.txt", "The tables map each cluster\nto the glyphs that draw it.\n");
    dir.Write("good.txt", "K a\nKH b");
    dir.Write("split.txt", "K a\nKH\nb\n");
    dir.Write("blank.txt", " \n\n");
    const struct {
        const char* name;
        bool loaded;
        std::string problem;
    } cases[] = {
        {"none.txt", false, "No such file or directory"},
        {"fifo.txt", false, "it is a pipe (FIFO), not a regular file"},
        {"zero.txt", false, "it is a character device, not a regular file"},
        {"folder.txt", false, "it is a folder, not a regular file"},
        {"big.txt", false, "it holds 67108865 bytes, more than the 67108864 allowed"},
        {"gzip.txt", true, "it looks like binary data, not a table"},
        {"utf16.txt", true, "it looks like binary data, not a table"},
        {"prose.txt", true, "it holds no line of a cluster and its glyphs"},
        {"good.txt", true, ""},
        {"split.txt", true, ""},  // a pair over two lines beside whole ones
        {"blank.txt", true, ""},  // an empty table is allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClusterTable table;
        std::string problem = "not set";
        EXPECT_EQ(LoadTable(dir.File(c.name), table, &problem), c.loaded);
        EXPECT_EQ(problem, c.problem);
        if (!c.loaded) {
            EXPECT_EQ(table.Size(), 0u);
        }
    }
    ClusterTable split;
    ASSERT_TRUE(LoadTable(dir.File("split.txt"), split));
    EXPECT_EQ(Glyphs(split, "KH"), "b");
}

TEST(ClusterTables, LoadsTheFourFilesAndNamesTheMissingOnes)
{
    TempDir dir;
    dir.Write("Prefix.txt", "K p");
    dir.Write("Sanskrit.txt", "K s");
    dir.Write("Suffix.txt", "\x01\x02 x\n");  // binary, but used
    std::vector<ClusterTables::Problem> problems;
    const auto tables = ClusterTables::Load(dir.Path().string(), &problems);
    EXPECT_EQ(Glyphs(tables->prefix, "K"), "p");
    EXPECT_EQ(Glyphs(tables->sanskrit, "K"), "s");
    EXPECT_EQ(tables->xtras.Size(), 0u);
    EXPECT_EQ(tables->suffix.Size(), 1u);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].path, dir.File("Xtras.txt"));
    EXPECT_EQ(problems[0].reason, "No such file or directory");
    EXPECT_FALSE(problems[0].loaded);
    EXPECT_EQ(problems[1].path, dir.File("Suffix.txt"));
    EXPECT_EQ(problems[1].reason, "it looks like binary data, not a table");
    EXPECT_TRUE(problems[1].loaded);
}

}  // namespace
}  // namespace acip
