// The command-line tool, run as a real process: outputs, exit codes and one-line errors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/acip2rtf/Options.h"
#include "inputs/InputText.h"
#include "outputs/Registry.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using test::ReadFile;
using test::Show;
using test::TempDir;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs acip2rtf with args (already quoted where needed) inside dir, without $ACIP2RTF_TABLES
// unless environment (NAME=VALUE ...) sets it.
Outcome Acip2rtf(const TempDir& dir, const std::string& args, const std::string& environment = "")
{
    const std::string command = "cd '" + dir.Path().string() + "' && env -u ACIP2RTF_TABLES " +
                                environment + " '" ACIP2RTF_PATH "' " + args +
                                " >cli.out 2>cli.err";
    const int status = std::system(command.c_str());
    Outcome run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(dir.File("cli.out"));
    run.err = ReadFile(dir.File("cli.err"));
    return run;
}

// The tool, quoted for a shell command line.
const std::string kTool = "'" ACIP2RTF_PATH "'";

// Runs a shell command line inside dir with $ACIP2RTF_TABLES unset; returns its exit code and
// what it wrote to stderr.
Outcome Shell(const TempDir& dir, const std::string& line)
{
    const std::string command =
        "cd '" + dir.Path().string() + "' && unset ACIP2RTF_TABLES && { " + line + "; } 2>cli.err";
    const int status = std::system(command.c_str());
    Outcome run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(dir.File("cli.err"));
    return run;
}

// Whether a temporary file of the tool's is in dir (a name that begins with a dot).
bool HoldsTemporaryFile(const TempDir& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string()[0] == '.') return true;
    return false;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir.Path() / "tables");
        dir.Write("tables/Prefix.txt", "K a\n");
        for (const char* name : {"Sanskrit.txt", "Xtras.txt", "Suffix.txt"})
            dir.Write(std::string("tables/") + name, "");
    }
    TempDir dir;
};

TEST_F(Cli, ConvertsEachInputBesideIt)
{
    dir.Write("a.acp", "KA KA");
    dir.Write("b.acp", "KA");
    const Outcome run = Acip2rtf(dir, "--tables tables a.acp b.acp");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test::Body(ReadFile(dir.File("a.acp.rtf"))), "a-a");
    EXPECT_EQ(test::Body(ReadFile(dir.File("b.acp.rtf"))), "a");
}

TEST_F(Cli, OutputOptionNamesTheDocumentOfOneInput)
{
    dir.Write("a.acp", "KA");
    EXPECT_EQ(Acip2rtf(dir, "--tables tables -o out.rtf a.acp").exitCode, 0);
    EXPECT_EQ(test::Body(ReadFile(dir.File("out.rtf"))), "a");
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.acp.rtf")));

    const Outcome two = Acip2rtf(dir, "--tables tables -o out.rtf a.acp a.acp");
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_EQ(two.err, "acip2rtf: -o takes a single input file\nTry 'acip2rtf --help'.\n");
}

TEST_F(Cli, BatchGoesOnPastAFailedFileAndLeavesItsOutputAlone)
{
    dir.Write("good.acp", "KA");
    dir.Write("missing.acp.rtf", "earlier document");
    const Outcome run = Acip2rtf(dir, "--tables tables missing.acp good.acp");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "acip2rtf: cannot open 'missing.acp': No such file or directory\n");
    EXPECT_EQ(ReadFile(dir.File("missing.acp.rtf")), "earlier document");
    EXPECT_EQ(test::Body(ReadFile(dir.File("good.acp.rtf"))), "a");
}

// The files of one run share a converter, whose syllable cache carries over from file to file:
// each must still get the outputs it gets alone, in both Unicode forms too, also after a file
// that failed and one that ended inside a syllable.
TEST_F(Cli, EachFileOfABatchGetsTheOutputsItGetsAlone)
{
    const std::string corpus = ACIP_SOURCE_DIR "/tests/corpus/";
    dir.Write("a.acp", ReadFile(corpus + "kangyur-sample-1.acp"));
    dir.Write("b.acp", "KHA (BSGRUBS");  // ends in small type
    dir.Write("c.acp", ReadFile(corpus + "kangyur-sample-4.acp"));
    dir.Write("d.acp", "[(BSGRUBS)] KHA, BSGRUBS KA\r\n@002A ,BSGRUBS");
    const std::string tool = "--tables '" ACIP_SOURCE_DIR "/data' --unicode --unicode-rtf ";
    const Outcome batch = Acip2rtf(dir, tool + "-j 1 a.acp b.acp missing.acp c.acp d.acp");
    EXPECT_EQ(batch.exitCode, 1);
    const char* const names[] = {"a.acp", "b.acp", "c.acp", "d.acp"};
    std::vector<std::string> outputs;
    for (const char* name : names)
        for (const char* suffix : {".rtf", ".txt", ".unicode.rtf"})
            outputs.push_back(ReadFile(dir.File(std::string(name) + suffix)));
    std::size_t at = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Acip2rtf(dir, tool + name).exitCode, 0);
        for (const char* suffix : {".rtf", ".txt", ".unicode.rtf"}) {
            const std::string alone = ReadFile(dir.File(std::string(name) + suffix));
            EXPECT_FALSE(alone.empty()) << suffix;
            EXPECT_TRUE(outputs[at++] == alone) << suffix;
        }
    }
}

TEST_F(Cli, RefusesToWriteOverTheInput)
{
    dir.Write("a.acp", "KA");
    const Outcome run = Acip2rtf(dir, "--tables tables -o ./a.acp a.acp");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "acip2rtf: cannot write './a.acp': it is the input file 'a.acp'\n");
    EXPECT_EQ(ReadFile(dir.File("a.acp")), "KA");
}

// No output may be the input or another output, whatever links join them: the conversion is
// refused before anything is written.
TEST_F(Cli, OutputsThatAreTheInputOrEachOtherAreRefused)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::string line;  // with the files below
        std::string err;
    } cases[] = {
        {"the Unicode text links to the input", kTool + " --tables tables --unicode a.acp",
         "cannot write 'a.acp.txt': it is the input file 'a.acp'"},
        {"the Unicode text links to the document", kTool + " --tables tables --unicode x.acp",
         "cannot write 'x.acp.txt': it is the same file as the output 'x.acp.rtf'"},
        {"the document is the Unicode text",
         kTool + " --tables tables --unicode -o b.acp.txt b.acp",
         "cannot write 'b.acp.txt': it is the same file as the output 'b.acp.txt'"},
        {"the document is a hard link of the input", kTool + " --tables tables -o hard.acp a.acp",
         "cannot write 'hard.acp': it is the input file 'a.acp'"},
        {"standard output is the input", kTool + " --tables tables -o - a.acp >>a.acp",
         "cannot write 'standard output': it is the input file 'a.acp'"},
        {"the Unicode RTF links to the input", kTool + " --tables tables --unicode-rtf b.acp",
         "cannot write 'b.acp.unicode.rtf': it is the input file 'b.acp'"},
        {"the Unicode RTF links to the document", kTool + " --tables tables --unicode-rtf x.acp",
         "cannot write 'x.acp.unicode.rtf': it is the same file as the output 'x.acp.rtf'"},
        {"the main output of --to is the input",
         kTool + " --tables tables --to unicode -o a.acp a.acp",
         "cannot write 'a.acp': it is the input file 'a.acp'"},
        {"an output beside that of --to links to the input",
         kTool + " --tables tables --to unicode --unicode-rtf b.acp >out",
         "cannot write 'b.acp.unicode.rtf': it is the input file 'b.acp'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir run;
        fs::copy(dir.Path() / "tables", run.Path() / "tables");
        for (const char* name : {"a.acp", "b.acp", "x.acp"}) run.Write(name, "KA KHA\r\n");
        run.Write("x.acp.rtf", "earlier document");
        fs::create_symlink("a.acp", run.File("a.acp.txt"));
        fs::create_symlink("x.acp.rtf", run.File("x.acp.txt"));
        fs::create_symlink("b.acp", run.File("b.acp.unicode.rtf"));
        fs::create_symlink("x.acp.rtf", run.File("x.acp.unicode.rtf"));
        fs::create_hard_link(run.File("a.acp"), run.File("hard.acp"));

        const Outcome outcome = Shell(run, c.line);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, "acip2rtf: " + c.err + "\n");
        for (const char* name : {"a.acp", "b.acp", "x.acp"})
            EXPECT_EQ(ReadFile(run.File(name)), "KA KHA\r\n") << name;
        EXPECT_EQ(ReadFile(run.File("x.acp.rtf")), "earlier document");
        for (const char* name : {"a.acp.rtf", "b.acp.txt", "b.acp.rtf"})
            EXPECT_FALSE(fs::exists(run.File(name))) << name;
    }
}

