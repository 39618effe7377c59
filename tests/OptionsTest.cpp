// The command line as getopt_long reads it, and where each output of an input goes.

#include <gtest/gtest.h>

#include <sstream>

#include "app/acip2rtf/Options.h"
#include "app/acip2rtf/Targets.h"
#include "outputs/Registry.h"

namespace acip::cli {
namespace {

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word == "''" ? "" : word);
    return words;
}

// What the tests look at in the options, as one line: inputs, then each option that is set.
std::string Summary(const Options& o)
{
    std::string s;
    for (const std::string& input : o.inputs) s += "[" + input + "]";
    if (o.to != kDocumentFormat) s += " to=" + o.to;
    if (!o.output.empty()) s += " o=" + o.output;
    if (!o.tableDir.empty()) s += " tables=" + o.tableDir;
    if (o.jobs != 1) s += " j=" + std::to_string(o.jobs);
    for (const std::string& format : o.formats) s += " +" + format;
    if (o.warnings) s += " warnings";
    if (o.strict) s += " strict";
    if (o.quiet) s += " quiet";
    if (o.help) s += " help";
    if (o.version) s += " version";
    if (o.listFormats) s += " list";
    return s;
}

TEST(ParseOptions, ReadsTheFormsOfGetoptLong)
{
    const struct {
        const char* args;
        const char* options;
    } cases[] = {
        {"-j4 a.acp", "[a.acp] j=4"},
        {"-j 4 a.acp", "[a.acp] j=4"},
        {"--jobs=4 a.acp", "[a.acp] j=4"},
        {"--jobs 4 a.acp", "[a.acp] j=4"},
        {"-j0 a.acp b.acp", "[a.acp][b.acp] j=0"},
        {"-oout.rtf a.acp", "[a.acp] o=out.rtf"},
        {"--output=out.rtf a.acp", "[a.acp] o=out.rtf"},
        {"--tables=DIR a.acp", "[a.acp] tables=DIR"},
        {"--tables DIR a.acp", "[a.acp] tables=DIR"},
        {"--tab=DIR a.acp", "[a.acp] tables=DIR"},  // an abbreviation of one option
        {"-qj4 a.acp", "[a.acp] j=4 quiet"},        // short flags bundled, the last with a value
        {"-qoout.rtf a.acp", "[a.acp] o=out.rtf quiet"},
        {"a.acp --strict b.acp -q", "[a.acp][b.acp] strict quiet"},  // inputs among options
        {"--strict -- -a.acp --warnings", "[-a.acp][--warnings] strict"},
        {"- ", "[-] o=-"},
        {"--to=unicode a.acp", "[a.acp] to=unicode o=-"},
        {"--to rtf -o out.rtf a.acp", "[a.acp] o=out.rtf"},
        {"--warnings --quiet -h", " warnings quiet help"},  // help and version take no input
        {"--version", " version"},
        {"--list-formats", " list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string error;
        const auto options = ParseOptions(Words(c.args), error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(Summary(*options), c.options);
    }
    // The parse after another starts afresh.
    std::string error;
    EXPECT_EQ(Summary(*ParseOptions({"-j2", "x"}, error)), "[x] j=2");
}

// Each format of the registry is an option of its own and a value of --to; outputs asked for
// in any order, or twice, are kept once in the registry's order.
TEST(ParseOptions, EveryFormatOfTheRegistryIsAnOptionAndAMainOutput)
{
    std::vector<std::string> args{"a.acp"}, names;
    for (auto format = OutputFormats().rbegin(); format != OutputFormats().rend(); ++format) {
        args.push_back("--" + std::string((*format)->name));
        args.push_back("--" + std::string((*format)->name));
    }
    for (const OutputFormat* format : OutputFormats()) names.emplace_back(format->name);
    std::string error;
    const auto all = ParseOptions(args, error);
    ASSERT_TRUE(all) << error;
    EXPECT_EQ(all->formats, names);

    EXPECT_EQ(MainFormats().front(), kDocumentFormat);
    for (const std::string& name : MainFormats()) {
        SCOPED_TRACE(name);
        const auto options = ParseOptions({"--to", name, "-"}, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->to, name);
        EXPECT_EQ(options->output, "-");
        EXPECT_NE(Usage().find("--" + (name == kDocumentFormat ? "to" : name)), std::string::npos);
    }
}

TEST(ParseOptions, WrongCommandLinesAreNamed)
{
    const struct {
        const char* args;
        const char* error;
    } cases[] = {
        {"", "no input file given"},
        {"--frobnicate a.acp", "unknown option '--frobnicate'"},
        {"--frob=3 a.acp", "unknown option '--frob'"},
        {"-x a.acp", "unknown option '-x'"},
        {"-qx a.acp", "unknown option '-x'"},
        {"--uni a.acp", "option '--uni' is ambiguous: --unicode, --unicode-rtf"},
        {"--strict=yes a.acp", "option '--strict' takes no value"},
        {"a.acp --tables", "option '--tables' needs a value"},
        {"a.acp -o", "option '-o' needs a value"},
        {"a.acp --output", "option '--output' needs a value"},
        {"--tables= a.acp", "--tables needs a folder, not an empty name"},
        {"-j x a.acp", "-j needs a number of jobs, not 'x'"},
        {"-j 12345 a.acp", "-j needs a number of jobs, not '12345'"},
        {"--to=pdf a.acp", "--to needs rtf, unicode, unicode-rtf, ewts or acip, not 'pdf'"},
        {"-o x.rtf a.acp b.acp", "-o takes a single input file"},
        {"--to unicode a.acp b.acp", "--to takes a single input file"},
        {"- a.acp", "standard input ('-') can only be converted on its own"},
        {"-q --warnings a.acp",
         "-q shows no warnings and --warnings asks for them: give one of them"},
        {"--to unicode --unicode a.acp",
         "--unicode asks for the main output of --to unicode, which goes to standard output or "
         "to -o's file"},
        {"--unicode-rtf -",
         "--unicode-rtf needs a file name, and standard input has none: name the main output "
         "with -o FILE, and the others are named after it (or choose it for standard output "
         "with --to unicode-rtf)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string error;
        EXPECT_FALSE(ParseOptions(Words(c.args), error));
        EXPECT_EQ(error, c.error);
    }
}

// Where each output goes: the main one to -o's file, standard output or beside the input; the
// others beside the input, or, of standard input, after the main output's file.
TEST(TargetsOf, NamesEachOutput)
{
    const struct {
        const char* args;     // the input last
        const char* targets;  // the document (or "none"), then each output and its file
    } cases[] = {
        {"a.acp", "a.acp.rtf"},
        {"--unicode --unicode-rtf a.acp",
         "a.acp.rtf unicode=a.acp.txt unicode-rtf=a.acp.unicode.rtf"},
        {"--unicode --unicode-rtf -o out.rtf a.acp",
         "out.rtf unicode=a.acp.txt unicode-rtf=out.unicode.rtf"},
        {"--unicode --unicode-rtf t.acp.gz",
         "t.acp.rtf unicode=t.acp.txt unicode-rtf=t.acp.unicode.rtf"},
        {"-o - --unicode-rtf a.acp", "- unicode-rtf=a.acp.unicode.rtf"},
        {"--to unicode --unicode-rtf a.acp", "none unicode=- unicode-rtf=a.acp.unicode.rtf"},
        {"--to unicode -o u.txt a.acp", "none unicode=u.txt"},
        {"-", "-"},
        {"-o out.rtf -", "out.rtf"},
        {"--to unicode-rtf -", "none unicode-rtf=-"},
        {"-o out.rtf --unicode --unicode-rtf -",
         "out.rtf unicode=out.txt unicode-rtf=out.unicode.rtf"},
        {"--to unicode -o out.txt --unicode-rtf -",
         "none unicode=out.txt unicode-rtf=out.unicode.rtf"},
        {"--to unicode-rtf -o out.unicode.rtf --unicode -",
         "none unicode-rtf=out.unicode.rtf unicode=out.txt"},
        {"-o out --unicode -", "out unicode=out.txt"},  // no ".rtf" to take off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string error;
        const auto options = ParseOptions(Words(c.args), error);
        ASSERT_TRUE(options) << error;
        const Targets targets = TargetsOf(*options, options->inputs.front());
        std::string shown = targets.document.empty() ? "none" : targets.document;
        for (const OutputFile& output : targets.outputs)
            shown += " " + output.format + "=" + output.path;
        EXPECT_EQ(shown, c.targets);
        EXPECT_EQ(targets.Files().size(), targets.outputs.size() + !targets.document.empty());
    }
}

}  // namespace
}  // namespace acip::cli
