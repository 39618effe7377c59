#pragma once

// Cluster tables: each maps an ACIP cluster, spelled as the syllable reader collects it, to its
// glyph string, the bytes that draw the cluster in a glyph font.
//
// Table files are whitespace-separated pairs of tokens (cluster, glyph string); the bytes 9 to 13
// and 32 separate tokens, every other byte may occur in one. Entries are filed under the
// cluster key: each byte of the cluster as a signed 8-bit decimal number followed by "+".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace acip {

// The cluster key of a cluster: K, Y gives "75+89+"; byte 180 gives "-76+".
std::string ClusterKey(std::string_view cluster);

class ClusterTable {
public:
    // Files glyphs under the key of cluster; a key that is there already keeps its first glyphs.
    void Add(std::string_view cluster, std::string_view glyphs);
    std::size_t Size() const { return entries_.size(); }

    // The glyph string of an already built key, or null.
    const std::string* FindKey(std::string_view key) const
    {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second;
    }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const
        {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> entries_;
};

// The glyph string filed for cluster in table, or null when the table doesn't know it. The
// string lives as long as the table. Builds the key without allocating for clusters of usual
// length.
const std::string* FindGlyphs(std::string_view cluster, const ClusterTable& table);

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