// No output of a batch may be an input of it or another output of it, whichever file of the
// batch it belongs to and in either order, at any number of jobs: those conversions are
// refused before anything is written, each with one message naming both files, and the rest
// are converted.
TEST_F(Cli, ABatchWritesNoneOfItsInputsAndNoOutputTwice)
{
    const struct {
        const char* name;
        std::string args;
        std::string err;
        std::vector<const char*> kept;     // inputs that must stay as they were
        std::vector<const char*> written;  // outputs that must be documents of KA
        std::vector<const char*> absent;   // outputs that must not be there
    } cases[] = {
        {"the document of one is the other",
         "x x.rtf",
         "acip2rtf: cannot write 'x.rtf': it is the input file 'x.rtf'\n",
         {"x", "x.rtf"},
         {"x.rtf.rtf"},
         {}},
        {"the same, the other first",
         "x.rtf x",
         "acip2rtf: cannot write 'x.rtf': it is the input file 'x.rtf'\n",
         {"x", "x.rtf"},
         {"x.rtf.rtf"},
         {}},
        {"the Unicode text of one is the other",
         "--unicode a a.txt",
         "acip2rtf: cannot write 'a.txt': it is the input file 'a.txt'\n",
         {"a", "a.txt"},
         {"a.txt.rtf"},
         {"a.rtf"}},
        {"two conversions write one Unicode document",
         "--unicode-rtf b b.unicode",
         "acip2rtf: cannot write 'b.unicode.rtf': it is the same file as the output "
         "'b.unicode.rtf' of 'b'\n",
         {"b", "b.unicode"},
         {"b.rtf", "b.unicode.rtf"},
         {"b.unicode.unicode.rtf"}},
        {"the same, the other first",
         "--unicode-rtf b.unicode b",
         "acip2rtf: cannot write 'b.unicode.rtf': it is the same file as the output "
         "'b.unicode.rtf' of 'b.unicode'\n",
         {"b", "b.unicode"},
         {"b.unicode.rtf", "b.unicode.unicode.rtf"},
         {"b.rtf"}},
        {"a text and its compressed copy",
         "k.acp.gz k.acp",
         "acip2rtf: cannot write 'k.acp.rtf': it is the same file as the output 'k.acp.rtf' of "
         "'k.acp.gz'\n",
         {"k.acp"},
         {"k.acp.rtf"},
         {}},
    };
    for (const auto& c : cases) {
        for (const char* jobs : {"-j 1 ", "-j 8 "}) {
            SCOPED_TRACE(std::string(c.name) + ": " + jobs + c.args);
            TempDir run;
            std::filesystem::copy(dir.Path() / "tables", run.Path() / "tables");
            for (const char* name : {"x", "x.rtf", "a", "a.txt", "b", "b.unicode", "k.acp"})
                run.Write(name, std::string("KA ") + name + "\r\n");
            ASSERT_EQ(Shell(run, "gzip -c k.acp >k.acp.gz").exitCode, 0);
            const Outcome outcome = Acip2rtf(run, std::string("--tables tables ") + jobs + c.args);
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_EQ(outcome.err, c.err);
            for (const char* name : c.kept)
                EXPECT_EQ(ReadFile(run.File(name)), std::string("KA ") + name + "\r\n") << name;
            for (const char* name : c.written)
                EXPECT_TRUE(ReadFile(run.File(name)).starts_with("{\\rtf1")) << name;
            for (const char* name : c.absent)
                EXPECT_FALSE(std::filesystem::exists(run.File(name))) << name;
        }
    }
}

// A standard descriptor that the caller closed is not taken by an output, so nothing meant for
// it goes into a document: the warnings of a run without standard error go nowhere.
TEST_F(Cli, ClosedStandardDescriptorsAreNotTakenByOutputs)
{
    dir.Write("w.acp", "KA XQZ\r\n");
    ASSERT_EQ(Acip2rtf(dir, "--tables tables --unicode w.acp").exitCode, 0);
    const std::string document = ReadFile(dir.File("w.acp.rtf"));
    const std::string text = ReadFile(dir.File("w.acp.txt"));
    ASSERT_NE(text.find("XQZ"), std::string::npos);
    const std::string tool = kTool + " --tables tables --warnings ";
    for (const std::string& line :
         {tool + "w.acp 0<&- 2>&-", tool + "--unicode w.acp 0<&- 1>&- 2>&-",
          tool + "--unicode w.acp 2>&- 1>&-"}) {
        SCOPED_TRACE(line);
        std::filesystem::remove(dir.File("w.acp.rtf"));
        std::filesystem::remove(dir.File("w.acp.txt"));
        EXPECT_EQ(Shell(dir, line + "; echo $? >status").exitCode, 0);
        EXPECT_EQ(ReadFile(dir.File("status")), "0\n");
        EXPECT_EQ(ReadFile(dir.File("w.acp.rtf")), document);
        if (line.find("--unicode") != std::string::npos) {
            EXPECT_EQ(ReadFile(dir.File("w.acp.txt")), text);
        }
    }
}

