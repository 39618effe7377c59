// The RTF tokenizer: snippets with the tokens they give, broken ones included, each read whole
// and in pieces of one and three bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtf/RtfTokenizer.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using Kind = RtfToken::Kind;

// The tokens of rtf, read in pieces of the given size, one line each: "{", "}", "\word",
// "\word42", "sym:~", "hex:80", "u:3840", "text:..." and "bin:..." (the runs of text and data
// that the pieces cut are joined again). With skipping, \* and destinations without text are
// dropped, as the readers do.
std::vector<std::string> Tokens(const std::string& rtf, std::size_t piece, bool skipping)
{
    std::vector<std::string> tokens;
    RtfTokenizer tokenizer;
    RtfToken token;
    const auto add = [&](const std::string& prefix, std::string_view text) {
        if (!tokens.empty() && tokens.back().starts_with(prefix))
            tokens.back() += test::Show(text);
        else
            tokens.push_back(prefix + test::Show(text));
    };
    const auto drain = [&] {
        while (tokenizer.Next(token)) {
            switch (token.kind) {
            case Kind::GroupOpen: tokens.push_back("{"); break;
            case Kind::GroupClose: tokens.push_back("}"); break;
            case Kind::Word:
                tokens.push_back("\\" + std::string(token.text) +
                                 (token.hasParameter ? std::to_string(token.parameter) : ""));
                if (skipping && IsDestinationWithoutText(token.text)) tokenizer.SkipGroup();
                break;
            case Kind::Symbol:
                tokens.push_back("sym:" + test::Show(std::string(1, char(token.byte))));
                if (skipping && token.byte == '*') tokenizer.SkipGroup();
                break;
            case Kind::Text: add("text:", token.text); break;
            case Kind::Hex: tokens.push_back("hex:" + std::to_string(token.byte)); break;
            case Kind::Unicode: tokens.push_back("u:" + std::to_string(token.unit)); break;
            case Kind::Binary: add("bin:", token.text); break;
            }
        }
    };
    for (std::size_t at = 0; at < rtf.size(); at += piece) {
        tokenizer.Feed(std::string_view(rtf).substr(at, piece));
        drain();
    }
    tokenizer.Finish();
    drain();
    return tokens;
}

struct Case {
    const char* name;
    std::string rtf;
    std::vector<std::string> tokens;
    bool skipping = false;
};

