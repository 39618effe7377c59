#include "engine/ClusterTable.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/FileStream.h"

namespace acip {

namespace {

bool IsTokenSeparator(std::uint8_t byte)
{
    return (byte >= 9 && byte <= 13) || byte == 32;
}

}  // namespace

ClusterTable& ClusterTable::operator=(ClusterTable&& other) noexcept
{
    // The vectors keep their storage when moved, so that a table that reads its own still does.
    const bool own = other.slots_ == other.ownSlots_.data();
    ownSlots_ = std::move(other.ownSlots_);
    ownArena_ = std::move(other.ownArena_);
    slots_ = own ? ownSlots_.data() : other.slots_;
    arena_ = own ? ownArena_.data() : other.arena_;
    mask_ = std::exchange(other.mask_, 0);
    size_ = std::exchange(other.size_, 0);
    longest_ = std::exchange(other.longest_, 0);
    hasEmptyGlyphs_ = std::exchange(other.hasEmptyGlyphs_, false);
    other.ownSlots_.clear();
    other.ownArena_.clear();
    other.slots_ = nullptr;
    other.arena_ = nullptr;
    return *this;
}

void ClusterTable::Reserve(std::size_t count, std::size_t arenaBytes)
{
    ownArena_.reserve(ownArena_.size() + arenaBytes);
    arena_ = ownArena_.data();
    std::size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    if (slots > mask_ + 1) Grow(slots);
}

void ClusterTable::Grow(std::size_t slots)
{
    // File every entry anew in an index of the given size.
    std::vector<Slot> old = std::move(ownSlots_);
    ownSlots_.assign(slots, Slot{});
    slots_ = ownSlots_.data();
    mask_ = slots - 1;
    for (const Slot& slot : old)
        if (slot.entry != kEmpty) Index(slot.entry, Hash(Tag(RecordAt(slot.entry).cluster)));
}

void ClusterTable::Add(std::string_view cluster, std::string_view glyphs)
{
    if (mask_ == 0 || (size_ + 1) * 2 > mask_ + 1)
        Grow(std::max<std::size_t>(16, (mask_ + 1) * 2));  // at most half full
    // One probe finds the cluster or the free slot where it goes.
    const std::uint64_t hash = Hash(Tag(cluster));
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    std::size_t i = hash & mask_;
    for (; ownSlots_[i].entry != kEmpty; i = (i + 1) & mask_)
        if (ownSlots_[i].check == check && RecordAt(ownSlots_[i].entry).cluster == cluster)
            return;  // a cluster that is there already keeps its first glyphs
    // Glyph strings are written up to their first zero byte, as zero-terminated texts are.
    glyphs = glyphs.substr(0, glyphs.find('\0'));
    const auto entry = static_cast<std::uint32_t>(ownArena_.size());
    if (cluster.size() < kLong && glyphs.size() < kLong) {
        ownArena_.push_back(static_cast<char>(cluster.size()));
        ownArena_.push_back(static_cast<char>(glyphs.size()));
    } else {
        const auto lengths = std::array{static_cast<std::uint32_t>(cluster.size()),
                                        static_cast<std::uint32_t>(glyphs.size())};
        ownArena_.push_back(static_cast<char>(kLong));
        ownArena_.insert(ownArena_.end(), reinterpret_cast<const char*>(lengths.data()),
                         reinterpret_cast<const char*>(lengths.data() + 2));
    }
    ownArena_.insert(ownArena_.end(), cluster.begin(), cluster.end());
    ownArena_.insert(ownArena_.end(), glyphs.begin(), glyphs.end());
    arena_ = ownArena_.data();
    ownSlots_[i] = Slot{check, entry};
    ++size_;
    longest_ = std::max(longest_, cluster.size());
    hasEmptyGlyphs_ = hasEmptyGlyphs_ || glyphs.empty();
}

void ClusterTable::Index(std::uint32_t entry, std::uint64_t hash)
{
    std::size_t i = hash & mask_;
    while (ownSlots_[i].entry != kEmpty) i = (i + 1) & mask_;
    ownSlots_[i] = Slot{static_cast<std::uint32_t>(hash >> 32), entry};
}

namespace {

// The fixed part of a table's image: what View needs besides the index and the arena.
struct ImageHead {
    std::uint64_t slots;  // a power of two, or 0
    std::uint64_t arenaBytes;
    std::uint64_t size;
    std::uint64_t longest;
    std::uint64_t hasEmptyGlyphs;
};

constexpr std::size_t PaddedTo8(std::size_t bytes)
{
    return (bytes + 7) & ~std::size_t{7};
}

}  // namespace

void ClusterTable::AppendImage(std::string& image) const
{
    const std::size_t slots = mask_ == 0 ? 0 : mask_ + 1;
    const std::size_t arenaBytes = slots == 0 ? 0 : ownArena_.size();
    const ImageHead head{slots, arenaBytes, size_, longest_, hasEmptyGlyphs_};
    image.append(reinterpret_cast<const char*>(&head), sizeof head);
    image.append(reinterpret_cast<const char*>(slots_), slots * sizeof(Slot));
    image.append(arena_ != nullptr ? arena_ : "", arenaBytes);
    image.resize(PaddedTo8(image.size()), '\0');
}

const char* ClusterTable::View(const char* bytes, ClusterTable& table)
{
    ImageHead head;
    std::memcpy(&head, bytes, sizeof head);
    bytes += sizeof head;
    table = ClusterTable();
    table.slots_ = reinterpret_cast<const Slot*>(bytes);
    table.mask_ = head.slots == 0 ? 0 : head.slots - 1;
    bytes += head.slots * sizeof(Slot);
    table.arena_ = bytes;
    table.size_ = head.size;
    table.longest_ = head.longest;
    table.hasEmptyGlyphs_ = head.hasEmptyGlyphs != 0;
    return bytes + PaddedTo8(head.arenaBytes);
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
    table.Reserve(table.Size() + pairs, text.size() + pairs);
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