// Runs a shell command line inside dir as a user who is not root (nobody, when the tests run as
// root, who may write any file): its exit code and what it wrote to stderr. The tool (kTool in
// line) runs from a copy in dir, as nobody may not reach the build's own (a private folder).
Outcome AsUser(const TempDir& dir, std::string line)
{
    if (::geteuid() == 0) {
        std::filesystem::copy_file(ACIP2RTF_PATH, dir.File("tool-as-user"),
                                   std::filesystem::copy_options::overwrite_existing);
        for (std::size_t at; (at = line.find(kTool)) != std::string::npos;)
            line.replace(at, kTool.size(), "./tool-as-user");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0) {
            const std::string own = "chown -R 65534:65534 '" + dir.Path().string() + "'";
            if (std::system(own.c_str()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        }
        const std::string command = "cd '" + dir.Path().string() +
                                    "' && unset ACIP2RTF_TABLES && { " + line + "; } 2>cli.err";
        ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    Outcome run;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.err = ReadFile(dir.File("cli.err"));
    return run;
}

// An output that can't be written as it is named is refused before anything is written: one
// that the user may not write (the rename would need only the folder's permission, but the
// shell refuses "echo x >file"), and a loop of links, which stays as it was.
TEST_F(Cli, OutputsThatCantBeWrittenAreRefusedBeforeAnythingIsWritten)
{
    namespace fs = std::filesystem;
    dir.Write("a.acp", "KA");
    dir.Write("b.acp", "KA");
    dir.Write("a.acp.rtf", "earlier document");
    fs::permissions(dir.File("a.acp.rtf"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("l1", dir.File("l2"));
    fs::create_symlink("l2", dir.File("l1"));
    const std::string tool = kTool + " --tables tables ";
    const struct {
        std::string line;
        std::string err;
    } cases[] = {
        {tool + "a.acp b.acp", "acip2rtf: cannot write 'a.acp.rtf': Permission denied\n"},
        {tool + "-o l1 a.acp", "acip2rtf: cannot create 'l1': Too many levels of symbolic links\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome run = AsUser(dir, c.line);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadFile(dir.File("a.acp.rtf")), "earlier document");
        EXPECT_TRUE(fs::is_symlink(dir.File("l1")) && fs::is_symlink(dir.File("l2")));
        EXPECT_FALSE(HoldsTemporaryFile(dir));
    }
    EXPECT_EQ(test::Body(ReadFile(dir.File("b.acp.rtf"))), "a");
}

// The outputs of one conversion replace their targets together: when one can't be written (a
// file size limit that only the largest output passes, a name too long for one of them), every
// target keeps what it held, and no temporary file is left.
TEST_F(Cli, AConversionsOutputsReplaceTheirTargetsTogether)
{
    namespace fs = std::filesystem;
    const std::string tool = kTool + " --tables '" ACIP_SOURCE_DIR "/data' ";
    dir.Write("pin.acp", ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-4.acp"));
    ASSERT_EQ(Shell(dir, tool + "--unicode --unicode-rtf pin.acp").exitCode, 0);
    const auto rtf = fs::file_size(dir.File("pin.acp.rtf"));
    const auto text = fs::file_size(dir.File("pin.acp.txt"));
    const auto unicodeRtf = fs::file_size(dir.File("pin.acp.unicode.rtf"));
    ASSERT_GT(unicodeRtf, std::max(rtf, text) + 4096);
    const std::string limit = std::to_string((std::max(rtf, text) + unicodeRtf) / 2 / 1024);

    const std::string longName = std::string(246, 'n') + ".acp";  // NAME.unicode.rtf: 262 bytes
    dir.Write(longName, "KA");
    const struct {
        const char* name;
        std::string line;
        std::vector<std::string> targets;
        std::string err;
    } cases[] = {
        {"the Unicode RTF meets a file size limit",
         "ulimit -f " + limit + "; trap '' XFSZ; " + tool + "--unicode --unicode-rtf pin.acp",
         {"pin.acp.rtf", "pin.acp.txt", "pin.acp.unicode.rtf"},
         "acip2rtf: cannot write 'pin.acp.unicode.rtf': File too large\n"},
        {"the Unicode RTF's name is too long",
         tool + "--unicode-rtf " + longName,
         {longName + ".rtf"},
         "acip2rtf: cannot create '" + longName + ".unicode.rtf': File name too long\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& target : c.targets) dir.Write(target, "earlier " + target);
        const Outcome run = Shell(dir, c.line);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
        for (const std::string& target : c.targets)
            EXPECT_EQ(ReadFile(dir.File(target)), "earlier " + target);
        EXPECT_FALSE(HoldsTemporaryFile(dir));
    }
}

// A compressed text and text in UTF-16 or UTF-8 with a byte-order mark convert as the ACIP
// they hold: the same outputs as the plain text, named after the name without ".gz", and
// warnings at the lines and columns of the text; the text goes through a scratch file that is
// gone afterwards. A compressed input that can't be read is one error, and its document stays.
TEST_F(Cli, CompressedAndMarkedInputsConvertAsTheTextTheyHold)
{
    const std::string text = ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-2.acp");
    dir.Write("plain.acp", text + "KA QQ\r\n");
    std::string utf16le = "\xff\xfe", utf16be = "\xfe\xff";
    for (const char c : text + "KA QQ\r\n") {
        utf16le += std::string{c, '\0'};
        utf16be += std::string{'\0', c};
    }
    dir.Write("le.acp", utf16le);
    dir.Write("be.acp", utf16be);
    dir.Write("mark.acp", "\xef\xbb\xbf" + text + "KA QQ\r\n");
    dir.Write("two.acp", "KA QQ\r\n");
    ASSERT_EQ(Shell(dir,
                    "gzip -c plain.acp >k.acp.gz && gzip -c le.acp >le16.acp.gz && "
                    "{ head -c 100 plain.acp | gzip -c; tail -c +101 plain.acp | gzip -c; } "
                    ">members.acp.gz && head -c 2000 k.acp.gz >cut.acp.gz")
                  .exitCode,
              0);
    dir.Write("wrong.acp.gz", "KA");
    std::filesystem::create_directory(dir.Path() / "scratch");
    const std::string tool = "--tables '" ACIP_SOURCE_DIR "/data' --unicode --warnings ";
    const Outcome plain = Acip2rtf(dir, tool + "plain.acp");
    ASSERT_EQ(plain.exitCode, 0);
    const std::string line = std::to_string(std::count(text.begin(), text.end(), '\n') + 1);
    ASSERT_EQ(plain.err, "plain.acp:" + line + ":4: QQ\n");
    const std::string document = ReadFile(dir.File("plain.acp.rtf"));
    const std::string unicode = ReadFile(dir.File("plain.acp.txt"));

    for (const char* name :
         {"k.acp.gz", "le.acp", "be.acp", "mark.acp", "le16.acp.gz", "members.acp.gz"}) {
        SCOPED_TRACE(name);
        const Outcome run = Acip2rtf(dir, tool + name, "TMPDIR=scratch");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, std::string(name) + ":" + line + ":4: QQ\n");
        const std::string base = DocumentBaseName(name);
        EXPECT_TRUE(ReadFile(dir.File(base + ".rtf")) == document);
        EXPECT_TRUE(ReadFile(dir.File(base + ".txt")) == unicode);
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "scratch"));
    }

    dir.Write("cut.acp.rtf", "earlier document");
    dir.Write("wrong.acp.rtf", "earlier document");
    const Outcome faults =
        Acip2rtf(dir, tool + "cut.acp.gz wrong.acp.gz two.acp", "TMPDIR=scratch");
    EXPECT_EQ(faults.exitCode, 1);
    EXPECT_EQ(faults.err,
              "acip2rtf: cannot read 'cut.acp.gz': the gzip data is cut short\n"
              "acip2rtf: cannot read 'wrong.acp.gz': not in gzip format\n"
              "two.acp:1:4: QQ\n");
    EXPECT_EQ(ReadFile(dir.File("cut.acp.rtf")), "earlier document");
    EXPECT_EQ(ReadFile(dir.File("wrong.acp.rtf")), "earlier document");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "scratch"));
}

// An input that looks like no text of the form it is read in is converted as it stands, with
// one warning that names it and says what it looks like; --strict makes that, as any warning,
// exit code 1.
TEST_F(Cli, InputsThatLookLikeNoTextOfTheirFormAreNamed)
{
    dir.Write("plain.acp", "KA KHA\r\n");
    ASSERT_EQ(Shell(dir, "gzip -c plain.acp >k.acp").exitCode, 0);
    const std::string tibetan = "\xe0\xbd\x96\xe0\xbd\x80\xe0\xbe\xb2\xe0\xbc\x8b";
    const struct {
        const char* name;
        std::string bytes;  // empty: already written
        const char* from;   // the form the input is read in
        std::string looks;
    } cases[] = {
        {"k.acp", "", "acip",
         "gzip-compressed data, not ACIP text; it is converted as it stands (named "
         "NAME.gz, it is read as the text it holds)"},
        {"nul.acp", std::string("KA\0KA\0", 6), "acip",
         "binary data (it holds NUL bytes), not ACIP text; it is converted as it stands"},
        {"tibetan.acp", tibetan + tibetan + "\n", "acip",
         "Unicode Tibetan (UTF-8), not ACIP text; it is converted as it stands"},
        {"high.acp", "\x90\x91\x92\x93\x94KA", "acip",
         "binary data (most of its bytes are outside printable ASCII), not ACIP text; it is "
         "converted as it stands"},
        {"bzip2.acp", "BZh91AY&SY\x01\x02", "acip",
         "bzip2-compressed data, not ACIP text; it is converted as it stands"},
        {"wylie.acp", "bkra shis bde legs/ [A REMARK IN CAPITALS] phun sum tshogs/\n", "acip",
         "EWTS text (mostly small letters), not ACIP text; it is converted as it stands"},
        {"caps.ewts", "BKRA SHIS BDE LEGS, [a remark] PHUN SUM TSHOGS,\n", "ewts",
         "ACIP text (mostly capital letters), not EWTS text; it is converted as it stands"},
        {"latin.txt", "no Tibetan here\n", "unicode",
         "text without Tibetan letters, not Unicode Tibetan; it is converted as it stands"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) dir.Write(c.name, c.bytes);
        for (const char* strict : {"", "--strict "}) {
            std::filesystem::remove(dir.File(std::string(c.name) + ".rtf"));
            const Outcome run = Acip2rtf(
                dir, std::string("--tables tables --from ") + c.from + " " + strict + c.name);
            EXPECT_EQ(run.exitCode, *strict ? 1 : 0);
            EXPECT_TRUE(run.err.starts_with("acip2rtf: warning: '" + std::string(c.name) +
                                            "' looks like " + c.looks + "\n"))
                << run.err;
            EXPECT_TRUE(ReadFile(dir.File(std::string(c.name) + ".rtf")).starts_with("{\\rtf1"));
        }
    }
}

// --strict: any warning makes the exit code 1, an unknown cluster too, reported or not; the
// documents are written all the same.
TEST_F(Cli, StrictMakesAnyWarningAFailure)
{
    dir.Write("good.acp", "KA KA\r\n");
    dir.Write("unknown.acp", "KA QQ GQ\r\n");
    std::filesystem::create_directory(dir.Path() / "some");
    dir.Write("some/Prefix.txt", "K a\n");
    const struct {
        std::string args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"--tables tables --strict good.acp", 0, ""},
        {"--tables tables good.acp unknown.acp", 0, ""},
        {"--tables tables --strict good.acp unknown.acp", 1,
         "acip2rtf: warning: 'unknown.acp' holds 2 clusters that no table knows (--warnings "
         "shows where)\n"},
        {"--tables tables --strict --warnings unknown.acp", 1,
         "unknown.acp:1:4: QQ\nunknown.acp:1:7: GQ\n"},
        {"--tables some --strict good.acp", 1,
         "acip2rtf: warning: cannot open table 'some/Sanskrit.txt': No such file or directory; "
         "its clusters are not known\n"
         "acip2rtf: warning: cannot open table 'some/Xtras.txt': No such file or directory; its "
         "clusters are not known\n"
         "acip2rtf: warning: cannot open table 'some/Suffix.txt': No such file or directory; "
         "its clusters are not known\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Acip2rtf(dir, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(test::Body(ReadFile(dir.File("good.acp.rtf"))), "a-a-\\par ");
    }
    EXPECT_NE(ReadFile(dir.File("unknown.acp.rtf")).find("(QQ)"), std::string::npos);
}

// A table must be a regular file of a sane size: a pipe by a table's name is not waited for, a
// link to a device not read without end; each is named with the reason, and its clusters are
// unknown. A table that looks like no table file is named too, and used as it stands.
TEST_F(Cli, TablesThatAreNoTableFilesAreNamed)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        const char* table;
        std::function<void(const std::string& path)> make;
        std::string err;  // after "TABLE': "
    } cases[] = {
        {"a pipe", "Sanskrit.txt", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         "it is a pipe (FIFO), not a regular file; its clusters are not known"},
        {"a link to a device", "Xtras.txt",
         [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "it is a character device, not a regular file; its clusters are not known"},
        {"a folder", "Suffix.txt", [](const std::string& p) { fs::create_directory(p); },
         "it is a folder, not a regular file; its clusters are not known"},
        {"binary", "Prefix.txt",
         [](const std::string& p) { std::ofstream(p) << "\x1f\x8b\x08\x00 \x03\x01"; },
         "it looks like binary data, not a table; it is used as it stands"},
        {"prose", "Suffix.txt",
         [](const std::string& p) { std::ofstream(p) << "Clusters and their glyphs.\n"; },
         "it holds no line of a cluster and its glyphs; it is used as it stands"},
    };
    for (const auto& c : cases) {
        // In a folder given by --tables, and in the current folder.
        for (const std::string folder : {"t", "."}) {
            SCOPED_TRACE(std::string(c.name) + " in " + folder);
            TempDir run;
            fs::create_directory(run.Path() / "t");
            run.Write("t/a.acp", "KA");
            run.Write("t/Prefix.txt", "K a\n");
            for (const char* name : {"Sanskrit.txt", "Xtras.txt", "Suffix.txt"})
                run.Write(std::string("t/") + name, "");
            fs::remove(run.File(std::string("t/") + c.table));
            c.make(run.File(std::string("t/") + c.table));
            // A wait for a pipe's writer ends here, as a failure.
            const Outcome outcome =
                Shell(run, folder == "t" ? "timeout 20 " + kTool + " --tables t t/a.acp"
                                         : "cd t && timeout 20 " + kTool + " a.acp");
            const std::string what = std::string(c.err).find("used") != std::string::npos
                                         ? "table '"
                                         : "cannot open table '";
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(outcome.err,
                      "acip2rtf: warning: " + what + folder + "/" + c.table + "': " + c.err + "\n");
            EXPECT_TRUE(ReadFile(run.File("t/a.acp.rtf")).starts_with("{\\rtf1"));
        }
    }

    // Whatever stands in the current folder by a table's name means tables kept there: they
    // are not looked for elsewhere in silence.
    dir.Write("a.acp", "KA");
    fs::create_directory(dir.File("Prefix.txt"));
    const Outcome folder = Acip2rtf(dir, "a.acp");
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(
        folder.err.starts_with("acip2rtf: no cluster table can be opened in . (the "
                               "current folder)"))
        << folder.err;
}

// What an output name leads to is what is written: the target of a link, dangling or not, a
// pipe behind /dev/stdout, a name as long as the system allows; an output that was there keeps
// its permissions and owner.
TEST_F(Cli, OutputNamesLeadWhereTheySay)
{
    namespace fs = std::filesystem;
    dir.Write("a.acp", "KA");
    const std::string tool = kTool + " --tables tables ";
    ASSERT_EQ(Shell(dir, tool + "-o plain.rtf a.acp").exitCode, 0);
    const std::string document = ReadFile(dir.File("plain.rtf"));
    ASSERT_EQ(test::Body(document), "a");

    fs::create_symlink("sub/made.rtf", dir.File("dangling.rtf"));
    fs::create_directory(dir.Path() / "sub");
    const std::string longest(255, 'n'), longer(248, 'l');
    const struct {
        const char* name;
        std::string line;
        std::string written;  // the file that holds the document afterwards
    } cases[] = {
        {"a dangling link: its target is made", tool + "-o dangling.rtf a.acp", "sub/made.rtf"},
        {"/dev/stdout into a pipe", tool + "-o /dev/stdout a.acp | cat >piped.rtf", "piped.rtf"},
        {"a name of 255 bytes", tool + "-o " + longest + " a.acp", longest},
        {"a name of 248 bytes", tool + "-o " + longer + " a.acp", longer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Shell(dir, c.line);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFile(dir.File(c.written)), document);
    }
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling.rtf")));

    // Permissions and, where this user may set it, the owner stay those of the earlier output.
    for (const auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                            fs::perms::owner_all | fs::perms::group_read}) {
        const std::string kept = dir.Write("kept.rtf", "earlier document");
        fs::permissions(kept, mode);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(kept.c_str(), 4321, 8765), 0);
        }
        ASSERT_EQ(Shell(dir, tool + "-o kept.rtf a.acp").exitCode, 0);
        EXPECT_EQ(ReadFile(kept), document);
        EXPECT_EQ(fs::status(kept).permissions(), mode);
        struct stat st {};
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        if (root) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 8765u);
        }
    }
}

