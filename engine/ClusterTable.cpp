#include "engine/ClusterTable.h"

#include <algorithm>
#include <filesystem>

#include "platform/FileStream.h"

namespace acip {

namespace {

bool IsTokenSeparator(std::uint8_t byte)
{
    return (byte >= 9 && byte <= 13) || byte == 32;
}

}  // namespace

void ClusterTable::Add(std::string_view cluster, std::string_view glyphs)
{
    if (Find(cluster) != nullptr) return;
    // Glyph strings are written up to their first zero byte, as zero-terminated texts are.
    entries_.push_back({std::string(cluster), std::string(glyphs.substr(0, glyphs.find('\0')))});
    longest_ = std::max(longest_, cluster.size());
    if (entries_.size() * 2 > slots_.size()) {
        // Grow to keep the index at most half full, and file every entry anew.
        slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), Slot{});
        for (std::uint32_t e = 0; e < entries_.size(); ++e) Index(e);
    } else {
        Index(static_cast<std::uint32_t>(entries_.size() - 1));
    }
}

void ClusterTable::Index(std::uint32_t entry)
{
    const std::string& cluster = entries_[entry].cluster;
    const std::uint64_t tag = Tag(cluster);
    std::size_t i = Hash(tag) & (slots_.size() - 1);
    while (slots_[i].entry != kEmpty) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{tag, static_cast<std::uint32_t>(cluster.size()), entry};
}

bool LoadTable(const std::string& fileName, ClusterTable& table)
{
    std::unique_ptr<FileStream> file;
    try {
        file = std::make_unique<FileStream>(fileName, fmOpenRead | fmShareDenyNone);
    } catch (const FileError&) {
        return false;
    }
    ParseTable(file->ReadAll(), table);
    return true;
}

void ParseTable(std::string_view text, ClusterTable& table)
{
    std::string_view key;
    bool haveKey = false;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsTokenSeparator(static_cast<std::uint8_t>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsTokenSeparator(static_cast<std::uint8_t>(text[i]))) ++i;
        if (i == start) break;
        const std::string_view token = text.substr(start, i - start);
        if (haveKey)
            table.Add(key, token);
        else
            key = token;
        haveKey = !haveKey;
    }
}

std::shared_ptr<const ClusterTables> ClusterTables::Parse(const std::string_view (&texts)[4])
{
    auto tables = std::make_shared<ClusterTables>();
    const auto targets = tables->InFileOrder();
    for (int i = 0; i < 4; ++i) ParseTable(texts[i], *targets[i]);
    return tables;
}

std::size_t ClusterTables::Longest() const
{
    return std::max({prefix.Longest(), sanskrit.Longest(), xtras.Longest(), suffix.Longest()});
}

std::shared_ptr<const ClusterTables> ClusterTables::Load(const std::string& directory,
                                                         std::vector<std::string>* missing)
{
    auto tables = std::make_shared<ClusterTables>();
    const auto targets = tables->InFileOrder();
    for (int i = 0; i < 4; ++i) {
        const std::string path = (std::filesystem::path(directory) / kFileNames[i]).string();
        if (!LoadTable(path, *targets[i]) && missing) missing->push_back(path);
    }
    return tables;
}

}  // namespace acip
