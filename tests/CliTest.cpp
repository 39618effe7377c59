// The command-line tool, run as a real process: outputs, exit codes and one-line errors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include <chrono>
#include <csignal>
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

// Whether a temporary file of the tool's is in dir (a name that begins with a dot).
bool HoldsTemporaryFile(const TempDir& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string()[0] == '.') return true;
    return false;
}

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
        TempDir run;
        std::filesystem::copy(dir.Path() / "tables", run.Path() / "tables");
        run.Write("in.acp.rtf", "earlier document");
        const bool sizeLimit = c.signal == SIGXFSZ;
        // The tool reads a pipe that the test keeps open, so that it is still writing when
        // the signal comes; under a file size limit, it meets the limit by itself.
        if (sizeLimit)
            run.Write("in.acp", text);
        else
            ASSERT_EQ(::mkfifo(run.File("in.acp").c_str(), 0600), 0);

        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit noCore{0, 0}, limit{40000, 40000};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (sizeLimit) ::setrlimit(RLIMIT_FSIZE, &limit);
            const int null = ::open("/dev/null", O_WRONLY);
            if (::chdir(run.Path().c_str()) != 0 || null < 0 || ::dup2(null, 2) < 0) ::_exit(126);
            ::execl(ACIP2RTF_PATH, "acip2rtf", "--tables", "tables", "in.acp", nullptr);
            ::_exit(127);
        }
        int pipe = -1;
        if (!sizeLimit) {
            // Open the pipe once the tool has, give it some text, wait for its temporary file.
            for (int i = 0; i < 1000 && pipe < 0; ++i) {
                pipe = ::open(run.File("in.acp").c_str(), O_WRONLY | O_NONBLOCK);
                if (pipe < 0) ::usleep(10000);
            }
            EXPECT_GE(pipe, 0);
            EXPECT_EQ(::write(pipe, text.data(), 30000), 30000);
            for (int i = 0; i < 1000 && !HoldsTemporaryFile(run); ++i) ::usleep(10000);
            EXPECT_TRUE(HoldsTemporaryFile(run));
            ::kill(pid, c.signal);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (pipe >= 0) ::close(pipe);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_FALSE(HoldsTemporaryFile(run));
        EXPECT_EQ(ReadFile(run.File("in.acp.rtf")), "earlier document");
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

    const struct {
        std::string args;
        int exitCode;
        std::string err;
    } refused[] = {
        {"--unicode-rtf -o - a.acp", 2,
         "acip2rtf: --unicode-rtf needs a document file, not standard output (-o -)\n"
         "Try 'acip2rtf --help'.\n"},
        {"--unicode-rtf -o a.rtf a.unicode.rtf", 1,
         "acip2rtf: cannot write 'a.unicode.rtf': it is the input file 'a.unicode.rtf'\n"},
    };
    dir.Write("a.unicode.rtf", "KA");
    for (const auto& r : refused) {
        SCOPED_TRACE(r.args);
        const Outcome run = Acip2rtf(dir, "--tables tables " + r.args);
        EXPECT_EQ(run.exitCode, r.exitCode);
        EXPECT_EQ(run.err, r.err);
    }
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

// On a terminal the tool draws one progress line, at most ten times a second and at the end,
// not a line for every 2000 bytes; the window's status texts are not the terminal's.
TEST_F(Cli, ProgressOnATerminalIsOneLineDrawnAtMostTenTimesASecond)
{
    std::string text;
    while (text.size() < 4'000'000) text += "KA KHA GA NGA\r\n";
    dir.Write("big.acp", text);
    const auto start = std::chrono::steady_clock::now();
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
        ::execl(ACIP2RTF_PATH, "acip2rtf", "--tables", "tables", "big.acp", nullptr);
        ::_exit(127);
    }
    std::string shown;
    char chunk[4096];
    for (ssize_t n; (n = ::read(terminal, chunk, sizeof chunk)) > 0;) shown.append(chunk, n);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(terminal);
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
        {"KA\nKQ", "a.acp:2:1: KQ\n"},          {"KA\r\nKQ", "a.acp:2:1: KQ\n"},
        {"KA\rKQ", "a.acp:2:1: KQ\n"},          {"KA\r\r KQ", "a.acp:3:2: KQ\n"},
        {"KA\n\r KQ", "a.acp:3:2: KQ\n"},       {"KA\r\n\nKQ", "a.acp:3:1: KQ\n"},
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

// Three lines of a real text through the tool, with tables that know their clusters (first
// clusters in upper case, following ones in lower case). ACIP_UPDATE_GOLDEN=1 writes the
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

    const struct {
        std::string args;
        std::string err;
    } errors[] = {
        {"", "acip2rtf: no input file given\n"},
        {"--frobnicate a.acp", "acip2rtf: unknown option '--frobnicate'\n"},
        {"a.acp --tables", "acip2rtf: option --tables needs a value\n"},
        {"--tables '' a.acp", "acip2rtf: --tables needs a folder, not an empty name\n"},
        {"- a.acp", "acip2rtf: standard input ('-') can only be converted on its own\n"},
        {"--unicode -o - a.acp",
         "acip2rtf: --unicode needs a document file, not standard output (-o -)\n"},
        {"--unicode -", "acip2rtf: --unicode needs an input file, not standard input ('-')\n"},
        {"--warnings -o b.rtf -",
         "acip2rtf: --warnings needs an input file, not standard input ('-')\n"},
        {"-j x a.acp", "acip2rtf: -j needs a number of jobs, not 'x'\n"},
        {"-o '' a.acp", "acip2rtf: -o needs a file name, not an empty name\n"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.args);
        const Outcome run = Acip2rtf(dir, e.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, e.err + "Try 'acip2rtf --help'.\n");
    }
}

}  // namespace
}  // namespace acip