// A run of the tool on run's "in.acp", started for a signal to reach it while it writes: run
// gets the tables of from and an earlier "in.acp.rtf"; the input is text as a file when
// fifo is false, else a pipe that Feed fills. The tool's stderr goes to errPath, and inChild
// sets up the child (limits, signals) before it becomes the tool.
class SignalledRun {
public:
    SignalledRun(const TempDir& from, const std::string& text, bool fifo) : text_(text)
    {
        std::filesystem::copy(from.Path() / "tables", run.Path() / "tables");
        run.Write("in.acp.rtf", "earlier document");
        if (fifo)
            EXPECT_EQ(::mkfifo(run.File("in.acp").c_str(), 0600), 0);
        else
            run.Write("in.acp", text);
    }
    ~SignalledRun()
    {
        if (pipe_ >= 0) ::close(pipe_);
    }

    void Start(const std::string& errPath, const std::function<void()>& inChild)
    {
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            inChild();
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT, 0600);
            if (::chdir(run.Path().c_str()) != 0 || err < 0 || ::dup2(err, 2) < 0) ::_exit(126);
            ::execl(ACIP2RTF_PATH, "acip2rtf", "--tables", "tables", "in.acp", nullptr);
            ::_exit(127);
        }
    }
    // Of a pipe: opens it once the tool has, gives it the text's first 30000 bytes and waits
    // until the tool writes its temporary file.
    void FeedUntilWriting()
    {
        for (int i = 0; i < 1000 && pipe_ < 0; ++i) {
            pipe_ = ::open(run.File("in.acp").c_str(), O_WRONLY | O_NONBLOCK);
            if (pipe_ < 0) ::usleep(10000);
        }
        ASSERT_GE(pipe_, 0);
        ::fcntl(pipe_, F_SETFL, 0);
        EXPECT_EQ(::write(pipe_, text_.data(), kFirst), kFirst);
        for (int i = 0; i < 1000 && !HoldsTemporaryFile(run); ++i) ::usleep(10000);
        EXPECT_TRUE(HoldsTemporaryFile(run));
    }
    // Of a pipe: the rest of the text, and its end.
    void FeedTheRest()
    {
        const auto rest = static_cast<ssize_t>(text_.size() - kFirst);
        EXPECT_EQ(::write(pipe_, text_.data() + kFirst, rest), rest);
        ::close(pipe_);
        pipe_ = -1;
    }
    // The tool's wait status, once it has ended; a pipe still open is closed after.
    int Wait()
    {
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        if (pipe_ >= 0) ::close(pipe_);
        pipe_ = -1;
        return status;
    }
    pid_t Pid() const { return pid_; }

    TempDir run;

private:
    static constexpr ssize_t kFirst = 30000;
    const std::string& text_;
    pid_t pid_ = -1;
    int pipe_ = -1;
};

// Ended by a signal while it writes, the tool leaves no temporary file and ends by that signal,
// so that its caller sees the status it expects; the earlier document stays as it was.
TEST_F(Cli, SignalsLeaveNoTemporaryFile)
{
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGINT", SIGINT},
                 {"SIGTERM", SIGTERM},
                 {"SIGHUP", SIGHUP},
                 {"SIGXFSZ of a file size limit", SIGXFSZ}};
    const std::string text = ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-4.acp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tool reads a pipe that the test keeps open, so that it is still writing when
        // the signal comes; under a file size limit, it meets the limit by itself.
        const bool sizeLimit = c.signal == SIGXFSZ;
        SignalledRun tool(dir, text, !sizeLimit);
        tool.Start("/dev/null", [sizeLimit] {
            const rlimit noCore{0, 0}, limit{40000, 40000};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (sizeLimit) ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        if (!sizeLimit) {
            tool.FeedUntilWriting();
            ::kill(tool.Pid(), c.signal);
        }
        const int status = tool.Wait();
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_FALSE(HoldsTemporaryFile(tool.run));
        EXPECT_EQ(ReadFile(tool.run.File("in.acp.rtf")), "earlier document");
    }
}

// A signal that the caller set to be ignored (nohup, trap '') stays ignored: the run goes on
// to its end. An ignored SIGXFSZ leaves a file size limit an error like any other.
TEST_F(Cli, IgnoredSignalsStayIgnored)
{
    const std::string text = ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-4.acp");
    dir.Write("whole.acp", text);
    ASSERT_EQ(Acip2rtf(dir, "--tables tables -o whole.rtf whole.acp").exitCode, 0);
    const std::string document = ReadFile(dir.File("whole.rtf"));
    const auto pipeWas = std::signal(SIGPIPE, SIG_IGN);  // a write to a tool that died fails
    for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(sig));
        const bool sizeLimit = sig == SIGXFSZ;
        SignalledRun tool(dir, text, !sizeLimit);
        tool.Start(tool.run.File("cli.err"), [sig, sizeLimit] {
            std::signal(sig, SIG_IGN);
            const rlimit limit{40000, 40000};
            if (sizeLimit) ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        if (!sizeLimit) {
            // Some text, the signal once the tool writes its document, then the rest.
            tool.FeedUntilWriting();
            ::kill(tool.Pid(), sig);
            ::usleep(100000);
            tool.FeedTheRest();
        }
        const int status = tool.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_FALSE(HoldsTemporaryFile(tool.run));
        if (sizeLimit) {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(ReadFile(tool.run.File("cli.err")),
                      "acip2rtf: cannot write 'in.acp.rtf': File too large\n");
            EXPECT_EQ(ReadFile(tool.run.File("in.acp.rtf")), "earlier document");
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(ReadFile(tool.run.File("cli.err")), "");
            EXPECT_TRUE(ReadFile(tool.run.File("in.acp.rtf")) == document);
        }
    }
    std::signal(SIGPIPE, pipeWas);
}

