// Syllables and vowel signs: how clusters are cut, which table writes them, unknown clusters,
// and the vowel-sign forms chosen by the cluster's last glyph. Each case gives the input and the
// exact document body; the fixture tables give each cluster a glyph that shows where it came
// from, and glyphs whose codes choose the sign forms (p, 130, g, h, =).

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace acip {
namespace {

// The case tables keep one row a case.
// clang-format off

using test::Convert;

const test::TableFiles kTables = {
    {"Prefix.txt",
     "K a\nKH B\nKY b\nD d\nG c\nY i\nS T\nBA+T f\nBA+TA+K F\nK+SH k\nGA-Y y\nOM w\n"
     "P p\nC \x82\nJ g\nH h\nM =\nH' q\nBA+A v\n"},
    {"Sanskrit.txt", "K Z\nDH D\n"},
    {"Xtras.txt", "TS x\nKKKKKKKKKKKK X\n"},
    {"Suffix.txt", "G s\nNG n\nS t\n"},
};

TEST(ConvertSyllable, ClustersAndCascades)
{
    test::ExpectBodies(kTables, {
        {"cluster of two letters, vowel I", "KYI ", "b#-"},
        {"following cluster from the Suffix table", "DAG ", "ds- "},
        {"Prefix wins for a first, Suffix for a following cluster", "SAS ", "Tt-"},
        {"Sanskrit table before Xtras", "DHA TSA ", "D-x-"},
        {"first cluster only in Suffix: font 44", "NGA KA", R"(}{\f44\fs48 n}{\f42\fs48 -a)"},
        {"first cluster only in Suffix, small", "(NGA KA",
         R"(}{\f42\fs36 }{\f44\fs36 n}{\f42\fs36 -a)"},
        {"GA-Y joined by the G look-ahead", "GA-YA ", "y-"},
        {"G-Y: the hyphen ends the cluster", "G-YA ", "ci-"},
        {"A+ joins", "BA+TA ", "f-"},
        {"A+ joins twice", "BA+TA+KA ", "F-"},
        {"A+ before an a-chen: its vowel letters are its own", "BA+AE ", "v*-"},
        {"a third A+ is not joined", "BA+TA+KA+SA ", R"(F}{\f3\fs24 (+SA)}{\f42\fs48  }{\f42\fs48 )"},
        {"plus between consonants", "K+SHA ", "k-"},
        {"first byte a vowel letter: OM", "OM ", "w-"},
        {"cluster longer than nine letters", "KKKKKKKKKKKKA ", "X-"},
    });
}

// A final N, R or L and D after a vowel: the suffix and the da drag, each written as the Suffix
// table writes it alone; before a vowel, or with a "+", the same letters are a stack.
TEST(ConvertSyllable, DaDrag)
{
    const test::TableFiles tables = {
        {"Prefix.txt", "P p\nN n\nR r\nS s\nSD S\n"},
        {"Sanskrit.txt", "ND 1\nRD 2\nLD 3\nN+D 4\nSD 5\n"},
        {"Xtras.txt", ""},
        {"Suffix.txt", "N N\nR R\nL L\nD D\nS X\n"},
    };
    test::ExpectBodies(tables, {
        {"ND, RD, LD at the syllable's end, each again from the cache", "PAND PARD PALD PAND PARD ",
         "pND-pRD-pLD-pND-pRD-"},
        {"before a delimiter that is no space", "PARD,PARD,", "pRD!pRD!"},
        {"before a vowel: the stack", "PANDI PANDI ", "p1#-p1#-"},
        {"with a plus: the stack", "PAN+DA ", "p4-"},
        {"first cluster: no vowel before it", "ND ", "1-"},
        {"after a letter that takes no da drag", "PASD ", "p5-"},
    });
    // A Suffix table that knows the pair keeps it; one that lacks D leaves the stack.
    test::TableFiles own = tables;
    own["Suffix.txt"] += "ND 9\n";
    test::ExpectBodies(own, {{"the Suffix table's own pair", "PAND ", "p9-"}});
    test::TableFiles noDa = tables;
    noDa["Suffix.txt"] = "N N\n";
    test::ExpectBodies(noDa, {{"no D in the Suffix table", "PAND ", "p1-"}});
}

// A run of letters that no table knows is looked up once more with "+" between its letters,
// the aspirates and the lower-case retroflexes each one letter; every table's reading comes
// first.
TEST(ConvertSyllable, RunTogetherStacks)
{
    const test::TableFiles tables = {
        {"Prefix.txt", "P p\nK a\nKY b\nA e\n"},
        {"Sanskrit.txt", "K+S+M 1\nK+S+M' 2\nTS+H 3\nK+Y 4\nDH+sh 5\nA+K+S 6\n"},
        {"Xtras.txt", ""},
        {"Suffix.txt", "S s\n"},
    };
    const std::string unknown = R"(}{\f3\fs24 ()";
    const std::string back = R"()}{\f42\fs48 )";
    test::ExpectBodies(tables, {
        {"first cluster, again from the cache", "KSMA KSMA ", "1-1-"},
        {"after a vowel", "PAKSMA ", "p1-"},
        {"a plus already in it", "KS+MA ", "1-"},
        {"with the long vowel sign", "KSM'A ", "2-"},
        {"an aspirate and a retroflex each one letter", "TSHA DHshA ", "3-5-"},
        {"a table's reading first", "KYA ", "b-"},
        {"no stack of those letters", "KSNA ", unknown + "KSNA" + back + R"(}{\f42\fs48 -)"},
        {"a-chen first: not respelled", "AKSA ", unknown + "AKSA" + back + R"(}{\f42\fs48 -)"},
        {"a byte of no letter", "KSQA ", unknown + "KSQA" + back + R"(}{\f42\fs48 -)"},
    });
}

TEST(ConvertSyllable, UnknownClusters)
{
    test::ExpectBodies(kTables, {
        {"unknown first cluster", "QO ", R"(}{\f3\fs24 (QO)}{\f42\fs48 }{\f42\fs48 -)"},
        {"unknown first cluster, small", "(QO ",
         R"(}{\f42\fs36 }{\f3\fs20 (QO)}{\f42\fs36 }{\f42\fs36 -)"},
        {"unknown following cluster leaves font state 3", "KAQO ",
         R"(a}{\f3\fs24 (QO)}{\f42\fs48  }{\f42\fs48 )"},
        {"an unknown cluster takes every vowel letter after it", "QAU ",
         R"(}{\f3\fs24 (QAU)}{\f42\fs48 }{\f42\fs48 -)"},
        {"long unknown cluster keeps every byte", "QQQQQQQQQQQQE ",
         R"(}{\f3\fs24 (QQQQQQQQQQQQE)}{\f42\fs48 }{\f42\fs48 -)"},
        {"A A: the second A starts a new syllable", "KAA ",
         R"(a}{\f3\fs24 (A)}{\f42\fs48 }{\f42\fs48 -)"},
        {"pair, then m as a cluster", "KEEm ", "a\xcc}{\\f3\\fs24 (m)}{\\f42\\fs48  }{\\f42\\fs48 "},
    });
}

struct Reported {
    std::int64_t offset;
    std::string cluster;
    std::int64_t length;
    bool operator==(const Reported&) const = default;
};

std::vector<Reported> ReportedClusters(const std::string& input, const test::TableFiles& tables,
                                       std::string* body = nullptr)
{
    std::vector<Reported> seen;
    ConvertHooks hooks;
    hooks.unknownCluster = [&](std::int64_t offset, std::string_view cluster, std::int64_t length) {
        seen.push_back({offset, std::string(cluster), length});
    };
    const std::string document = Convert(input, tables, hooks);
    if (body) *body = test::Body(document);
    return seen;
}

TEST(ConvertSyllable, UnknownClustersAreReportedWithTheirOffset)
{
    const std::vector<Reported> expected = {{3, "Q", 1}, {9, "ZZ", 2}};
    EXPECT_EQ(ReportedClusters("KA QO\r\nKAZZI", kTables), expected);
}

// A typographic apostrophe, as word processors put it for the ACIP "'" (U+2019 in UTF-8, byte
// 0x92 of Windows-1252), is read as that "'", and told of at its place, with its length; the
// syllable it is in is not filed, so that the same syllable again tells it again.
TEST(ConvertSyllable, TypographicApostrophesAreReadAsTheAcipOne)
{
    const test::TableFiles tables = {
        {"Prefix.txt", "' c\nK a\nD d\n"},
        {"Sanskrit.txt", ""},
        {"Xtras.txt", ""},
        {"Suffix.txt", "D D\n"},
    };
    const struct {
        const char* name;
        std::string input;
        std::vector<std::int64_t> told;  // offsets
    } cases[] = {
        {"the ACIP apostrophe", "'OD 'OD ", {}},
        {"U+2019 in UTF-8, twice", "\xE2\x80\x99OD \xE2\x80\x99OD ", {0, 6}},
        {"Windows-1252 0x92", "\x92OD ", {0}},
        {"after a letter", "KA\xE2\x80\x99I ", {2}},
        {"its bytes parted by a zero byte: none", std::string("\xE2\x80\0\x99OD ", 7), {}},
    };
    std::string reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> told;
        ConvertHooks hooks;
        hooks.readAs = [&](std::int64_t offset, std::int64_t length, std::string_view what) {
            told.push_back(offset);
            EXPECT_EQ(length, c.input[static_cast<std::size_t>(offset)] == '\x92' ? 1 : 3);
            EXPECT_NE(what.find("apostrophe"), std::string_view::npos);
        };
        std::string spelled = c.input;
        for (const std::string_view typed : {"\xE2\x80\x99", "\x92"})
            for (std::size_t at; (at = spelled.find(typed)) != std::string::npos;)
                spelled.replace(at, typed.size(), "'");
        EXPECT_EQ(test::Body(Convert(c.input, tables, hooks)), test::Body(Convert(spelled, tables)));
        EXPECT_EQ(told, c.told);
    }
}

// A cluster longer than any of the tables can be in none of them: it is written out as it is
// read, the same bytes as when it was kept whole, and its report keeps its first bytes (one
// more than the longest cluster of the tables, at least 64) and its length.
TEST(ConvertSyllable, ClustersLongerThanAnyInTheTablesAreWrittenAsTheyAreRead)
{
    test::TableFiles tables = kTables;
    const std::string longest(100, 'K');
    tables["Xtras.txt"] += longest + " L\n";
    const std::string open = R"(}{\f3\fs24 ()";
    const std::string close = R"()}{\f42\fs48 )";
    const std::string Q(500, 'Q'), K(300, 'K');
    const test::BodyCase cases[] = {
        {"as long as the longest: found", longest + "A ", "L-"},
        {"one longer: unknown", longest + "KA ", open + longest + "KA" + close + R"(}{\f42\fs48 -)"},
        {"first cluster", Q + "E ", open + Q + "E" + close + R"(}{\f42\fs48 -)"},
        {"following cluster", "KA" + Q + "O ", "a" + open + Q + "O" + close + R"( }{\f42\fs48 )"},
        {"G look-ahead joins after the cut", "G" + K + "A-YA ",
         open + "G" + K + "A-YA" + close + R"(}{\f42\fs48 -)"},
        {"A+ rule joins after the cut", K + "A+" + Q + "U ",
         open + K + "A+" + Q + "U" + close + R"(}{\f42\fs48 -)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        const std::vector<Reported> seen = ReportedClusters(c.input, tables, &body);
        EXPECT_EQ(test::Show(body), test::Show(c.body));
        if (c.body == "L-") continue;
        ASSERT_EQ(seen.size(), 1u);
        const std::string cluster = c.input.substr(seen[0].offset, seen[0].length);
        EXPECT_LE(seen[0].cluster.size(), longest.size() + 1);
        EXPECT_EQ(seen[0].cluster, cluster.substr(0, seen[0].cluster.size()));
        EXPECT_GT(seen[0].length, 100);
    }

    // With the tables' clusters all shorter, the first 64 bytes are kept, whatever the length.
    std::string body;
    const std::string huge(1 << 20, 'Q');
    const std::vector<Reported> seen = ReportedClusters("KA " + huge + "E ", kTables, &body);
    EXPECT_EQ(seen, (std::vector<Reported>{{3, huge.substr(0, 64), 1 << 20}}));
    EXPECT_EQ(body, "a-" + open + huge + "E" + close + R"(}{\f42\fs48 -)");
}

TEST(ConvertVowel, SignForms)
{
    test::ExpectBodies(kTables, {
        {"E", "KE ", "a*-"},
        {"E after h", "HE ", "h\xa1-"},
        {"I after a", "KI ", "a#-"},
        {"I after g", "JI ", "g\xdc-"},
        {"O", "KO ", "a(-"},
        {"O after g", "JO ", "g\xe1-"},
        {"reversed i", "Ki ", "a\xcb-"},
        {"U after p (set 2)", "PU ", "p%-"},
        {"U after 130 (set 4)", "CU ", "\x82&-"},
        {"U after g (set 1)", "JU ", "g$-"},
        {"U after = (no set)", "MU ", "=^-"},
    });
}

TEST(ConvertVowel, Pairs)
{
    test::ExpectBodies(kTables, {
        {"E E", "KEE ", "a\xcc-"},
        {"A E", "KAE ", "a\xcc-"},
        {"O O", "KOO ", "a\xcd-"},
        {"A i", "KAi ", "aL-"},
        {"A m", "KAm ", "a=-"},
        {"E m", "KEm ", "a\x87-"},
        {"I m", "KIm ", "a\x86-"},
        {"O m after g: no g/h/j form", "JOm ", "g(\xb1-"},
        {"i m: the reversed i, the anusvara over it", "Kim ", "a\xcb\xb1-"},
        {"m m ends the syllable; the driver reads the second m", "Kmm", R"(a}{\f3\fs24 (m)}{\f42\fs48 }{\f42\fs48 )"},
        {"m alone ends the syllable", "KmA ", R"(a}{\f3\fs24 (A)}{\f42\fs48 }{\f42\fs48 -)"},
        {"H ' U m", "H'Um ", "qP-"},
        {"U m after a set-1 glyph, at the start of the input", "KUm ", "a=$-"},
        {"U m after a glyph in no set: the default U", "MUm ", "==^-"},
        {"U m after a set-4 glyph", "CUm ", "\x82=&-"},
        {"U m further in", "KA PUm ", "a-p=%-"},
        {"vowel letter as the last byte", "KI", "a#"},
    });
}

// clang-format on

}  // namespace
}  // namespace acip
