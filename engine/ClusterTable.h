#pragma once

// Cluster tables: each maps an ACIP cluster, spelled as the syllable reader collects it, to its
// glyph string, the bytes that draw the cluster in a glyph font.
//
// Table files are whitespace-separated pairs of tokens (cluster, glyph string); the bytes 9 to 13
// and 32 separate tokens, every other byte may occur in one. The cluster key (each byte of the
// cluster as a signed 8-bit decimal number followed by "+") spells a cluster's bytes one to one,
// so the table files entries under the cluster's own bytes: a lookup finds exactly what a lookup
// by key would, without building the key.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace acip {

// The cluster key of a cluster: K, Y gives "75+89+"; byte 180 gives "-76+".
std::string ClusterKey(std::string_view cluster);

class ClusterTable {
public:
    // Files glyphs under cluster; a cluster that is there already keeps its first glyphs.
    void Add(std::string_view cluster, std::string_view glyphs);
    std::size_t Size() const { return entries_.size(); }

    // The glyph string filed under cluster, or null.
    const std::string* Find(std::string_view cluster) const
    {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Hash(cluster) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = slots_[i];
            if (slot == kEmpty) return nullptr;
            if (Equal(entries_[slot].cluster, cluster)) return &entries_[slot].glyphs;
        }
    }

private:
    // An open-addressed index over entries_, in place of a node-based map: every converted
    // cluster is looked up in up to four tables, and a power-of-two table with linear probing
    // costs a mask and one or two cache lines per lookup where a map costs divisions and
    // pointer chasing. The index is never more than half full, so every probe ends.
    struct Entry {
        std::string cluster;
        std::string glyphs;
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    // FNV-1a over the cluster's few bytes, with the high half folded in for the low bits that
    // the mask keeps.
    static std::size_t Hash(std::string_view cluster)
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : cluster) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
        return static_cast<std::size_t>(hash ^ (hash >> 32));
    }
    // Byte by byte: clusters are a few bytes long, shorter than the call of a library compare.
    static bool Equal(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    void Index(std::uint32_t entry);

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // entry numbers, kEmpty where none
};

// The glyph string filed for cluster in table, or null when the table doesn't know it. The
// string lives as long as the table.
inline const std::string* FindGlyphs(std::string_view cluster, const ClusterTable& table)
{
    return table.Find(cluster);
}

// Fills table from the named file. Returns false when the file can't be opened (the table is
// left as it was); a read error past the opening raises FileError. A token without a partner
// at the end of the file makes no entry; tokens of any length are taken whole.
bool LoadTable(const std::string& fileName, ClusterTable& table);

// The four tables of the lookup cascades, loaded once and shared by every conversion.
struct ClusterTables {
    ClusterTable prefix;    // "Prefix.txt"
    ClusterTable sanskrit;  // "Sanskrit.txt"
    ClusterTable xtras;     // "Xtras.txt"
    ClusterTable suffix;    // "Suffix.txt"

    static constexpr const char* kFileNames[4] = {"Prefix.txt", "Sanskrit.txt", "Xtras.txt",
                                                  "Suffix.txt"};

    // Loads the four files from directory, in the order of kFileNames. A file that can't be
    // opened leaves its table empty; its path is added to missing, when given.
    static std::shared_ptr<const ClusterTables> Load(const std::string& directory,
                                                     std::vector<std::string>* missing = nullptr);
};

}  // namespace acip
