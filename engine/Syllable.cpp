// The syllable reader: cuts a run of syllable letters into clusters, writes each cluster's
// glyphs from the first table of its lookup cascade that knows it, and the vowel letters after
// it through the vowel rules. A cluster that no table knows goes out as Latin text in
// parentheses.

#include <algorithm>

#include "engine/ConvertACIP.h"

namespace acip {

bool CConvertACIP::ReplaySyllableUnit()
{
    if (!cache_) return false;
    // The unit's span: the letters from the one just read, and the delimiter after them. All of
    // it and the byte after it must be bytes that reading would take from the buffer without
    // more ado (no report due, not past the file's end).
    const std::uint8_t* bytes = nullptr;
    if (inputStream->Window(bytes) < SyllableCache::kMaxSpan + 2) return false;
    const std::size_t span = SyllableCache::SpanAt(bytes, kDelimiters);
    if (span == 0) return false;
    const std::uint8_t follow = bytes[span];
    const SyllableCache::Entry* entry = cache_->Find(
        bytes, span, SyllableCache::State(currentFont, smallSize, boldOn, outputStream->lastChar),
        SyllableCache::FollowClass(follow, IsInSet(kDelimiters, follow)));
    if (entry == nullptr) return false;

    outputStream->WriteBlock<SyllableCache::kMaxOutput>(entry->output, entry->outputLength);
    outputStream->lastChar = entry->lastChar;
    currentFont = entry->font;
    inputStream->Skip(entry->consumed - 1u);
    currentChar = bytes[entry->consumed - 1u];
    return true;
}

void CConvertACIP::ConvertSyllableUnit()
{
    const std::int64_t start = Offset();
    const std::uint32_t state =
        SyllableCache::State(currentFont, smallSize, boldOn, outputStream->lastChar);
    const std::int64_t written = outputStream->Position();
    lowestRead_ = start;
    furthestLookAhead_ = start;
    followTested_ = false;
    wroteUnknown_ = false;

    ConvertSyllable();
    const bool withSpace = !inputStream->AtEnd() && currentChar == ' ';
    if (withSpace) {
        // What the driver does next: back over the look-ahead byte, and its rule.
        currentChar = inputStream->RereadLast();
        ConvertPunctuation();
    }

    // File the unit when it is one that a replay finds and can stand for: it depended on
    // nothing but its span, its state and the class of the byte after the span.
    if (!cache_ || inputStream->AtEnd() || wroteUnknown_ || lowestRead_ < start) return;
    const std::uint8_t* bytes = inputStream->BufferAt(start, SyllableCache::kMaxSpan + 1);
    if (bytes == nullptr) return;
    const std::size_t span = SyllableCache::SpanAt(bytes, kDelimiters);
    if (span == 0) return;
    const bool spaceUnit = bytes[span - 1] == ' ';
    const std::int64_t consumed = inputStream->GetPosition() - start;
    const std::int64_t follow = start + static_cast<std::int64_t>(span);
    if (withSpace != spaceUnit ||
        consumed != static_cast<std::int64_t>(span) + (spaceUnit ? 1 : 0) ||
        furthestLookAhead_ > follow)
        return;
    std::string_view output;
    if (!outputStream->WrittenSince(written, output)) return;
    const bool dependsOnFollow = followTested_ || furthestLookAhead_ == follow;
    cache_->Store(bytes, span, state,
                  dependsOnFollow
                      ? SyllableCache::FollowClass(bytes[span], IsInSet(kDelimiters, bytes[span]))
                      : SyllableCache::kAnyFollow,
                  static_cast<std::uint8_t>(consumed), static_cast<std::uint8_t>(currentFont),
                  outputStream->lastChar, output);
}

bool CConvertACIP::ConvertSyllable()
{
    if (!ReadCluster()) return false;
    if (!LookupPrefix() && !LookupSanskrit() && !LookupXtras() && !LookupSuffixInFont44())
        WriteUnknownCluster();
    if (!ConvertVowel()) return false;

    for (;;) {
        if (IsInSet(kDelimiters, currentChar)) return true;
        if (!ReadCluster()) return false;
        if (!LookupSuffix() && !LookupSanskrit() && !LookupXtras() && !LookupPrefix()) {
            WriteUnknownCluster();
            // The input ended inside its vowel letters: no byte is left to look at.
            if (inputStream->AtEnd()) return false;
        }
        if (IsInSet(kVowels, currentChar) && !ConvertVowel()) return false;
    }
}

void CConvertACIP::StreamUnknownCluster(std::uint8_t byte)
{
    // The cluster is longer than any that the tables know (clusterBuffer already is), so it
    // goes out as the unknown cluster it is while it is read, and its length stays bounded in
    // memory. Nothing is written between reading a cluster and writing it unknown, so the
    // document is the same as if it had been kept whole.
    wroteUnknown_ = true;
    if (!clusterStreamed_) {
        OpenUnknownCluster();
        clusterStreamed_ = true;
        clusterLength = static_cast<std::int64_t>(clusterBuffer.size());
    }
    outputStream->WriteChar(byte);
    ++clusterLength;
}

void CConvertACIP::OpenUnknownCluster()
{
    FontSwitch(3);
    outputStream->WriteChar('(');
    for (const char c : clusterBuffer) outputStream->WriteChar(static_cast<std::uint8_t>(c));
}

bool CConvertACIP::ReadCluster()
{
    clusterBuffer.clear();
    clusterStreamed_ = false;
    clusterStart = Offset();
    AppendToCluster(currentChar);
    if (!NextChar()) return false;
    while (!IsInSet(kVowels, currentChar) && !IsInSet(kDelimiters, currentChar)) {
        AppendToCluster(currentChar);
        if (!NextChar()) return false;
    }

    // G look-ahead: a cluster beginning with G takes "end byte, hyphen, next letter" when a
    // hyphen follows its end byte (the old GA-Y spelling).
    if (!clusterBuffer.empty() && clusterBuffer[0] == 'G') {
        if (!NextChar()) return false;
        furthestLookAhead_ = std::max(furthestLookAhead_, Offset());
        const std::int64_t p = inputStream->GetPosition();
        inputStream->SetPosition(p - 2);
        if (currentChar == '-') {
            for (int i = 0; i < 3; ++i) {
                NextChar();
                AppendToCluster(currentChar);
            }
            if (!NextChar()) return false;
        } else {
            NextChar();
        }
    }

    // A+ rule, twice: an "A" followed by "+" joins the cluster with the letters after the "+".
    for (int i = 0; i < 2; ++i) {
        if (currentChar != 'A') continue;
        // Reading the next byte and moving back over it changes nothing when it is no "+".
        const int next = inputStream->LookAhead();
        if (next >= 0 && next != '+') break;
        const std::int64_t p = inputStream->GetPosition();
        if (!NextChar()) return false;
        if (currentChar == '+') {
            AppendToCluster('A');
            AppendToCluster('+');
            if (!NextChar()) return false;
            // The letter after the "+" may be the a-chen A: it is a letter of the cluster, and
            // the vowel letters after it are its own (R'A+AE: E, not the pair A E).
            if (currentChar == 'A') {
                AppendToCluster('A');
                if (!NextChar()) return false;
            }
            while (!IsInSet(kVowels, currentChar) && !IsInSet(kDelimiters, currentChar)) {
                AppendToCluster(currentChar);
                if (!NextChar()) return false;
            }
        } else {
            inputStream->SetPosition(p - 1);
            NextChar();
            // Back on the same "A" with the same counts: a second pass would read and step back
            // over the same bytes and change nothing, so it is left out.
            break;
        }
    }
    return true;
}

bool CConvertACIP::WriteGlyphs(const std::string* glyphs)
{
    if (glyphs == nullptr) return false;
    outputStream->WriteText(*glyphs);
    return true;
}

bool CConvertACIP::LookupPrefix()
{
    return WriteGlyphs(FindGlyphs(clusterBuffer, tables_->prefix));
}

bool CConvertACIP::LookupSanskrit()
{
    return WriteGlyphs(FindGlyphs(clusterBuffer, tables_->sanskrit));
}

bool CConvertACIP::LookupXtras()
{
    return WriteGlyphs(FindGlyphs(clusterBuffer, tables_->xtras));
}

bool CConvertACIP::LookupSuffix()
{
    return WriteGlyphs(FindGlyphs(clusterBuffer, tables_->suffix));
}

bool CConvertACIP::LookupSuffixInFont44()
{
    const std::string* glyphs = FindGlyphs(clusterBuffer, tables_->suffix);
    if (glyphs == nullptr) return false;
    EnsureFont(44);
    outputStream->WriteText(*glyphs);
    return true;
}

void CConvertACIP::WriteUnknownCluster()
{
    wroteUnknown_ = true;
    if (!clusterStreamed_) {
        clusterLength = static_cast<std::int64_t>(clusterBuffer.size());
        OpenUnknownCluster();
    }
    if (hooks_ != nullptr && hooks_->unknownCluster)
        hooks_->unknownCluster(clusterStart, clusterBuffer, clusterLength);

    while (IsInSet(kVowels, currentChar)) {
        outputStream->WriteChar(currentChar);
        if (!NextChar()) return;
    }
    outputStream->WriteChar(')');
    // Back to the glyph font, with the font state left at 3: the next operation that needs
    // font 42 writes its own switch.
    WriteSwitchLiteral(42, smallSize);
}

}  // namespace acip
