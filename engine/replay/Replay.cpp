// The replay of syllable units: a unit that the syllable cache holds for the same bytes and
// state is written again from it, and a unit converted by the rules is filed in it when a replay
// can stand for it (SyllableCache.h). A sink of the conversion is told each replayed unit as the
// unit it is, so that it may write what it made of it before.

#include <cstring>
#include <span>

#include "engine/ConvertACIP.h"
#include "engine/replay/DocumentFeed.h"

namespace acip {

static_assert(SyllableCache::kMaxOutput == ReplayedUnit::kMaxBytes);
static_assert(SyllableCache::kSlots == ReplayedUnit::kIds);

bool CConvertACIP::ReplaySyllableUnits()
{
    if (!cache_) return false;
    return feed_ != nullptr ? ReplayRun<true>() : ReplayRun<false>();
}

template <bool kFeed>
bool CConvertACIP::ReplayRun()
{
    // Each unit starts at the letter read last. All of its span and the byte after it must be
    // bytes that reading would take from the buffer and count (not past the file's end); the
    // stream makes the progress reports of the bytes moved over. A unit whose look-ahead byte
    // is a letter, the first of the next syllable, is followed by that syllable's unit at once,
    // as the driver would.
    const std::uint8_t* bytes = nullptr;
    std::size_t window = inputStream->Window(bytes, SyllableCache::kMaxSpan + 2);
    const std::uint8_t* const first = bytes;
    const std::int64_t offset = Offset();
    // What the loop reads and changes, in registers: the document's bytes, written through a
    // pointer, could be anything to the compiler.
    const SyllableCache::Entries table = cache_->Table();
    const bool seesLastGlyph = unitsSeeLastGlyph_;
    std::uint16_t state = UnitState();
    int font = currentFont;
    std::uint8_t lastChar = outputStream->lastChar;
    SyllableCache::Planned* const plan = replayPlan_.data();
    ReplayedUnit* const units = replayedUnits_.data();
    // The units kept from the last batch are the plan when they start here and were planned
    // from no more bytes than the window holds now: a fresh plan would be the same units (to
    // the end of the batch they came from).
    KeptPlan kept = keptPlan_;
    keptPlan_.end = 0;
    if (kept.next >= kept.end || kept.at != offset || window == 0 ||
        offset + static_cast<std::int64_t>(window) < kept.windowEnd)
        kept.end = 0;
    // A run is planned from its bytes a batch at a time, the entries of the batch loaded side by
    // side, then written while its units are found.
    for (;;) {
        std::size_t next = 0, planned = 0;
        std::uint16_t plannedState = state;
        bool full = false;
        if (kept.end != 0) {
            next = kept.next;
            planned = kept.end;
            plannedState = kept.state;
            full = kept.full;
        } else {
            planned = cache_->Plan(bytes, window, plannedState, plan, shuffles_);
            full = planned == SyllableCache::kMaxPlanned;
        }
        if (planned == next) break;
        // The sink reads each unit as a replayed unit of the document, which it has read up to
        // the first.
        if (kFeed && bytes == first) feed_->CatchUp();
        const std::uint8_t* const batch = bytes;
        char* out = outputStream->Room((planned - next) * SyllableCache::kMaxOutput);
        const SyllableCache::Planned* planning = plan + next;
        const SyllableCache::Planned* const end = plan + planned;
        ReplayedUnit* told = units;
        for (; planning != end; ++planning) {
            const SyllableCache::Entry* entry = table.Find(*planning, state, plannedState);
            if (entry == nullptr) break;
            std::memcpy(out, entry->output, SyllableCache::kMaxOutput);
            out += entry->outputLength;
            if (kFeed)
                *told++ = {entry->output, entry->outputLength, table.SlotOf(entry),
                           ReplayedUnit::kNone};
            // The state changes with the font (rarely) and with the last glyph when that matters.
            if (entry->font != font || seesLastGlyph)
                state = UnitStateWith(entry->font, entry->lastChar);
            font = entry->font;
            lastChar = entry->lastChar;
            bytes += planning->lookAhead;
        }
        outputStream->Advance(out);
        window -= static_cast<std::size_t>(bytes - batch);
        const auto unit = static_cast<std::size_t>(planning - plan);
        const std::size_t replayed = unit - next;
        if (kFeed && replayed != 0) {
            for (std::size_t i = 0; i + 1 < replayed; ++i) units[i].next = units[i + 1].id;
            feed_->Replayed(std::span<const ReplayedUnit>(units, replayed));
        }
        if (unit < planned) {
            // A unit the cache does not hold. When this replay wrote nothing, the rules convert
            // it next, and the plan is kept from the unit after it; otherwise the driver comes
            // back to it first, and finds it missing from the kept plan at no cost.
            const bool converted = bytes == first;
            const std::int64_t at = offset + (bytes - first);
            keptPlan_ = {converted ? unit + 1 : unit,
                         planned,
                         converted ? at + plan[unit].lookAhead : at,
                         offset + static_cast<std::int64_t>(window) + (bytes - first),
                         plannedState,
                         full};
            break;
        }
        // A run goes on past a full batch only.
        if (!full) break;
        kept.end = 0;
    }
    const auto moved = static_cast<std::size_t>(bytes - first);
    if (moved == 0) return false;
    outputStream->lastChar = lastChar;
    currentFont = font;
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