// Under a limit on memory, a batch of many jobs is converted by fewer workers, or its files
// fail with one message each, the rest going on: never an abort. Whatever is written is whole.
TEST_F(Cli, MemoryLimitsGiveFewerWorkersOrErrorsNeverAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit allows";
#endif
    std::string names;
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "k" + std::to_string(i) + ".acp";
        dir.Write(name, ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-" +
                                 std::to_string(i) + ".acp"));
        names += " " + name;
    }
    const std::string tool =
        kTool + " --tables '" ACIP_SOURCE_DIR "/data' --unicode --unicode-rtf -j 8" + names;
    ASSERT_EQ(Shell(dir, tool).exitCode, 0);
    std::map<std::string, std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().extension() != ".acp" && entry.is_regular_file())
            expected[entry.path().filename().string()] = ReadFile(entry.path().string());
    ASSERT_EQ(expected.size(), 6u * 3 + 1);  // and cli.err
    const std::regex message(
        "acip2rtf: (cannot convert 'k[1-6]\\.acp': )?out of memory|acip2rtf: cannot start: .*");
    for (const int limit : {20000, 30000, 40000, 50000, 60000, 70000, 90000, 120000, 400000}) {
        SCOPED_TRACE(limit);
        for (const auto& [name, bytes] : expected) std::filesystem::remove(dir.File(name));
        const Outcome run = Shell(dir, "ulimit -v " + std::to_string(limit) + "; " + tool);
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.err;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(std::regex_match(line, message)) << line;
        for (const auto& [name, bytes] : expected) {
            if (name == "cli.err") continue;
            const bool there = std::filesystem::exists(dir.File(name));
            EXPECT_TRUE(there || run.exitCode == 1) << name;
            if (there) {
                EXPECT_TRUE(ReadFile(dir.File(name)) == bytes) << name;
            }
        }
        if (limit == 400000) {
            EXPECT_EQ(run.exitCode, 0);
        }
    }
}

TEST_F(Cli, UnicodeRtfIsWrittenBesideTheDocument)
{
    dir.Write("a.acp", "KA");
    ASSERT_EQ(Acip2rtf(dir, "--tables tables --unicode-rtf a.acp").exitCode, 0);
    const std::string unicode = ReadFile(dir.File("a.acp.unicode.rtf"));
    EXPECT_TRUE(unicode.starts_with("{\\rtf1\\ansi")) << unicode;
    // The fixture table draws KA with the glyph "a", which the shipped encoding reads as YA.
    EXPECT_NE(unicode.find("\\fs48 \\u3937?\\par"), std::string::npos) << unicode;

    ASSERT_EQ(Acip2rtf(dir, "--tables tables --unicode-rtf -o out.rtf a.acp").exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("out.unicode.rtf")), unicode);

    // Named so that it is the input of the conversion: refused, the input kept.
    dir.Write("a.unicode.rtf", "KA");
    const Outcome refused = Acip2rtf(dir, "--tables tables --unicode-rtf -o a.rtf a.unicode.rtf");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "acip2rtf: cannot write 'a.unicode.rtf': it is the input file 'a.unicode.rtf'\n");
    EXPECT_EQ(ReadFile(dir.File("a.unicode.rtf")), "KA");
}

// Each output reaches the disk before its name does: its temporary file is synced before the
// rename, and the folder after it, so that a crash never leaves an empty document in place.
// Watched through strace(1) as the system calls that the tool makes.
TEST_F(Cli, OutputsAreSyncedBeforeTheyAreRenamedAndTheirFolderAfter)
{
    if (std::system("strace -o /dev/null true 2>/dev/null") != 0)
        GTEST_SKIP() << "strace is missing or can't trace here";
    dir.Write("a.acp", "KA");
    // (LeakSanitizer can't work under strace: a sanitizer build leaves it out here.)
    ASSERT_EQ(Shell(dir,
                    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                    "strace -f -o trace -e trace=openat,fsync,rename " +
                        kTool + " --tables tables --unicode a.acp")
                  .exitCode,
              0);
    // The calls as events: "sync NAME" for a file or folder opened as NAME, "rename FROM TO".
    const std::regex open(R"re(openat\(AT_FDCWD, "([^"]*)", [^)]*\) += (\d+))re");
    const std::regex sync(R"re(fsync\((\d+)\) += 0)re");
    const std::regex rename(R"re(rename\("([^"]*)", "([^"]*)"\) += 0)re");
    std::map<std::string, std::string> names;  // descriptor -> the name it was opened by
    std::vector<std::string> events;
    std::istringstream trace(ReadFile(dir.File("trace")));
    for (std::string line; std::getline(trace, line);) {
        std::smatch m;
        if (std::regex_search(line, m, open))
            names[m[2]] = m[1];
        else if (std::regex_search(line, m, sync))
            events.push_back("sync " + names[m[1]]);
        else if (std::regex_search(line, m, rename))
            events.push_back("rename " + m[1].str() + " " + m[2].str());
    }
    for (const std::string target : {"a.acp.rtf", "a.acp.txt"}) {
        SCOPED_TRACE(target);
        const auto renamed = std::find_if(events.begin(), events.end(), [&](const std::string& e) {
            return e.starts_with("rename ") && e.ends_with(" " + target);
        });
        ASSERT_NE(renamed, events.end()) << ::testing::PrintToString(events);
        const std::string temp = renamed->substr(7, renamed->size() - 8 - target.size());
        EXPECT_NE(std::find(events.begin(), renamed, "sync " + temp), renamed) << temp;
        EXPECT_NE(std::find(renamed, events.end(), "sync ."), events.end());
    }
}

// Runs acip2rtf with args inside dir, its standard output and error a terminal: its exit
// status and what the terminal was shown, line ends as the tool wrote them.
std::pair<int, std::string> OnTerminal(const TempDir& dir, std::vector<std::string> args)
{
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>("acip2rtf")};
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
        ::execv(ACIP2RTF_PATH, argv.data());
        ::_exit(127);
    }
    std::string shown;
    char chunk[4096];
    for (ssize_t n; pid > 0 && (n = ::read(terminal, chunk, sizeof chunk)) > 0;)
        shown.append(chunk, n);
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    ::close(terminal);
    // The terminal writes each LF as CR LF.
    return {status, std::regex_replace(shown, std::regex("\r\n"), "\n")};
}

