// The buffered file stream: reading across buffer refills with backward seeks, errors that name
// the file and the reason, and the replace-when-complete behaviour of created files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <span>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileStream.h"
#include "platform/ZeroTable.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using test::ReadFile;
using test::TempDir;

std::string Pattern(std::size_t n)
{
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(FileStream, ReadsByteWiseWithBackwardSeeksAcrossRefills)
{
    TempDir dir;
    const std::string bytes = Pattern(200 * 1024 + 17);
    FileStream in(dir.Write("big.bin", bytes), fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(in.Size(), static_cast<std::int64_t>(bytes.size()));

    std::string seen;
    std::uint8_t b = 0;
    std::int64_t step = 0;
    while (in.Read(&b, 1) == 1) {
        seen.push_back(static_cast<char>(b));
        // Every few bytes go back 1 to 4 bytes and read them again, as the converter does.
        if (++step % 5 == 0) {
            const std::int64_t back = 1 + step % 4;
            in.Seek(-back, SeekOrigin::Current);
            for (std::int64_t i = 0; i < back; ++i) {
                ASSERT_EQ(in.Read(&b, 1), 1);
                ASSERT_EQ(static_cast<char>(b), bytes[seen.size() - back + i]);
            }
        }
    }
    EXPECT_EQ(seen, bytes);
    EXPECT_EQ(in.Read(&b, 1), 0);
    EXPECT_EQ(in.Seek(0, SeekOrigin::Current), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(in.Seek(3, SeekOrigin::Begin), 3);
    ASSERT_EQ(in.Read(&b, 1), 1);
    EXPECT_EQ(static_cast<char>(b), bytes[3]);
}

// A stream over bytes in memory and one over a file holding them take the same random walk of
// reads, short and long, seeks back and forth and peeks, and must see the same at every step.
// A file that shrinks or grows while it is read raises an error where that shows: when a read
// finds its end too soon, or at its old end, which it no longer has.
TEST(FileStream, AFileThatChangesSizeWhileReadIsAnError)
{
    const std::string bytes = Pattern(200 * 1024);
    const struct {
        const char* name;
        std::uintmax_t size;   // set after the first 70 KB are read
        std::size_t readable;  // bytes read before the error
    } cases[] = {
        {"shrinks below the position", 50 * 1024, 70 * 1024},
        {"shrinks after the position", 100 * 1024, 100 * 1024},
        {"grows", 300 * 1024, 200 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Write("in.acp", bytes);
        FileStream in(path, fmOpenRead);
        std::string read(70 * 1024, '\0');
        ASSERT_EQ(in.Read(read.data(), 70 * 1024), 70 * 1024);
        std::filesystem::resize_file(path, c.size);
        try {
            for (char byte; in.Read(&byte, 1) == 1;) {
            }
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot read '" + path + "': it changed size while it was read (204800 " +
                          "bytes when opened, " + std::to_string(c.size) + " now)");
        }
    }

    // A file read to its end as it was when opened is no error, also when read twice.
    TempDir dir;
    FileStream in(dir.Write("in.acp", bytes), fmOpenRead);
    std::string all(bytes.size() + 10, '\0');
    EXPECT_EQ(in.Read(all.data(), static_cast<std::int32_t>(all.size())), 200 * 1024);
    EXPECT_EQ(in.Read(all.data(), 1), 0);
}

TEST(FileStream, MemorySourceReadsAsTheFileOfItsBytes)
{
    TempDir dir;
    const std::string bytes = Pattern(140 * 1024 + 5);
    FileStream file(dir.Write("in.bin", bytes), fmOpenRead | fmShareDenyNone);
    FileStream memory(MemorySource{bytes});
    EXPECT_EQ(memory.Size(), file.Size());

    std::mt19937 random(12);
    char a[300], b[300];
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        switch (random() % 6) {
        case 0:
        case 1: ASSERT_EQ(memory.ReadByte(), file.ReadByte()); break;
        case 2: {
            const auto n = static_cast<std::int32_t>(random() % 300);
            const std::int32_t got = file.Read(a, n);
            ASSERT_EQ(memory.Read(b, n), got);
            ASSERT_EQ(std::string(b, got), std::string(a, got));
            break;
        }
        case 3: {
            // Back a few bytes, as the converter moves, or now and then anywhere.
            const std::int64_t here = file.Position();
            const std::int64_t to = random() % 50 == 0
                                        ? static_cast<std::int64_t>(random() % bytes.size())
                                        : std::max<std::int64_t>(0, here - random() % 5);
            ASSERT_EQ(memory.Seek(to, SeekOrigin::Begin), file.Seek(to, SeekOrigin::Begin));
            break;
        }
        case 4:
        case 5: {
            // A long read, which a file reads into the caller's memory once its buffer is used
            // up, as the buffered readers built on the stream read.
            std::string x(40000 + random() % 40000, '\0'), y(x.size(), '\0');
            const auto n = static_cast<std::int32_t>(x.size());
            const std::int32_t got = file.Read(x.data(), n);
            ASSERT_EQ(memory.Read(y.data(), n), got);
            ASSERT_TRUE(x.compare(0, got, y, 0, got) == 0);
            if (random() % 3 == 0) {
                const auto to = static_cast<std::int64_t>(random() % bytes.size());
                ASSERT_EQ(memory.Seek(to, SeekOrigin::Begin), file.Seek(to, SeekOrigin::Begin));
            }
            break;
        }
        }
        ASSERT_EQ(memory.Position(), file.Position());
    }
    memory.Seek(static_cast<std::int64_t>(bytes.size()), SeekOrigin::Begin);
    std::uint8_t byte = 0;
    EXPECT_EQ(memory.Read(&byte, 1), 0);
    EXPECT_EQ(memory.ReadByte(), -1);
}

TEST(FileStream, MemorySinkHoldsWhatAFileWouldAfterCommit)
{
    TempDir dir;
    const std::string big = Pattern(150 * 1024);  // more than one buffer in one write
    std::string sink = "kept ";
    FileStream file(dir.File("out.bin"), fmCreate);
    FileStream memory(MemorySink{sink});
    for (FileStream* out : {&file, &memory}) {
        out->Write("new", 3);
        for (int i = 0; i < 30000; ++i) out->Write(big.data() + i, 1 + i % 7);
        out->Write(big.data(), static_cast<std::int32_t>(big.size()));
    }
    EXPECT_EQ(memory.Seek(0, SeekOrigin::Current), file.Seek(0, SeekOrigin::Current));
    file.Commit();
    memory.Commit();
    EXPECT_EQ(sink, "kept " + ReadFile(dir.File("out.bin")));
}

// Bytes made in place in the buffer (Room, Wrote) and written as blocks of any size, half the
// buffer and more going out at once, give the file and the string the same bytes in order.
TEST(FileStream, BytesMadeInPlaceAndBlocksOfAnySizeKeepTheirOrder)
{
    TempDir dir;
    const std::string big = Pattern(150 * 1024);
    std::string expected, sink;
    FileStream file(dir.File("out.bin"), fmCreate);
    FileStream memory(MemorySink{sink});
    std::mt19937 random(5);
    for (int i = 0; i < 3000; ++i) {
        const std::size_t at = random() % 1000,
                          length = random() % 3 == 0 ? random() % 70000 : random() % 200;
        const std::string_view bytes = std::string_view(big).substr(at, length);
        expected += bytes;
        const bool inPlace = random() % 2 == 0 && length <= 32 * 1024;
        for (FileStream* out : {&file, &memory}) {
            if (inPlace) {
                const std::span<char> room = out->Room(length);
                ASSERT_GE(room.size(), length);
                std::memcpy(room.data(), bytes.data(), length);
                out->Wrote(room.data() + length);
            } else {
                out->Write(bytes.data(), static_cast<std::int32_t>(length));
            }
        }
    }
    EXPECT_EQ(file.Seek(0, SeekOrigin::Current), static_cast<std::int64_t>(expected.size()));
    file.Commit();
    memory.Commit();
    EXPECT_TRUE(ReadFile(dir.File("out.bin")) == expected);
    EXPECT_TRUE(sink == expected);
}

// The memos' tables, small (calloc) and of huge pages (mmap): zero bytes, aligned as their
// slots want, every slot writable.
TEST(ZeroTable, IsZeroAlignedAndWritableAtAnySize)
{
    struct alignas(64) Slot {
        std::uint64_t words[8];
    };
    for (const std::size_t count : {std::size_t{1}, std::size_t{1000}, std::size_t{65536 + 3}}) {
        SCOPED_TRACE(count);
        const ZeroTable<Slot> table(count);
        ASSERT_TRUE(table);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.Data()) % 64, 0u);
        for (std::size_t i = 0; i < count; i += 97) {
            for (const std::uint64_t word : table[i].words) ASSERT_EQ(word, 0u);
            table[i].words[7] = i;
        }
        EXPECT_EQ(table[count - 1].words[0], 0u);
        table[count - 1].words[0] = 1;
    }
}

TEST(FileStream, ErrorsNameTheFileAndTheReason)
{
    TempDir dir;
    const std::string missing = dir.File("missing.acp");
    struct Case {
        std::string path;
        std::uint16_t mode;
        std::string message;
    } cases[] = {
        {missing, fmOpenRead | fmShareDenyNone,
         "cannot open '" + missing + "': No such file or directory"},
        {dir.Path().string(), fmOpenRead | fmShareDenyNone,
         "cannot open '" + dir.Path().string() + "': Is a directory"},
        {dir.File("no/such/dir/out.rtf"), fmCreate,
         "cannot create '" + dir.File("no/such/dir/out.rtf") + "': No such file or directory"},
        // A loop of links is no name to make a file by: it stays the loop it was.
        {dir.File("l1"), fmCreate,
         "cannot create '" + dir.File("l1") + "': Too many levels of symbolic links"},
    };
    std::filesystem::create_symlink("l1", dir.File("l2"));
    std::filesystem::create_symlink("l2", dir.File("l1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            FileStream stream(c.path, c.mode);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A file that the user may not write is not replaced, though the folder would allow the
// rename: as the shell refuses "echo x >file", so does a created stream, at once. Run as a
// user other than root, who may write any file.
TEST(FileStream, AFileTheUserMayNotWriteIsNotReplaced)
{
    TempDir dir;
    const std::string target = dir.Write("kept.rtf", "earlier document");
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::chown(dir.Path().c_str(), 65534, 65534) != 0 ||
                                 ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        try {
            FileStream out(target, fmCreate);
            out.Write("new", 3);
            out.Commit();
            ::_exit(1);
        } catch (const FileError& e) {
            ::_exit(std::string(e.what()) == "cannot write '" + target + "': Permission denied" &&
                            e.Error() == EACCES
                        ? 0
                        : 2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced; 2: another error; 3: no user to be";
    EXPECT_EQ(ReadFile(target), "earlier document");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FileStream, CreatedFileReplacesTargetOnlyOnCommit)
{
    TempDir dir;
    const std::string target = dir.Write("out.rtf", "earlier document");
    {
        FileStream out(target, fmCreate);
        out.Write("new", 3);
        EXPECT_EQ(ReadFile(target), "earlier document");
    }  // destroyed without Commit: the target stays, the temporary file goes
    EXPECT_EQ(ReadFile(target), "earlier document");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);

    FileStream out(target, fmCreate);
    const std::string big = Pattern(150 * 1024);  // more than one buffer
    out.Write("new", 3);
    out.Write(big.data(), static_cast<std::int32_t>(big.size()));
    EXPECT_EQ(out.Seek(0, SeekOrigin::Current), static_cast<std::int64_t>(3 + big.size()));
    out.Commit();
    EXPECT_EQ(ReadFile(target), "new" + big);
}

TEST(FileStream, CommitWritesThroughASymbolicLink)
{
    TempDir dir;
    const std::string real = dir.Write("real.rtf", "old");
    const std::string link = dir.File("link.rtf");
    std::filesystem::create_symlink(real, link);
    FileStream out(link, fmCreate);
    out.Write("new", 3);
    out.Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");
}

TEST(FileStream, WriteFailureIsReported)
{
    FileStream out("/dev/full", fmCreate);
    out.Write("x", 1);
    try {
        out.Commit();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write '/dev/full': No space left on device");
    }
}

// Outputs against the input and against each other, however the paths spell them.
TEST(OutputGuard, RefusesAnOutputThatIsTheInputOrAnotherOutput)
{
    TempDir dir;
    namespace fs = std::filesystem;
    dir.Write("a.acp", "KA");
    dir.Write("x.acp.rtf", "earlier document");
    fs::create_directory(dir.Path() / "sub");
    fs::create_hard_link(dir.File("a.acp"), dir.File("hard.acp"));
    fs::create_symlink("a.acp", dir.File("a.acp.txt"));
    fs::create_symlink("x.acp.rtf", dir.File("x.acp.txt"));
    fs::create_symlink("new.rtf", dir.File("dangling"));
    fs::create_symlink("sub/../new.rtf", dir.File("dangling2"));

    const auto input = [&](const char* name) {
        return "it is the input file '" + dir.File(name) + "'";
    };
    const auto output = [&](const char* name) {
        return "it is the same file as the output '" + dir.File(name) + "'";
    };
    const struct {
        const char* input;
        std::vector<const char*> outputs;
        std::string refusal;  // why the last output is refused; empty: none is
    } cases[] = {
        {"a.acp", {"a.acp.rtf", "a.acp.txt"}, input("a.acp")},  // a link to the input
        {"a.acp", {"hard.acp"}, input("a.acp")},                // a hard link
        {"hard.acp", {"sub/../a.acp"}, input("hard.acp")},
        {"a.acp.txt", {"./a.acp"}, input("a.acp.txt")},
        {"x.acp", {"x.acp.rtf", "x.acp.txt"}, output("x.acp.rtf")},  // a link to an output
        {"a.acp", {"b.acp.txt", "b.acp.txt"}, output("b.acp.txt")},  // neither there yet
        {"a.acp", {"new.rtf", "sub/../new.rtf"}, output("new.rtf")},
        {"a.acp", {"dangling", "new.rtf"}, output("dangling")},  // where the link leads
        {"a.acp", {"dangling", "dangling2"}, output("dangling")},
        {"a.acp", {"a.acp.rtf", "x.acp.rtf", "new.rtf", "sub/new.rtf"}, ""},
        {"none.acp", {"none.acp.rtf", "none.acp.txt"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " -> " + c.outputs.back());
        OutputGuard guard(dir.File(c.input));
        for (std::size_t i = 0; i + 1 < c.outputs.size(); ++i) guard.Add(dir.File(c.outputs[i]));
        const std::string last = dir.File(c.outputs.back());
        try {
            guard.Add(last);
            EXPECT_EQ(c.refusal, "");
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot write '" + last + "': " + c.refusal);
        }
    }
}

// A batch: every output against every input, and against the outputs of the conversions
// before; a refused conversion claims none of its outputs.
TEST(OutputGuard, ABatchChecksEachConversionAgainstAllOfIt)
{
    TempDir dir;
    for (const char* name : {"x", "x.rtf", "b", "b.unicode"}) dir.Write(name, "KA");
    const auto path = [&](const char* name) { return dir.File(name); };
    OutputGuard guard;
    for (const char* input : {"x", "x.rtf", "b", "b.unicode", "c"}) guard.AddInput(path(input));
    const auto refusal = [&](const char* input, std::vector<std::string> outputs) -> std::string {
        try {
            guard.AddAll(outputs, path(input));
            return "";
        } catch (const FileError& e) {
            return e.what();
        }
    };
    EXPECT_EQ(refusal("x", {path("x.rtf")}),
              "cannot write '" + path("x.rtf") + "': it is the input file '" + path("x.rtf") + "'");
    EXPECT_EQ(refusal("x.rtf", {path("x.rtf.rtf")}), "");
    EXPECT_EQ(refusal("b", {path("b.rtf"), path("b.unicode.rtf")}), "");
    EXPECT_EQ(refusal("b.unicode", {path("b.unicode.rtf"), path("b.unicode.unicode.rtf")}),
              "cannot write '" + path("b.unicode.rtf") + "': it is the same file as the output '" +
                  path("b.unicode.rtf") + "' of '" + path("b") + "'");
    // The refused conversion's second output was not taken: another may have it.
    EXPECT_EQ(refusal("c", {path("b.unicode.unicode.rtf"), path("./c.rtf")}), "");
    EXPECT_EQ(refusal("c", {path("c.rtf")}), "cannot write '" + path("c.rtf") +
                                                 "': it is the same file as the output '" +
                                                 path("./c.rtf") + "'");
}

}  // namespace
}  // namespace acip
