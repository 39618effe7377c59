// The replay of syllable units: a unit that the syllable cache holds for the same bytes and
// state is written again from it, and a unit converted by the rules is filed in it when a replay
// can stand for it (SyllableCache.h). A sink of the conversion is told each replayed unit as the
// unit it is, so that it may write what it made of it before.

#include "engine/ConvertACIP.h"
#include "engine/replay/DocumentFeed.h"

namespace acip {

static_assert(SyllableCache::kMaxOutput == ReplayedUnit::kMaxBytes);

bool CConvertACIP::ReplaySyllableUnits()
{
    if (!cache_) return false;
    // Each unit starts at the letter read last. All of its span and the byte after it must be
    // bytes that reading would take from the buffer without more ado (no report due, not past
    // the file's end). A unit whose look-ahead byte is a letter, the first of the next
    // syllable, is followed by that syllable's unit at once, as the driver would.
    const std::uint8_t* bytes = nullptr;
    std::size_t window = inputStream->Window(bytes);
    std::size_t moved = 0;
    std::uint16_t state = UnitState();
    // The sink reads each unit as a replayed unit of the document, which it has read up to it.
    if (feed_ != nullptr) feed_->CatchUp();
    // The slot of the next unit is looked up one unit ahead, so that its cache line (and what
    // the sink keeps of it) is on its way while this unit is written.
    SyllableCache::Span span;
    if (window >= SyllableCache::kMaxSpan + 2) span = SyllableCache::SpanAt(bytes);
    while (window >= SyllableCache::kMaxSpan + 2) {
        if (span.length == 0) break;
        const std::uint8_t follow = bytes[span.length];
        const SyllableCache::Entry* entry =
            cache_->Find(bytes, span.length, state,
                         SyllableCache::FollowKey(follow, IsInSet(kDelimiters, follow)));
        if (entry == nullptr) break;

        moved += span.lookAhead;
        bytes += span.lookAhead;
        window -= span.lookAhead;
        // The state changes with the font (rarely) and with the last glyph when that matters.
        const bool stateChanges = entry->font != currentFont || unitsSeeLastGlyph_;
        const std::uint16_t next =
            stateChanges ? UnitStateWith(entry->font, entry->lastChar) : state;
        const bool goesOn = !IsInSet(kDelimiters, *bytes) && window >= SyllableCache::kMaxSpan + 2;
        std::uint32_t nextSlot = ReplayedUnit::kNone;
        if (goesOn) {
            span = SyllableCache::SpanAt(bytes);
            if (span.length != 0)
                nextSlot = static_cast<std::uint32_t>(cache_->Prefetch(bytes, span.length, next));
        }

        outputStream->WriteBlock<SyllableCache::kMaxOutput>(entry->output, entry->outputLength);
        if (feed_ != nullptr)
            feed_->Replayed({entry->output, entry->outputLength,
                             static_cast<std::uint32_t>(cache_->SlotOf(entry)), nextSlot});
        outputStream->lastChar = entry->lastChar;
        currentFont = entry->font;
        state = next;
        if (!goesOn) break;
    }
    if (moved == 0) return false;
    inputStream->Skip(moved);
    currentChar = *bytes;
    return true;
}

void CConvertACIP::ConvertSyllableUnit()
{
    const std::int64_t start = Offset();
    const std::uint16_t state = UnitState();
    const std::int64_t written = outputStream->Position();
    unitTold_ = false;
    // Reads are logged only for a unit that could be filed.
    const std::uint8_t* first = inputStream->BufferAt(start, SyllableCache::kMaxSpan + 1);
    const bool record =
        cache_ != nullptr && first != nullptr && SyllableCache::SpanAt(first).length != 0;
    if (record) inputStream->OpenLog();

    ConvertSyllable();
    while (!inputStream->AtEnd() && IsInSet(kUnitDelimiters, currentChar) &&
           Offset() < start + static_cast<std::int64_t>(SyllableCache::kMaxSpan)) {
        // What the driver does next: back over the look-ahead byte, and its rule.
        currentChar = inputStream->RereadLast();
        ConvertPunctuation();
    }

    if (!record) return;
    const MyFileStream::ReadLog log = inputStream->CloseLog();
    // File the unit when a replay finds it and can stand for it: it read nothing before its
    // first byte, nothing after the byte after its span, and depended on nothing but its span,
    // its state and that byte.
    if (inputStream->AtEnd() || log.pastEnd || unitTold_ || log.lowest < start) return;
    const std::uint8_t* bytes = inputStream->BufferAt(start, SyllableCache::kMaxSpan + 1);
    if (bytes == nullptr) return;
    const SyllableCache::Span span = SyllableCache::SpanAt(bytes);
    if (span.length == 0) return;
    const auto lookAhead = start + static_cast<std::int64_t>(span.lookAhead);
    const auto after = start + static_cast<std::int64_t>(span.length);  // the byte after it
    if (inputStream->GetPosition() != lookAhead + 1 || log.highest > after) return;
    // The look-ahead byte read once more than by the last rule, or the byte after the span read
    // at all (when that is not the look-ahead byte), tells that the output may depend on it.
    const bool dependsOnAfter = log.highest == lookAhead
                                    ? lookAhead == after && log.readsOfHighest > 1
                                    : lookAhead != after;
    std::string_view output;
    if (!outputStream->WrittenSince(written, output)) return;
    const std::uint8_t follow = bytes[span.length];
    cache_->Store(bytes, span.length, state,
                  dependsOnAfter ? SyllableCache::FollowKey(follow, IsInSet(kDelimiters, follow))
                                 : SyllableCache::kAnyFollow,
                  static_cast<std::uint8_t>(currentFont), outputStream->lastChar, output);
}

}  // namespace acip