TEST(RtfTokenizer, SnippetsGiveTheirTokens)
{
    const Case cases[] = {
        {"document frame",
         "{\\rtf1\\mac {\\fonttbl {\\f3\\fnil Geneva;}}{\\f42\\fs48 ab}\\par }",
         {"{", "\\rtf1", "\\mac", "{", "\\fonttbl", "{", "\\f3", "\\fnil", "text:Geneva;", "}", "}",
          "{", "\\f42", "\\fs48", "text:ab", "}", "\\par", "}"}},
        {"one space ends a word", "\\b  two\\b0x", {"\\b", "text: two", "\\b0", "text:x"}},
        {"negative number", "\\fs-10 x", {"\\fs-10", "text:x"}},
        {"a minus without a digit is text", "\\f-x", {"\\f", "text:-x"}},
        {"symbols", "\\~\\*\\-\\_\\|\\5", {"sym:~", "sym:*", "sym:-", "sym:_", "sym:|", "sym:5"}},
        {"escapes are text", "a\\\\b\\{c\\}", {"text:a\\b{c}"}},
        {"line ends carry nothing", "a\r\nb\nc\r", {"text:abc"}},
        {"an escaped line end is a symbol", "a\\\r\nb", {"text:a", "sym:<13>", "text:b"}},
        {"raw bytes", "\x80\xff\t", {"text:<128><255><9>"}},
        {"hex bytes", "\\'80\\'A5\\'0f", {"hex:128", "hex:165", "hex:15"}},
        {"hex that isn't", "a\\'zzb", {"text:azzb"}},
        {"half a hex byte", "a\\'4zb", {"text:azb"}},
        {"unicode, one fallback", "caf\\u233\\'e9!", {"text:caf", "u:233", "text:!"}},
        {"unicode, fallback letter", "caf\\u233 e!", {"text:caf", "u:233", "text:!"}},
        {"unicode, no fallback", "\\uc0 \\u3840 x", {"\\uc0", "u:3840", "text:x"}},
        {"unicode, two fallbacks", "\\uc2\\u233??x", {"\\uc2", "u:233", "text:x"}},
        {"unicode, fallback control word", "\\u233\\emdash x", {"u:233", "text:x"}},
        {"unicode, fallback ends with the group",
         "{\\uc3\\u233}xy",
         {"{", "\\uc3", "u:233", "}", "text:xy"}},
        {"\\uc ends with its group", "{\\uc0}\\u233?x", {"{", "\\uc0", "}", "u:233", "text:x"}},
        {"huge \\uc",
         "\\uc99999999999 \\u233abcdefghijklmnopqrstuvwxyz",
         {"\\uc999999999", "u:233", "text:qrstuvwxyz"}},
        {"unicode, negative", "\\u-4064?", {"u:61472"}},
        {"unicode without number", "a\\u b", {"text:a", "\\u", "text:b"}},
        {"binary data",
         "a{\\pict\\bin3 {}\\}b",
         {"text:a", "{", "\\pict", "bin:{}\\", "}", "text:b"}},
        {"binary longer than the document", "a\\bin99999 xyz", {"text:a", "bin:xyz"}},
        {"binary of no length", "\\bin0 {x}\\bin-2 y", {"{", "text:x", "}", "text:y"}},
        {"binary is no fallback", "\\u233\\bin1 xyz", {"u:233", "bin:x", "text:z"}},
        {"huge numbers", "\\fs99999999999999 a", {"\\fs999999999", "text:a"}},
        {"long names are cut",
         "\\" + std::string(40, 'a') + "7 x",
         {"\\" + std::string(32, 'a') + "7", "text:x"}},
        {"braces that close nothing", "a}}{b}}c", {"text:a", "{", "text:b", "}", "text:c"}},
        {"cut after a backslash", "a\\", {"text:a"}},
        {"cut inside a word", "a\\par", {"text:a", "\\par"}},
        {"cut inside a number", "\\fs4", {"\\fs4"}},
        {"cut after a word's minus", "\\f-", {"\\f", "text:-"}},
        {"cut inside hex", "a\\'4", {"text:a"}},
        {"not RTF at all", "hello {world}", {"text:hello ", "{", "text:world", "}"}},
        {"empty", "", {}},
        {"ignorable destination",
         "{\\rtf1 a{\\*\\foo hidden{x}}b}",
         {"{", "\\rtf1", "text:a", "{", "sym:*", "}", "text:b", "}"},
         true},
        {"destinations without text",
         "{\\info{\\title T}}{\\colortbl;\\red0;}{\\fonttbl{\\f0 A;}}{\\header H}a",
         {"{", "\\info", "}", "{", "\\colortbl", "}", "{", "\\fonttbl", "}", "{", "\\header", "}",
          "text:a"},
         true},
        {"a dropped group's braces and data",
         "{\\*\\x \\{ {\\bin2 }}} }b",
         {"{", "sym:*", "}", "text:b"},
         true},
        {"dropped at the top level", "a\\*b{c}}d", {"text:a", "sym:*"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + test::Show(c.rtf));
        EXPECT_EQ(Tokens(c.rtf, c.rtf.size() + 1, c.skipping), c.tokens);
        EXPECT_EQ(Tokens(c.rtf, 1, c.skipping), c.tokens) << "in pieces of one byte";
        EXPECT_EQ(Tokens(c.rtf, 3, c.skipping), c.tokens) << "in pieces of three bytes";
    }
}

TEST(RtfTokenizer, GroupsNestedTooDeeplyAreDroppedWhole)
{
    const int depth = RtfTokenizer::kMaxDepth + 5;
    const std::string rtf =
        std::string(depth, '{') + "lost\\u233 " + std::string(depth, '}') + "kept";
    std::vector<std::string> expected(RtfTokenizer::kMaxDepth, "{");
    expected.insert(expected.end(), RtfTokenizer::kMaxDepth, "}");
    expected.push_back("text:kept");
    EXPECT_EQ(Tokens(rtf, rtf.size(), false), expected);
    EXPECT_EQ(Tokens(rtf, 7, false), expected);
}

TEST(RtfTokenizer, AnyBytesAreSafeAndPiecesGiveTheSameTokens)
{
    // Documents made of the bytes that steer the tokenizer, read whole and in pieces.
    std::uint32_t seed = 2024;
    const std::string alphabet = "{}\\'*;0123456789-abfuscparbin \r\n\x80\xff";
    for (int round = 0; round < 300; ++round) {
        std::string rtf;
        seed = seed * 1103515245u + 12345u;
        const std::size_t length = seed % 300;
        for (std::size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            rtf += round % 2 ? static_cast<char>(seed >> 24)
                             : alphabet[(seed >> 16) % alphabet.size()];
        }
        SCOPED_TRACE(test::Show(rtf));
        const auto whole = Tokens(rtf, rtf.size() + 1, true);
        EXPECT_EQ(Tokens(rtf, 1, true), whole);
        EXPECT_EQ(Tokens(rtf, 5, true), whole);
    }
}

}  // namespace
}  // namespace acip
