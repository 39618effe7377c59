#pragma once

// The compiled image of the shipped tables: the four tables of data/ as the program's own
// read-only bytes, which a conversion reads in place without parsing, and what the four files
// were, so that a folder holding them unchanged is known. Written at build time by the tool
// make_table_image (MakeTableImage.cpp) with ClusterTable::AppendImage, read by
// ShippedTables.cpp with ClusterTable::View; both are built by the same compiler for the same
// machine, so the image is laid out as this build lays out the tables.
//
// Layout: kMagic, then a FileMark for each of the four files in the order of
// ClusterTables::kFileNames, then the four tables, each as AppendImage writes it.

#include <cstdint>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace acip::shipped {

inline constexpr char kMagic[8] = {'A', 'C', 'I', 'P', 'T', 'B', 'L', '1'};

// What a table file was: its size and a 128-bit hash of its bytes (XXH3).
struct FileMark {
    std::uint64_t size = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const FileMark&) const = default;
};

// The FileMark of bytes given in pieces.
class FileMarker {
public:
    FileMarker() { XXH3_128bits_reset(&state_); }
    void Add(std::string_view bytes)
    {
        XXH3_128bits_update(&state_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    FileMark Mark() const
    {
        const XXH128_hash_t hash = XXH3_128bits_digest(&state_);
        return {size_, hash.low64, hash.high64};
    }

private:
    XXH3_state_t state_;
    std::uint64_t size_ = 0;
};

}  // namespace acip::shipped
