#pragma once

// Cluster tables: each maps an ACIP cluster, spelled as the syllable reader collects it, to its
// glyph string, the bytes that draw the cluster in a glyph font.
//
// Table files are whitespace-separated pairs of tokens (cluster, glyph string); the bytes 9 to 13
// and 32 separate tokens, every other byte may occur in one. Entries are filed under the
// cluster's own bytes, letter case and bytes 128 to 255 included. (A key spelled as each byte's
// signed decimal value followed by "+", as in "75+89+" for K, Y, is one to one with the bytes, so
// filing by bytes finds exactly the same entries without building a key.)

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace acip {

class ClusterTable {
public:
    ClusterTable() = default;
    ClusterTable(ClusterTable&& other) noexcept { *this = std::move(other); }
    ClusterTable& operator=(ClusterTable&& other) noexcept;
    ClusterTable(const ClusterTable&) = delete;
    ClusterTable& operator=(const ClusterTable&) = delete;

    // Files glyphs under cluster; a cluster that is there already keeps its first glyphs.
    void Add(std::string_view cluster, std::string_view glyphs);
    // Makes room for count entries in all, and for arenaBytes more bytes of them, so that
    // adding them grows nothing.
    void Reserve(std::size_t count, std::size_t arenaBytes = 0);
    std::size_t Size() const { return size_; }
    // The length of the longest cluster filed: a longer cluster is in no entry.
    std::size_t Longest() const { return longest_; }
    // Whether some cluster is filed with no glyphs (its glyph token began with a zero byte).
    bool HasEmptyGlyphs() const { return hasEmptyGlyphs_; }

    // The glyph string filed under cluster, or nothing. It lives as long as the table.
    std::optional<std::string_view> Find(std::string_view cluster) const
    {
        if (mask_ == 0) return std::nullopt;
        const std::uint64_t hash = Hash(Tag(cluster));
        const auto check = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot slot = slots_[i];
            if (slot.entry == kEmpty) return std::nullopt;
            if (slot.check != check) continue;
            const Record record = RecordAt(slot.entry);
            if (record.cluster == cluster) return record.glyphs;
        }
    }

    // A cluster as one number: its bytes, zero-padded, when it has up to eight; a mix of all of
    // its bytes when it is longer, so that clusters which share their first bytes neither share
    // a probe chain (filing n of them would take n * n probes) nor need their entries read.
    static std::uint64_t Tag(std::string_view cluster)
    {
        std::uint64_t tag = Head(cluster);
        for (std::size_t i = 8; i < cluster.size(); i += 8) {
            tag *= kOdd;
            tag ^= tag >> 32;
            tag ^= Head(cluster.substr(i));
        }
        return tag;
    }
    // Where the probe for a tag starts: every bit of the tag mixed into the low bits that the
    // mask keeps (a multiply carries a bit only upwards, so clusters that differ only in their
    // last bytes, as generated "+" stacks do, would start their probes side by side). Its high
    // half is the check that a slot keeps of its cluster.
    static std::uint64_t Hash(std::uint64_t tag)
    {
        std::uint64_t hash = tag * kOdd;
        hash ^= hash >> 29;
        hash *= 0xBF58476D1CE4E5B9ull;
        return hash ^ (hash >> 32);
    }

    // The table as bytes that View reads: its index and its arena as they lie in memory, for a
    // table compiled into the program. Appended to image, whose size stays a multiple of 8.
    void AppendImage(std::string& image) const;
    // A table that reads the image at bytes, as AppendImage wrote it (8-byte aligned, made by
    // this build), in place: nothing is copied, and the image must outlive the table. Returns
    // the bytes after it.
    static const char* View(const char* bytes, ClusterTable& table);

private:
    // An open-addressed index over one arena of bytes, in place of a node-based map of strings:
    // every converted cluster is looked up in up to four tables, and a power-of-two table with
    // linear probing costs a mask and one cache line per lookup where a map costs divisions and
    // pointer chasing. A slot holds the offset of its entry in the arena and the high half of
    // its cluster's hash, so that a probe reads an entry only when it is all but sure to be the
    // one; an entry is its cluster's and its glyphs' lengths and bytes, side by side, so that a
    // found cluster's glyphs are in the cache line that told it. The index is never more than
    // half full, so every probe ends.
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        std::uint32_t check = 0;  // Hash() >> 32 of the cluster
        std::uint32_t entry = kEmpty;
    };
    // An entry in the arena: the lengths in a byte each, or kLong and both in four bytes each,
    // then the cluster's bytes and the glyphs'.
    static constexpr std::uint8_t kLong = 0xFF;
    struct Record {
        std::string_view cluster;
        std::string_view glyphs;
    };
    Record RecordAt(std::uint32_t entry) const
    {
        const char* at = arena_ + entry;
        std::uint32_t cluster = static_cast<std::uint8_t>(at[0]);
        std::uint32_t glyphs = static_cast<std::uint8_t>(at[1]);
        at += 2;
        if (cluster == kLong) [[unlikely]] {
            std::memcpy(&cluster, at - 1, 4);
            std::memcpy(&glyphs, at + 3, 4);
            at += 7;
        }
        return {{at, cluster}, {at + cluster, glyphs}};
    }

    static constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    // The first eight bytes of cluster as a number, zero-padded.
    static std::uint64_t Head(std::string_view cluster)
    {
        std::uint64_t head = 0;
        const std::size_t n = cluster.size() < 8 ? cluster.size() : 8;
        for (std::size_t i = 0; i < n; ++i)
            head |= std::uint64_t{static_cast<std::uint8_t>(cluster[i])} << (8 * i);
        return head;
    }
    void Index(std::uint32_t entry, std::uint64_t hash);
    void Grow(std::size_t slots);

    // What Find reads: this table's own vectors, or an image that View was given.
    const Slot* slots_ = nullptr;
    std::size_t mask_ = 0;  // slots - 1; 0 while there are none
    const char* arena_ = nullptr;
    std::vector<Slot> ownSlots_;
    std::vector<char> ownArena_;
    std::size_t size_ = 0;
    std::size_t longest_ = 0;
    bool hasEmptyGlyphs_ = false;
};

