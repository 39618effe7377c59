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

void ClusterTable::Reserve(std::size_t count)
{
    entries_.reserve(count);
    std::size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    if (slots > slots_.size()) Grow(slots);
}

void ClusterTable::Grow(std::size_t slots)
{
    // File every entry anew in an index of the given size.
    slots_.assign(slots, Slot{});
    for (std::uint32_t e = 0; e < entries_.size(); ++e) Index(e);
}

void ClusterTable::Add(std::string_view cluster, std::string_view glyphs)
{
    if ((entries_.size() + 1) * 2 > slots_.size())
        Grow(std::max<std::size_t>(16, slots_.size() * 2));  // at most half full
    // One probe finds the cluster or the free slot where it goes.
    const std::uint64_t tag = Tag(cluster);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(tag) & mask;
    for (; slots_[i].entry != kEmpty; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.tag == tag && slot.size == cluster.size() &&
            (cluster.size() <= 8 || entries_[slot.entry].cluster == cluster))
            return;  // a cluster that is there already keeps its first glyphs
    }
    // Glyph strings are written up to their first zero byte, as zero-terminated texts are.
    entries_.push_back({std::string(cluster), std::string(glyphs.substr(0, glyphs.find('\0')))});
    longest_ = std::max(longest_, cluster.size());
    hasEmptyGlyphs_ = hasEmptyGlyphs_ || entries_.back().glyphs.empty();
    slots_[i] = Slot{tag, static_cast<std::uint32_t>(cluster.size()),
                     static_cast<std::uint32_t>(entries_.size() - 1)};
}

void ClusterTable::Index(std::uint32_t entry)
{
    const std::string& cluster = entries_[entry].cluster;
    const std::uint64_t tag = Tag(cluster);
    std::size_t i = Hash(tag) & (slots_.size() - 1);
    while (slots_[i].entry != kEmpty) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{tag, static_cast<std::uint32_t>(cluster.size()), entry};
}

bool LoadTable(const std::string& fileName, ClusterTable& table, std::string* problem)
{
    std::string text;
    try {
        text = ReadSmallFile(fileName, kMaxTableBytes);
    } catch (const FileError& e) {
        if (problem) {
            // The reason without the "cannot read 'NAME': " that the caller says its own way.
            const std::string message = e.what();
            const std::string prefix = "cannot read '" + fileName + "': ";
            *problem = message.starts_with(prefix) ? message.substr(prefix.size()) : message;
        }
        return false;
    }
    if (problem) *problem = TableTextProblem(text);
    ParseTable(text, table);
    return true;
}

std::string TableTextProblem(std::string_view text)
{
    // What a file is shows in its first lines: looking at no more keeps the start of every
    // program quick, however large its tables.
    constexpr std::size_t kLookedAt = 64 * 1024;
    if (text.size() > kLookedAt) text = text.substr(0, text.find_first_of("\r\n", kLookedAt));
    std::size_t keys = 0, unprintableKeys = 0, pairLines = 0;
    bool nextIsKey = true;   // tokens alternate: a cluster, then its glyphs
    std::size_t onLine = 0;  // tokens on the line so far
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (IsTokenSeparator(byte)) {
            if (byte == '\n' || byte == '\r') {
                if (onLine == 2) ++pairLines;
                onLine = 0;
            }
            ++i;
            continue;
        }
        bool printable = true;
        for (; i < text.size() && !IsTokenSeparator(static_cast<std::uint8_t>(text[i])); ++i)
            printable = printable && text[i] > ' ' && text[i] < 127;
        ++onLine;
        if (nextIsKey) {
            ++keys;
            if (!printable) ++unprintableKeys;
        }
        nextIsKey = !nextIsKey;
    }
    if (onLine == 2) ++pairLines;  // the last line, without a line end
    if (keys == 0) return {};      // nothing but whitespace: an empty table, which is allowed
    if (unprintableKeys * 2 > keys) return "it looks like binary data, not a table";
    if (pairLines == 0) return "it holds no line of a cluster and its glyphs";
    return {};
}

void ParseTable(std::string_view text, ClusterTable& table)
{
    // The tokens in file order; each call gives the next one, empty at the end.
    std::size_t i = 0;
    const auto next = [&]() -> std::string_view {
        while (i < text.size() && IsTokenSeparator(static_cast<std::uint8_t>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsTokenSeparator(static_cast<std::uint8_t>(text[i]))) ++i;
        return text.substr(start, i - start);
    };
    // Counting the pairs first gives the index its size at once, so that filing them grows
    // nothing.
    std::size_t pairs = 0;
    while (!next().empty() && !next().empty()) ++pairs;
    table.Reserve(table.Size() + pairs);
    i = 0;
    for (std::size_t n = 0; n < pairs; ++n) {
        const std::string_view key = next();
        table.Add(key, next());
    }
}

std::shared_ptr<const ClusterTables> ClusterTables::Parse(const std::string_view (&texts)[4])
{
    auto tables = std::make_shared<ClusterTables>();
    const auto targets = tables->InFileOrder();
    for (int i = 0; i < 4; ++i) ParseTable(texts[i], *targets[i]);
    return tables;
}

bool ClusterTables::HasEmptyGlyphs() const
{
    return prefix.HasEmptyGlyphs() || sanskrit.HasEmptyGlyphs() || xtras.HasEmptyGlyphs() ||
           suffix.HasEmptyGlyphs();
}

std::size_t ClusterTables::Longest() const
{
    return std::max({prefix.Longest(), sanskrit.Longest(), xtras.Longest(), suffix.Longest()});
}

std::shared_ptr<const ClusterTables> ClusterTables::Load(const std::string& directory,
                                                         std::vector<Problem>* problems)
{
    auto tables = std::make_shared<ClusterTables>();
    const auto targets = tables->InFileOrder();
    for (int i = 0; i < 4; ++i) {
        const std::string path = (std::filesystem::path(directory) / kFileNames[i]).string();
        std::string problem;
        const bool loaded = LoadTable(path, *targets[i], &problem);
        if (problems && (!loaded || !problem.empty())) problems->push_back({path, problem, loaded});
    }
    return tables;
}

}  // namespace acip
