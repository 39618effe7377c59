// Delimiters and bracketed text: syllable marks and spaces, line ends, punctuation glyphs,
// digits and page markers, size, bold and slash marks, and passages in brackets. Each case gives
// the input and the exact document body. Fixture glyphs: K -> a, KH -> B, D -> d, G -> c, and in
// the Suffix table G -> s, NG -> n.

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace acip {
namespace {

// The case tables keep one row a case.
// clang-format off

const test::TableFiles kTables = {
    {"Prefix.txt", "K a\nKH B\nD d\nG c\n"},
    {"Suffix.txt", "G s\nNG n\n"},
};

TEST(ConvertPunctuation, SpacesAndCommas)
{
    test::ExpectBodies(kTables, {
        {"syllable mark", "KA KHA", "a-B"},
        {"space after a comma", "KA, KHA", "a! B"},
        {"space after a hyphen", "KA- KA", "a-a"},
        {"final G before a comma", "DAG ,", "ds- !"},
        {"vowel after G before a comma", "GA ,", "c- !"},
        {"final G before a letter", "DAG KA", "ds-a"},
        {"final G before a bracket", "DAG [a]", R"(ds-}{\f3\fs24 [a]}{\f42\fs48 )"},
        {"NG before a spaced comma", "NG ,", R"(}{\f44\fs48 n}{\f42\fs48 -!)"},
        {"NG before a comma", "NG,", R"(}{\f44\fs48 n}{\f42\fs48 -!)"},
        {"comma at the start", ",KA", "!a"},
        {"space as the first byte", " KA", R"(}{\f3\fs24  }{\f42\fs48 a)"},
        {"G at the start before a space", "G ,", "c- !"},
        {"space in Latin context", "KAQ KA", R"(a}{\f3\fs24 (Q)}{\f42\fs48  }{\f42\fs48 a)"},
    });
}

TEST(ConvertPunctuation, LineEnds)
{
    test::ExpectBodies(kTables, {
        {"after a syllable", "KA\r\nKA", R"(a-\par a)"},
        {"after a comma", "KA,\r\nKA", R"(a!\par a)"},
        {"after a space", "KA \r\nKA", R"(a-\par a)"},
        {"after NG", "NG\r\nKA", R"(}{\f44\fs48 n}{\f42\fs48 -\par a)"},
        {"after DAG, next line a comma", "DAG\r\n,", R"(ds\par !)"},
        {"after DAG, next line a letter", "DAG\r\nKA", R"(ds-\par a)"},
        {"after DAG, CR alone", "DAG\rKA", R"(ds-\par a)"},
        {"after DAG at the end", "DAG\r\n", R"(ds\par )"},
        {"CR as the first byte", "\r\nKA", R"(}{\f3\fs24 \par }{\f42\fs48 a)"},
        {"G at the start", "G\r\nKA", R"(c-\par a)"},
        {"in Latin context", "KAQ\r\nKA", R"(a}{\f3\fs24 (Q)}{\f42\fs48 \par }{\f42\fs48 a)"},
        {"26 writes nothing", "KA\x1a" "KA", "aa"},
        {"LF alone", "KA\nKA", R"(a-\par a)"},
        {"LF alone after DAG, next line a letter", "DAG\nKA", R"(ds-\par a)"},
        {"LF alone after DAG, next line an LF", "DAG\n\nKA", R"(ds\par \par a)"},
        {"LF as the first byte", "\nKA", R"(}{\f3\fs24 \par }{\f42\fs48 a)"},
        {"LF alone ends a page marker", "@1\nKA", R"(}{\f3\fs24 @1}{\f42\fs48 \par a)"},
        {"LF alone in brackets", "[a\nb]", R"(}{\f3\fs24 [a\par }{\f42\fs48 }{\f3\fs24 b]}{\f42\fs48 )"},
    });
}

// A line end is a CR, a CR LF pair or an LF alone (Unix files): each spelling gives the same
// document, whatever the rule that meets it. (Inside brackets the LF of a pair adds an empty
// pair of font groups, as it always has.)
TEST(ConvertPunctuation, EverySpellingOfALineEndIsOne)
{
    const char* const texts[] = {
        "KA|KA", "KA,|KA", "KA |KA", "NG|KA", "DAG|,", "DAG|KA", "DAG|", "DAG||KA", "|KA", "||",
        "G|KA", "KAQ|KA", "@1|b KA", "@1|", "[a|b]", "[a|", "KA| |,|",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string cr, lf, crlf;
        for (const char* c = text; *c != '\0'; ++c) {
            cr += *c == '|' ? "\r" : std::string(1, *c);
            lf += *c == '|' ? "\n" : std::string(1, *c);
            crlf += *c == '|' ? "\r\n" : std::string(1, *c);
        }
        const std::string document = test::Convert(cr, kTables);
        EXPECT_EQ(test::Show(test::Convert(lf, kTables)), test::Show(document));
        if (std::string_view(text).find('[') == std::string_view::npos) {
            EXPECT_EQ(test::Show(test::Convert(crlf, kTables)), test::Show(document));
        }
    }
}

TEST(ConvertPunctuation, LatinTextAndMarks)
{
    test::ExpectBodies(kTables, {
        {"digit before a comma", "1,", R"(}{\f3\fs24 1)}{\f42\fs48 )"},
        {"each digit in its own group", "12", R"(}{\f3\fs24 1}{\f42\fs48 }{\f3\fs24 2}{\f42\fs48 )"},
        {"two hyphens", "--", R"(}{\f3\fs24 --}{\f42\fs48 )"},
        {"hyphen in Latin context", "KAQ-KA", R"(a}{\f3\fs24 (Q)}{\f42\fs48 -}{\f42\fs48 a)"},
        {"page marker", "@12a KA", R"(}{\f3\fs24 @12a}{\f42\fs48 -a)"},
        {"page marker runs to a space", "@5,KA KA", R"(}{\f3\fs24 @5,KA}{\f42\fs48 -a)"},
        {"closing bracket before a letter", "] KA", R"(}{\f3\fs24 ]}{\f42\fs48 -a)"},
        {"closing bracket before a comma", "] ,", R"(}{\f3\fs24 ] }{\f42\fs48 !)"},
        {"question mark and bracket", "?]", R"(}{\f3\fs24 ?]}{\f42\fs48 )"},
        {"question mark", "KA?KA", R"(a}{\f3\fs24 ?}{\f42\fs48 a)"},
        {"fixed glyphs", "*#:^`\xb4;\\.",
         ")"
         ")\xe2"
         "\xad"
         "7"
         "_"
         "_"
         R"(}{\f46\fs48 !}{\f42\fs48 )"
         "}{\\f46\\fs48 \x9e}{\\f42\\fs48 "
         R"(}{\f3\fs24 .}{\f42\fs48 )"},
        {"closing brace writes nothing", "KA}KA", "aa"},
        {"digit as the last byte", "1", R"(}{\f3\fs24 1}{\f42\fs48 )"},
    });
}

TEST(ConvertPunctuation, SizeBoldAndSlash)
{
    test::ExpectBodies(kTables, {
        {"slashes alternate", "///",
         R"(}{\f46\fs48 [}{\f42\fs48 }{\f46\fs48 ]}{\f42\fs48 }{\f46\fs48 [}{\f42\fs48 )"},
        {"bold on and off", "__", R"(\b \b0 )"},
        {"bold stays on across font switches", "_KA QO_",
         R"(\b a-}{\f3\fs24 \b (QO)}{\f42\fs48 \b }{\f42\fs48 \b \b0 )"},
        {"small and normal", "(KA)KA", R"(}{\f42\fs36 a}{\f42\fs48 a)"},
        {"small Latin text", "(QO)",
         R"(}{\f42\fs36 }{\f3\fs20 (QO)}{\f42\fs36 }{\f42\fs36 }{\f42\fs48 )"},
        {"size mark in Latin context", "KAQ(KA",
         R"(a}{\f3\fs24 (Q)}{\f42\fs48 }{\f3\fs20 }{\f42\fs48 a)"},
    });
}

TEST(ConvertComment, Passages)
{
    test::ExpectBodies(kTables, {
        {"square brackets", "[abc]", R"(}{\f3\fs24 [abc]}{\f42\fs48 )"},
        {"braces", "{abc}", R"(}{\f3\fs24 abc}{\f42\fs48 )"},
        {"empty", "[]", R"(}{\f3\fs24 []}{\f42\fs48 )"},
        {"starred bracket", "[*KA]", R"(}{\f3\fs24 [}{\f42\fs48 a}{\f3\fs24 ]}{\f42\fs48 )"},
        {"starred brace", "{*", R"(}{\f3\fs24 }{\f42\fs48 )"},
        {"no nesting", "[a[b}", R"(}{\f3\fs24 [a[b}{\f42\fs48 )"},
        {"copied unchanged", "[1, 2 @3]", R"(}{\f3\fs24 [1, 2 @3]}{\f42\fs48 )"},
        {"opened small", "([x]", R"(}{\f42\fs36 }{\f3\fs20 [x]}{\f42\fs36 )"},
        {"opened in font 3", "KAQ[x]", R"(a}{\f3\fs24 (Q)}{\f42\fs48 [x]}{\f42\fs48 )"},
        {"unclosed at the end", "[abc",
         R"(}{\f3\fs24 [abc}{\f42\fs48 }{\f3\fs24 }{\f42\fs48 }{\f3\fs24 )"},
        {"line end and sizes stay Latin", "[a\r\nb(c)d]",
         R"(}{\f3\fs24 [a\par }{\f42\fs48 }{\f3\fs24 }{\f42\fs48 }{\f3\fs24 b}{\f3\fs20 }{\f42\fs48 )"
         R"(}{\f3\fs20 c}{\f3\fs24 }{\f42\fs48 }{\f3\fs24 d]}{\f42\fs48 )"},
        {"bold inside", "[_a_]",
         R"(}{\f3\fs24 [\b }{\f42\fs48 \b }{\f3\fs24 \b a\b0 }{\f42\fs48 }{\f3\fs24 ]}{\f42\fs48 )"},
        {"RTF bytes escaped", "[a\\b{c}", R"(}{\f3\fs24 [a\\b\{c}{\f42\fs48 )"},
    });
}

// A passage written right after a syllable stands between the syllable and its space, which
// keeps its syllable mark before a delimiter; a passage after a space is followed by a plain
// space there.
TEST(ConvertComment, SpaceAfterAPassage)
{
    test::ExpectBodies(kTables, {
        {"after a syllable, before a line end", "KA[*KHA] \r\nKA",
         R"(a}{\f3\fs24 [}{\f42\fs48 B}{\f3\fs24 ]}{\f42\fs48 -\par a)"},
        {"after a syllable, before a comma", "KA[x] ,", R"(a}{\f3\fs24 [x]}{\f42\fs48 -!)"},
        {"after a syllable, before a letter", "KA[x] KA", R"(a}{\f3\fs24 [x]}{\f42\fs48 -a)"},
        {"after a space, before a comma", "KA [x] ,", R"(a-}{\f3\fs24 [x] }{\f42\fs48 !)"},
        {"after a comma, before a line end", "KA,[x] \r\n", R"(a!}{\f3\fs24 [x] }{\f42\fs48 \par )"},
        {"a second closing bracket", "KA[x]] ,", R"(a}{\f3\fs24 [x]}{\f42\fs48 }{\f3\fs24 ] }{\f42\fs48 !)"},
    });
}

// clang-format on

}  // namespace
}  // namespace acip