// The glyph string filed for cluster in table, or nothing when the table doesn't know it. The
// string lives as long as the table.
inline std::optional<std::string_view> FindGlyphs(std::string_view cluster,
                                                  const ClusterTable& table)
{
    return table.Find(cluster);
}

// The most bytes a table file may hold: many times any real table (the shipped four hold 1.3 MB
// together), and few enough that loading one can't exhaust the memory.
inline constexpr std::int64_t kMaxTableBytes = 64 << 20;

// Fills table from the named file. Returns false, leaving the table as it was, when the file
// can't be used: it can't be opened or read, is not a regular file (a pipe's writer is not
// waited for) or holds more than kMaxTableBytes; problem, when given, then says why. A file
// that is read but looks like no table (TableTextProblem) is loaded all the same, and problem
// says what it looks like; otherwise problem is left empty. A token without a partner at the
// end of the file makes no entry; tokens of any length are taken whole.
bool LoadTable(const std::string& fileName, ClusterTable& table, std::string* problem = nullptr);
// What makes text look like no table file, or empty when nothing does: most of its cluster
// tokens are not printable ASCII (binary data, a compressed or UTF-16 file), or it holds tokens
// but no line of exactly two, a cluster and its glyphs (prose, a list). Its lines up to the
// 64 KiB mark are looked at.
std::string TableTextProblem(std::string_view text);
// Fills table from text in the format of a table file, as LoadTable does from a file.
void ParseTable(std::string_view text, ClusterTable& table);

// The four tables of the lookup cascades, loaded once and shared by every conversion.
struct ClusterTables {
    ClusterTable prefix;    // "Prefix.txt"
    ClusterTable sanskrit;  // "Sanskrit.txt"
    ClusterTable xtras;     // "Xtras.txt"
    ClusterTable suffix;    // "Suffix.txt"

    static constexpr const char* kFileNames[4] = {"Prefix.txt", "Sanskrit.txt", "Xtras.txt",
                                                  "Suffix.txt"};

    // The length of the longest cluster of the four tables.
    std::size_t Longest() const;
    // Whether some cluster of the four tables is filed with no glyphs.
    bool HasEmptyGlyphs() const;

    // A table file that loading found fault with.
    struct Problem {
        std::string path;
        std::string reason;   // as LoadTable gives it
        bool loaded = false;  // the file was loaded all the same: it only looks like no table
    };
    // Loads the four files from directory, in the order of kFileNames. A file that can't be
    // used leaves its table empty; it, and a file that looks like no table, is added to
    // problems, when given.
    static std::shared_ptr<const ClusterTables> Load(const std::string& directory,
                                                     std::vector<Problem>* problems = nullptr);
    // The four tables from the texts of their files, in the order of kFileNames.
    static std::shared_ptr<const ClusterTables> Parse(const std::string_view (&texts)[4]);

    // The four tables in the order of kFileNames.
    std::array<ClusterTable*, 4> InFileOrder() { return {&prefix, &sanskrit, &xtras, &suffix}; }
    std::array<const ClusterTable*, 4> InFileOrder() const
    {
        return {&prefix, &sanskrit, &xtras, &suffix};
    }
};

}  // namespace acip