// On a terminal the tool draws one progress line, at most ten times a second and at the end,
// not a line for every 2000 bytes; the window's status texts are not the terminal's.
TEST_F(Cli, ProgressOnATerminalIsOneLineDrawnAtMostTenTimesASecond)
{
    std::string text;
    while (text.size() < 4'000'000) text += "KA KHA GA NGA\r\n";
    dir.Write("big.acp", text);
    const auto start = std::chrono::steady_clock::now();
    const auto [status, shown] = OnTerminal(dir, {"--tables", "tables", "big.acp"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(shown.find("big.acp [####################] 100%  4.0 of 4.0 MB  "), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("characters"), std::string::npos) << shown.substr(0, 200);
    std::size_t draws = 0;
    for (std::size_t at = 0; (at = shown.find("\rbig.acp [", at)) != std::string::npos; ++at)
        ++draws;
    EXPECT_GE(draws, 1);
    EXPECT_LE(draws, 10 * seconds + 2) << seconds << " s";
}

// A batch shows one line on a terminal, for the files that convert at a time: the files done of
// all and their bytes. A message clears the line first and stands on a line of its own; -q shows
// the errors alone, and no progress.
TEST_F(Cli, ProgressOfABatchIsOneLineBetweenTheMessages)
{
    std::string text;
    while (text.size() < 1'000'000) text += "KA KA KA KA\r\n";
    for (const char* name : {"a.acp", "b.acp", "c.acp"}) dir.Write(name, text);
    dir.Write("q.acp", "KA QQ\r\n");
    std::filesystem::create_directory(dir.Path() / "some");
    dir.Write("some/Prefix.txt", "K a\n");
    const std::vector<std::string> files{"a.acp", "b.acp", "missing.acp", "c.acp", "q.acp"};
    const std::string missing = "acip2rtf: cannot open 'missing.acp': No such file or directory\n";
    const std::string clusters =
        "acip2rtf: warning: 'q.acp' holds 1 cluster that no table knows (--warnings shows "
        "where)\n";

    std::vector<std::string> args{"--tables", "tables", "--strict", "-j", "2"};
    args.insert(args.end(), files.begin(), files.end());
    const auto [status, shown] = OnTerminal(dir, args);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << shown;
    EXPECT_NE(shown.find("\r5 of 5 files [####################] 100%  3.0 of 3.0 MB  "),
              std::string::npos)
        << shown;
    EXPECT_TRUE(shown.ends_with("\x1b[K\n")) << shown;
    // Without the drawings of the line and its clearings, the messages remain, whole lines.
    const std::string messages = std::regex_replace(shown, std::regex("\r[^\r\n]*\x1b\\[K"), "");
    EXPECT_TRUE(messages == missing + clusters + "\n" || messages == clusters + missing + "\n")
        << Show(messages);

    std::vector<std::string> quiet{"-q", "--tables", "some", "--strict", "-j", "2"};
    quiet.insert(quiet.end(), files.begin(), files.end());
    const auto [quietStatus, quietShown] = OnTerminal(dir, quiet);
    EXPECT_TRUE(WIFEXITED(quietStatus) && WEXITSTATUS(quietStatus) == 1);
    EXPECT_EQ(quietShown, missing);
    const auto [single, singleShown] = OnTerminal(dir, {"-q", "--tables", "tables", "a.acp"});
    EXPECT_TRUE(WIFEXITED(single) && WEXITSTATUS(single) == 0);
    EXPECT_EQ(singleShown, "");
}

TEST_F(Cli, ParallelBatchWritesTheSameDocuments)
{
    std::string names;
    for (int i = 0; i < 6; ++i) {
        dir.Write("f" + std::to_string(i) + ".acp", std::string(i * 100 + 1, 'K') + "A KA\r\n");
        names += " f" + std::to_string(i) + ".acp";
    }
    ASSERT_EQ(Acip2rtf(dir, "--tables tables" + names).exitCode, 0);
    std::vector<std::string> serial;
    for (int i = 0; i < 6; ++i)
        serial.push_back(ReadFile(dir.File("f" + std::to_string(i) + ".acp.rtf")));
    ASSERT_EQ(Acip2rtf(dir, "--tables tables -j 3" + names).exitCode, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadFile(dir.File("f" + std::to_string(i) + ".acp.rtf")), serial[i]) << i;
}

// A missing table is a warning and the conversion goes on without its clusters; with no table
// at all there is nothing to convert with: one error naming the folder, and no document.
TEST_F(Cli, MissingTablesAreNamed)
{
    dir.Write("a.acp", "KA");
    std::filesystem::create_directory(dir.Path() / "some");
    dir.Write("some/Suffix.txt", "K s\n");
    const Outcome some = Acip2rtf(dir, "--tables some a.acp");
    EXPECT_EQ(some.exitCode, 0);
    EXPECT_EQ(
        some.err,
        "acip2rtf: warning: cannot open table 'some/Prefix.txt': No such file or directory; its "
        "clusters are not known\n"
        "acip2rtf: warning: cannot open table 'some/Sanskrit.txt': No such file or directory; "
        "its clusters are not known\n"
        "acip2rtf: warning: cannot open table 'some/Xtras.txt': No such file or directory; its "
        "clusters are not known\n");
    EXPECT_EQ(test::Body(ReadFile(dir.File("a.acp.rtf"))), R"(}{\f44\fs48 s}{\f42\fs48 )");

    std::filesystem::create_directory(dir.Path() / "none");
    for (const char* folder : {"none", "nowhere"}) {
        SCOPED_TRACE(folder);
        std::filesystem::remove(dir.File("a.acp.rtf"));
        const Outcome run = Acip2rtf(dir, std::string("--tables ") + folder + " a.acp");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, std::string("acip2rtf: no cluster table can be opened in ") + folder +
                               " (from --tables): Prefix.txt, Sanskrit.txt, Xtras.txt and "
                               "Suffix.txt are all missing or unreadable\n");
        EXPECT_FALSE(std::filesystem::exists(dir.File("a.acp.rtf")));
    }
}

// The tables come from --tables, else the current folder when it holds any of them, else
// $ACIP2RTF_TABLES, else those installed with the program (which the build tree holds in the
// same place); --version and --help name the folder chosen.
TEST_F(Cli, TablesAreFoundInTheirOrder)
{
    dir.Write("a.acp", "KA");
    for (const char* folder : {"env", "cwd"})
        std::filesystem::create_directory(dir.Path() / folder);
    dir.Write("env/Prefix.txt", "K e\n");
    dir.Write("cwd/Prefix.txt", "K c\n");
    const std::string env = "ACIP2RTF_TABLES=env";
    const std::string data = ACIP_SOURCE_DIR "/data";
    ASSERT_EQ(Acip2rtf(dir, "--tables '" + data + "' -o shipped.rtf a.acp").exitCode, 0);
    const std::string shipped = test::Body(ReadFile(dir.File("shipped.rtf")));
    ASSERT_NE(shipped, "(KA)");

    const struct {
        const char* name;
        std::string args, environment, cwd;  // cwd: the folder to run in, below dir
        std::string folder, body;            // the folder --version names, the document body
    } cases[] = {
        {"--tables first", "--tables tables", env, "cwd", "tables (from --tables)", "a"},
        {"then the current folder", "", env, "cwd", ". (the current folder)", "c"},
        {"then the environment", "", env, "", "env (from $ACIP2RTF_TABLES)", "e"},
        {"an empty variable is not set", "", "ACIP2RTF_TABLES=", "", "(installed with", shipped},
        {"then the installed tables", "", "", "", "(installed with the program)", shipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's own folder holds the input; the table folders are reached from it.
        TempDir run;
        std::filesystem::copy(dir.Path(), run.Path(), std::filesystem::copy_options::recursive);
        if (!c.cwd.empty())
            std::filesystem::copy(run.Path() / c.cwd, run.Path(),
                                  std::filesystem::copy_options::recursive);
        const std::string args = c.args + (c.args.empty() ? "" : " ");
        const Outcome version = Acip2rtf(run, args + "--version", c.environment);
        EXPECT_NE(version.out.find("\ntables: "), std::string::npos) << version.out;
        EXPECT_NE(version.out.find(c.folder), std::string::npos) << version.out;
        const Outcome help = Acip2rtf(run, args + "--help", c.environment);
        EXPECT_NE(help.out.find("\nTables: "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(c.folder), std::string::npos) << help.out;

        const Outcome converted = Acip2rtf(run, args + "a.acp", c.environment);
        EXPECT_EQ(converted.exitCode, 0);
        EXPECT_EQ(test::Body(ReadFile(run.File("a.acp.rtf"))), c.body);
    }
}

// "-" reads standard input and writes standard output, in every combination with files and
// through real pipes, giving the document of the file conversion byte for byte. The text is
// long enough to cross the read and write buffers many times.
TEST_F(Cli, StandardInputAndOutputGiveTheDocumentOfTheFile)
{
    const std::string text = "'" ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-4.acp'";
    const std::string tool = kTool + " --tables '" ACIP_SOURCE_DIR "/data' ";
    ASSERT_EQ(Shell(dir, tool + "-o file.rtf " + text).exitCode, 0);
    const std::string document = ReadFile(dir.File("file.rtf"));
    ASSERT_GT(document.size(), 3u * 65536);

    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"standard input to standard output", tool + "- <" + text + " >out.rtf"},
        {"-o - named", tool + "-o - - <" + text + " >out.rtf"},
        {"pipes on both sides", "cat " + text + " | " + tool + "- | cat >out.rtf"},
        {"a file to standard output", tool + "-o - " + text + " >out.rtf"},
        {"standard input to a file", tool + "-o out.rtf - <" + text},
        {"appended to what standard output holds",
         "echo old >out.rtf && " + tool + "- <" + text + " >>out.rtf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.File("out.rtf"));
        const Outcome run = Shell(dir, c.line);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        const std::string out = ReadFile(dir.File("out.rtf"));
        EXPECT_TRUE(out == document || out == "old\n" + document) << out.size();
    }
    // Standard output is written directly: no temporary file is left or made beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// EWTS and Unicode Tibetan give the document of the same text in ACIP, given with --from,
// recognised in a file (which is said), or through a pipe; and each form is written beside
// the input by --ewts, --unicode and --acip.
TEST_F(Cli, EveryInputFormGivesTheDocumentOfItsAcip)
{
    const std::string tables = "--tables '" ACIP_SOURCE_DIR "/data' ";
    const std::string acip = "BKRA SHIS BDE LEGS, KA KHA GA NGA PA,\r\n";
    const std::string ewts = "bkra shis bde legs/ ka kha ga nga pa/\r\n";
    const std::string unicode =
        "\xe0\xbd\x96\xe0\xbd\x80\xe0\xbe\xb2\xe0\xbc\x8b\xe0\xbd\xa4\xe0\xbd\xb2\xe0\xbd\xa6\xe0"
        "\xbc\x8b\xe0\xbd\x96\xe0\xbd\x91\xe0\xbd\xba\xe0\xbc\x8b\xe0\xbd\xa3\xe0\xbd\xba\xe0\xbd"
        "\x82\xe0\xbd\xa6\xe0\xbc\x8d \xe0\xbd\x80\xe0\xbc\x8b\xe0\xbd\x81\xe0\xbc\x8b\xe0\xbd\x82"
        "\xe0\xbc\x8b\xe0\xbd\x84\xe0\xbc\x8b\xe0\xbd\x94\xe0\xbc\x8d\n";
    dir.Write("text.acp", acip);
    ASSERT_EQ(Acip2rtf(dir, tables + "--ewts --unicode --acip text.acp").err, "");
    EXPECT_EQ(ReadFile(dir.File("text.acp.ewts.txt")), "bkra shis bde legs/_ka kha ga nga pa/\n");
    EXPECT_EQ(ReadFile(dir.File("text.acp.txt")), unicode);
    EXPECT_EQ(ReadFile(dir.File("text.acp.acip.txt")), "BKRA SHIS BDE LEGS, KA KHA GA NGA PA,\n");
    const std::string document = ReadFile(dir.File("text.acp.rtf"));

    dir.Write("given.txt", ewts);
    dir.Write("ewts.txt", ewts);
    dir.Write("unicode.txt", unicode);
    const struct {
        const char* name;
        std::string args;
        std::string err;
    } cases[] = {
        {"EWTS given", "--from ewts given.txt", ""},
        {"EWTS recognised", "ewts.txt",
         "acip2rtf: 'ewts.txt' holds EWTS, read as such (--from acip reads it as ACIP)\n"},
        {"Unicode recognised", "unicode.txt",
         "acip2rtf: 'unicode.txt' holds Unicode Tibetan, read as such (--from acip reads it as "
         "ACIP)\n"},
        {"the ACIP written, read back", "text.acp.acip.txt", ""},
        {"the EWTS written, given", "--from ewts text.acp.ewts.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Acip2rtf(dir, tables + c.args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, c.err);
        const std::string input = c.args.substr(c.args.rfind(' ') + 1);
        EXPECT_EQ(ReadFile(dir.File(input + ".rtf")), document);
    }
    // A pipe is read as ACIP unless --from says otherwise.
    const Outcome piped = Shell(dir, kTool + " " + tables + "--from ewts - <given.txt >piped.rtf");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(ReadFile(dir.File("piped.rtf")), document);
}

// What an input's form gets wrong is told at FILE:LINE:COLUMN of the input (the byte of a pipe),
// each with --warnings and counted without; a typographic apostrophe in ACIP is read as the
// ACIP one; a text that can't be read in its form is an error that names the file and says why.
TEST_F(Cli, WarningsOfEveryInputFormPointIntoTheInput)
{
    const std::string tables = "--tables '" ACIP_SOURCE_DIR "/data' ";
    dir.Write("typed.acp", "'I \xE2\x80\x99OD\r\nKA \x92OD\r\n");
    dir.Write("wrong.ewts", "ka kha\r\nkxa q+ka\r\n");
    dir.Write("wrong.txt", "\xe0\xbd\x80 \xd0\xb6\r\n\xff\xe0\xbd\x80\n");
    dir.Write("utf16.txt", std::string("K\0A\0 \0K\0H\0A\0", 12));
    const std::string apostrophe = "a typographic apostrophe, read as the ACIP \"'\"";
    const struct {
        const char* name;
        std::string args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"apostrophes, each", "--warnings --unicode typed.acp", 0,
         "acip2rtf: warning: typed.acp:1:4: " + apostrophe + "\n" +
             "acip2rtf: warning: typed.acp:2:4: " + apostrophe + "\n"},
        {"apostrophes, counted", "typed.acp", 0,
         "acip2rtf: warning: 'typed.acp': 2 typographic apostrophes read as the ACIP \"'\" (the "
         "first at typed.acp:1:4; --warnings shows each)\n"},
        {"EWTS that is not well formed", "--warnings --from ewts wrong.ewts", 0,
         "acip2rtf: warning: wrong.ewts:2:2: a character that is not EWTS (copied as it is)\n"
         "acip2rtf: warning: wrong.ewts:2:5: a character that is not EWTS (copied as it is)\n"
         "acip2rtf: warning: wrong.ewts:2:6: \"+\" that does not stand between two letters\n"},
        {"Unicode of another script, and no UTF-8", "--warnings --from unicode wrong.txt", 0,
         "acip2rtf: warning: wrong.txt:1:5: a character that is neither Tibetan nor Latin\n"
         "acip2rtf: warning: wrong.txt:1:5: a sign that ACIP cannot spell (written as [U+XXXX])\n"
         "acip2rtf: warning: wrong.txt:2:1: bytes that are not UTF-8 (written as [U+FFFD])\n"},
        {"UTF-16 without its mark", "--from unicode utf16.txt", 1,
         "acip2rtf: cannot read 'utf16.txt' as Unicode Tibetan: the text looks like UTF-16 (zero "
         "bytes between its letters), not UTF-8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Acip2rtf(dir, tables + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(
        ReadFile(dir.File("typed.acp.txt")),
        "\xe0\xbd\xa0\xe0\xbd\xb2\xe0\xbc\x8b\xe0\xbd\xa0\xe0\xbd\xbc\xe0\xbd\x91\xe0\xbc\x8b\n"
        "\xe0\xbd\x80\xe0\xbc\x8b\xe0\xbd\xa0\xe0\xbd\xbc\xe0\xbd\x91\xe0\xbc\x8b\n");
}

// --to FORMAT writes the output of FORMAT alone, of a file or of standard input, to standard
// output, through pipes, for every format there is: the bytes that the tool writes into that
// output's file, and no other file.
TEST_F(Cli, EachOutputGoesToStandardOutputWithTo)
{
    const std::string text = ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-4.acp");
    const std::string tool = kTool + " --tables '" ACIP_SOURCE_DIR "/data' ";
    // The files of every output, as a run that asks for them all writes them.
    dir.Write("in.acp", text);
    std::string all = tool + "-o file.rtf";
    for (const OutputFormat* format : OutputFormats()) all += " --" + std::string(format->name);
    ASSERT_EQ(Shell(dir, all + " in.acp").exitCode, 0);
    std::map<std::string, std::string> files{{"rtf", ReadFile(dir.File("file.rtf"))}};
    for (const OutputFormat* format : OutputFormats())
        files[std::string(format->name)] =
            ReadFile(dir.File(format->pathFor("in.acp", "file.rtf")));

    for (const std::string& format : cli::MainFormats()) {
        for (const std::string& line : {tool + "--to " + format + " in.acp >out",
                                        "cat in.acp | " + tool + "--to=" + format + " - | cat >out",
                                        tool + "--to " + format + " -o - - <in.acp >out"}) {
            SCOPED_TRACE(line);
            TempDir run;
            run.Write("in.acp", text);
            const Outcome outcome = Shell(run, line);
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(outcome.err, "");
            const std::string out = ReadFile(run.File("out"));
            EXPECT_FALSE(out.empty());
            EXPECT_TRUE(out == files[format]) << test::FirstDifference(files[format], out);
            std::vector<std::string> written;
            for (const auto& entry : std::filesystem::directory_iterator(run.Path()))
                written.push_back(entry.path().filename().string());
            std::sort(written.begin(), written.end());
            EXPECT_EQ(written, (std::vector<std::string>{"cli.err", "in.acp", "out"}));
        }
    }
}

// The other outputs of a run whose main output goes to standard output are written to their
// files: beside a file input, or after -o's file for standard input, which has no name.
TEST_F(Cli, OtherOutputsGoBesideTheMainOne)
{
    const std::string text = ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-2.acp");
    const std::string tool = kTool + " --tables '" ACIP_SOURCE_DIR "/data' ";
    dir.Write("in.acp", text);
    ASSERT_EQ(Shell(dir, tool + "--unicode --unicode-rtf in.acp").exitCode, 0);
    const std::map<std::string, std::string> made{
        {"rtf", ReadFile(dir.File("in.acp.rtf"))},
        {"txt", ReadFile(dir.File("in.acp.txt"))},
        {"unicode.rtf", ReadFile(dir.File("in.acp.unicode.rtf"))}};
    const struct {
        std::string line;
        std::map<std::string, std::string> files;  // each file written and what it holds
    } cases[] = {
        {"-o - --unicode in.acp >doc", {{"doc", "rtf"}, {"in.acp.txt", "txt"}}},
        {"--to unicode-rtf --unicode in.acp | cat >u",
         {{"u", "unicode.rtf"}, {"in.acp.txt", "txt"}}},
        {"-o out.rtf --unicode --unicode-rtf - <in.acp",
         {{"out.rtf", "rtf"}, {"out.txt", "txt"}, {"out.unicode.rtf", "unicode.rtf"}}},
        {"--to unicode -o out.txt --unicode-rtf - <in.acp",
         {{"out.txt", "txt"}, {"out.unicode.rtf", "unicode.rtf"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir run;
        run.Write("in.acp", text);
        const Outcome outcome = Shell(run, tool + c.line);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.err, "");
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(run.Path())) {
            const std::string name = entry.path().filename().string();
            if (name == "in.acp" || name == "cli.err") continue;
            ++files;
            ASSERT_TRUE(c.files.count(name)) << name;
            EXPECT_TRUE(ReadFile(entry.path().string()) == made.at(c.files.at(name))) << name;
        }
        EXPECT_EQ(files, c.files.size());
    }
}

// A standard stream that can't be used is one error and exit code 1, however it fails; the
// reader of a pipe going away included (no silent end by SIGPIPE).
TEST_F(Cli, StandardStreamErrorsAreOneMessage)
{
    dir.Write("a.acp", "KA");
    const std::string text = "'" ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-4.acp'";
    const std::string tool = kTool + " --tables tables ";
    const struct {
        std::string line;  // writes the tool's exit code to "status"
        std::string err;
    } cases[] = {
        {tool + "-o - a.acp >&-; echo $? >status",
         "acip2rtf: cannot write 'standard output': Bad file descriptor\n"},
        {tool + "-o - a.acp >/dev/full; echo $? >status",
         "acip2rtf: cannot write 'standard output': No space left on device\n"},
        {"{ " + tool + "-o - " + text + "; echo $? >status; } | head -c 10 >/dev/null",
         "acip2rtf: cannot write 'standard output': Broken pipe\n"},
        {tool + "- <&- >out.rtf; echo $? >status",
         "acip2rtf: cannot open 'standard input': Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome run = Shell(dir, c.line);
        EXPECT_EQ(ReadFile(dir.File("status")), "1\n");
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(Cli, WarningsShowALongClusterByItsFirstBytesAndItsLength)
{
    const std::string q(100000, 'Q');
    dir.Write("a.acp", "KA\r\n KQ KA " + q + "A KA\r\n");
    const Outcome run = Acip2rtf(dir, "--tables tables --warnings a.acp");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "a.acp:2:2: KQ\na.acp:2:8: " + q.substr(0, 64) + "... (100000 bytes)\n");
    EXPECT_NE(ReadFile(dir.File("a.acp.rtf")).find("(" + q + "A)"), std::string::npos);
}

// A warning's line is counted as the converter ends lines: at CR LF, a lone CR or a lone LF.
TEST_F(Cli, WarningsCountLinesAsTheConverterEndsThem)
{
    const struct {
        const char* text;
        const char* err;
    } cases[] = {
        {"KA\nKQ", "a.acp:2:1: KQ\n"},
        {"KA\r\nKQ", "a.acp:2:1: KQ\n"},
        {"KA\rKQ", "a.acp:2:1: KQ\n"},
        {"KA\r\r KQ", "a.acp:3:2: KQ\n"},
        {"KA\n\r KQ", "a.acp:3:2: KQ\n"},
        {"KA\r\n\nKQ", "a.acp:3:1: KQ\n"},
        {"KQ\r\nKA\rKQ", "a.acp:1:1: KQ\na.acp:3:1: KQ\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        dir.Write("a.acp", c.text);
        const Outcome run = Acip2rtf(dir, "--tables tables --warnings a.acp");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, c.err);
    }
}

// A cluster's bytes that a terminal would take as controls are shown escaped, so that a
// warning can't reset or recolour the terminal; UTF-8 letters stay letters.
TEST_F(Cli, WarningsShowControlBytesEscaped)
{
    dir.Write("a.acp",
              "KA \x1b"
              "c KA \x7fK\x01 \xc2\x9bX \xe0\xbd\x80 \xe9Q\r\n");
    const Outcome run = Acip2rtf(dir, "--tables tables --warnings a.acp");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err,
              "a.acp:1:4: \\x1bc\n"
              "a.acp:1:10: \\x7fK\\x01\n"
              "a.acp:1:14: \\xc2\\x9bX\n"
              "a.acp:1:18: \xe0\xbd\x80\n"
              "a.acp:1:22: \\xe9Q\n");
    // The document has the bytes as they are.
    EXPECT_NE(ReadFile(dir.File("a.acp.rtf"))
                  .find("(\x1b"
                        "c)"),
              std::string::npos);
}

// The warnings of a pipe have the lines and columns of the file: they are counted from the
// bytes as the conversion reads them, across its buffers, CR LF pairs split between reads and
// clusters longer than a buffer among them. Standard input is named so in them.
TEST_F(Cli, WarningsOfAPipeHaveTheLinesOfTheFile)
{
    // With the fixture tables, which know K alone, nearly every cluster of a corpus text is
    // unknown: warnings all through its 300 kB.
    std::string text = ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-4.acp");
    const std::string tail = "KA\r\n KA " + std::string(200000, 'Q') + "A\r\nKQ\rKQ\n\rKQ";
    text += tail;
    dir.Write("q.acp", text);
    const std::string tool = kTool + " --tables tables --warnings ";
    ASSERT_EQ(Shell(dir, tool + "-o file.rtf q.acp").exitCode, 0);
    const std::string fromFile = ReadFile(dir.File("cli.err"));
    ASSERT_GT(std::count(fromFile.begin(), fromFile.end(), '\n'), 10000);
    auto renamed = [&](const std::string& name) {
        return std::regex_replace(fromFile, std::regex("^q\\.acp:", std::regex::multiline),
                                  name + ":");
    };
    const struct {
        std::string line;
        std::string name;  // of the input in the warnings
    } cases[] = {
        {"cat q.acp | " + tool + "-o pipe.rtf -", "standard input"},
        {"cat q.acp | " + tool + "--to unicode - >/dev/null", "standard input"},
        {tool + "-o pipe.rtf - <q.acp", "standard input"},
        {"cat q.acp | " + tool + "-o pipe.rtf /dev/stdin", "/dev/stdin"},
        {"mkfifo fifo && { cat q.acp >fifo & } && " + tool + "-o pipe.rtf fifo", "fifo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::filesystem::remove(dir.File("fifo"));
        const Outcome run = Shell(dir, c.line);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.err == renamed(c.name)) << test::FirstDifference(renamed(c.name), run.err);
    }
    // The text ends in a line end: the tail's lines follow its own.
    const std::regex lineEnd("\r\n|\r|\n");
    const auto last = std::distance(
        std::sregex_iterator(text.begin(), text.end() - std::ssize(tail), lineEnd), {});
    auto at = [&](long line, int column, const std::string& cluster) {
        return "q.acp:" + std::to_string(last + line) + ":" + std::to_string(column) + ": " +
               cluster + "\n";
    };
    EXPECT_TRUE(fromFile.ends_with(at(2, 5, std::string(64, 'Q') + "... (200000 bytes)") +
                                   at(3, 1, "KQ") + at(4, 1, "KQ") + at(6, 1, "KQ")))
        << fromFile.substr(fromFile.size() - 300);
}

// Three lines of a real text through the tool, with tables that know their clusters (first
// clusters in upper case, following ones in lower case). ACIP_UPDATE_GOLDEN=1 writes the

TEST_F(Cli, WarningsOfAPipeHaveTheLinesOfTheFileThroughTheShippedTables)
{
    // With the shipped tables, the text's syllables are read many at a time, across refills of
    // the input's buffer; an unknown cluster on every 40th line is told at that line.
    std::istringstream corpus(ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-4.acp"));
    std::string text, line, expected;
    for (int number = 1; std::getline(corpus, line); ++number) {
        if (number % 40 == 0) {
            line = "XQZ " + line;
            expected += "standard input:" + std::to_string(number) + ":1: XQZ\n";
        }
        text += line + '\n';
    }
    dir.Write("q.acp", text);
    const std::string tool = kTool + " --tables '" ACIP_SOURCE_DIR "/data' --warnings ";
    ASSERT_EQ(Shell(dir, tool + "-o file.rtf q.acp").exitCode, 0);
    const Outcome run = Shell(dir, "cat q.acp | " + tool + "--unicode -o pipe.rtf -");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err == expected) << test::FirstDifference(expected, run.err);
    EXPECT_EQ(ReadFile(dir.File("pipe.rtf")), ReadFile(dir.File("file.rtf")));
}
// expected document anew; a new one is read through by hand before it is committed.
TEST(EndToEnd, RealTextMatchesItsCheckedDocument)
{
    TempDir dir;
    const std::filesystem::path source = ACIP_SOURCE_DIR "/tests/end-to-end";
    const std::string golden = (source / "expected.rtf").string();
    std::filesystem::copy(source / "input.acp", dir.Path() / "input.acp");
    const Outcome run =
        Acip2rtf(dir, "--tables '" + (source / "tables").string() + "' -o out.rtf input.acp");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string document = ReadFile(dir.File("out.rtf"));
    if (std::getenv("ACIP_UPDATE_GOLDEN"))
        std::filesystem::copy_file(dir.File("out.rtf"), golden,
                                   std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(document, ReadFile(golden));
}

TEST_F(Cli, UsageAndErrorsOfTheCommandLine)
{
    const Outcome help = Acip2rtf(dir, "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: acip2rtf [options] INPUT..."));
    const Outcome version = Acip2rtf(dir, "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("acip2rtf "));

    const Outcome formats = Acip2rtf(dir, "--list-formats");
    EXPECT_EQ(formats.exitCode, 0);
    std::string names;
    for (const std::string& name : cli::MainFormats()) names += name + "\n";
    EXPECT_EQ(formats.out, names);

    // Each wrong command line is one message (OptionsTest has them all), exit code 2, and
    // nothing written.
    const struct {
        std::string args;
        std::string err;
    } errors[] = {
        {"", "acip2rtf: no input file given\n"},
        {"--frobnicate a.acp", "acip2rtf: unknown option '--frobnicate'\n"},
        {"a.acp --tables", "acip2rtf: option '--tables' needs a value\n"},
        {"-j x a.acp", "acip2rtf: -j needs a number of jobs, not 'x'\n"},
        {"--to=pdf a.acp",
         "acip2rtf: --to needs rtf, unicode, unicode-rtf, ewts or acip, not 'pdf'\n"},
        {"-q --warnings a.acp",
         "acip2rtf: -q shows no warnings and --warnings asks for them: give one of them\n"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.args);
        const Outcome run = Acip2rtf(dir, e.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, e.err + "Try 'acip2rtf --help'.\n");
        EXPECT_FALSE(std::filesystem::exists(dir.File("a.acp.rtf")));
    }
}

}  // namespace
}  // namespace acip
