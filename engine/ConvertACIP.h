#pragma once

// The ACIP converter: reads an ACIP file byte by byte, cuts it into syllables and delimiters,
// looks consonant clusters up in the cluster tables, chooses vowel-sign glyphs and writes an RTF
// document in the Latin font 3 and the glyph fonts 42 (main), 44 (third) and 46 (extension).
//
// Every handler keeps one protocol with the driver: it is entered with the byte to convert in
// currentChar and the input just past it, consumes what its rules take, and returns either just
// past one look-ahead byte, which the driver steps back over so that the main loop dispatches it
// next, or as soon as a read finds the end of the input.
//
// The document goes to its output stream; a conversion may hand it to a document sink too,
// which makes the other outputs of it (the Unicode text, the Unicode RTF ...), asked for by
// name from the registry of output formats (outputs/Registry.h).
//
// One converter runs one conversion at a time; several converters may share one set of tables
// and run side by side.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ByteSets.h"
#include "engine/ClusterTable.h"
#include "engine/replay/SyllableCache.h"
#include "stream/DocumentSink.h"
#include "stream/MyFileStream.h"
#include "stream/MyOutputStream.h"

namespace acip {

class DocumentFeed;
class OutputMemos;

// What a conversion reports to its caller besides the document.
struct ConvertHooks {
    StatusFn status;                    // progress and end texts of the input stream
    ProgressFn progress;                // the same moments as numbers: bytes read, input size
    std::function<void()> clearOutput;  // empties the caller's view of the output
    // The input's bytes as the conversion reads them in, each once and in order (a file's a
    // buffer at a time, ahead of the conversion; text in memory at once), for a caller that
    // follows the input without reading it again: the lines of the warnings of a pipe.
    InputReadFn inputRead;
    // A cluster that no table knows, with the input offset of its first byte and its length in
    // bytes. cluster is the whole cluster, or its first bytes (at least kClusterPrefix) when
    // it is longer than any cluster of the tables and more than kClusterPrefix bytes long.
    std::function<void(std::int64_t offset, std::string_view cluster, std::int64_t length)>
        unknownCluster;
    // A letter of the input read as another, with the offset of its first byte and its length
    // in bytes: a typographic apostrophe (U+2019 in UTF-8, or byte 0x92 of Windows-1252), which
    // word processors put for the ACIP "'", read as that.
    std::function<void(std::int64_t offset, std::int64_t length, std::string_view what)> readAs;
    // What an output format can't write as it stands (a sign that ACIP can't spell): the
    // format's name, and what.
    std::function<void(std::string_view format, std::string_view what)> outputWarning;
};

// The documents of a conversion in memory: the RTF document, and each output asked for by the
// name of its format.
struct BufferDocuments {
    std::string rtf;  // byte for byte what ConvertFile writes
    std::map<std::string, std::string, std::less<>> outputs;
};

// Raises FileError when outputPath names the file inputPath: writing it would destroy the input.
// Called before anything is opened for writing.
void RefuseOutputOverInput(const std::string& inputPath, const std::string& outputPath);

class CConvertACIP {
public:
    // Loads "Prefix.txt", "Sanskrit.txt", "Xtras.txt" and "Suffix.txt" from the current directory.
    CConvertACIP();
    explicit CConvertACIP(std::shared_ptr<const ClusterTables> tables);

    // Converts inputPath into the RTF document outputPath and each of outputs; an empty
    // outputPath writes the document nowhere, for a caller that wants only the outputs made of
    // it. kStandardStreamName stands for standard input and output. Every file is
    // written beside its target and replaces it only when all of them are complete. Raises
    // FileError when a file can't be opened, read or written, or when an output is the input
    // or another output, and std::invalid_argument for a format that the registry does not
    // have; the input is never written, and no target is replaced when the conversion fails.
    void ConvertFile(const std::string& inputPath, const std::string& outputPath,
                     const ConvertHooks& hooks = {}, const std::vector<OutputFile>& outputs = {});

    // Converts input, ACIP text held in memory, as ConvertFile converts a file holding it, with
    // the outputs of the formats named: the same documents, status texts and hook calls, in
    // the same order; no file is read or written. For callers without files, such as scripting
    // bindings and fuzzers.
    BufferDocuments ConvertBuffer(std::string_view input,
                                  const std::vector<std::string_view>& formats = {},
                                  const ConvertHooks& hooks = {});

    // LF bytes read after the last byte of a non-empty input, so that every look-ahead past the
    // last real byte meets a line end instead of the end of the input and nothing is lost: the
    // virtual tail of the input stream of Convert.
    static constexpr int kVirtualLineEnds = 2;

    // The conversion itself, of the input stream (made with kVirtualLineEnds) into the output
    // stream, handing the document to sink (when given) as it is written and finishing it; the
    // streams stay the caller's, who commits the output.
    void Convert(MyFileStream& input, MyOutputStream& output, const ConvertHooks& hooks = {},
                 DocumentSink* sink = nullptr);

    const ClusterTables& Tables() const { return *tables_; }

    // Whether syllables converted before are written again from what converting them wrote
    // (the default), or every syllable goes through the rules; the documents are the same.
    void UseSyllableCache(bool use);
    // Whether the outputs besides the document write what they can from their memos (the
    // default), or read every byte of the document by their rules; the outputs are the same.
    // The memos are the converter's, kept from one conversion to the next.
    void UseMemos(bool use) { useMemos_ = use; }

    // The RTF frame around every document body.
    static constexpr std::string_view kHeader =
        "{\\rtf1\\mac {\\fonttbl {\\f3\\fnil Geneva;}"
        "{\\f44\\fnil Zhonmig;}{\\f46\\fnil ZhonkarPlus;}"
        "{\\f42\\fnil Zhonkar;}}{\\f42\\fs48 ";
    static constexpr std::string_view kTrailer = "}\\par }";

    // Bytes of an unknown cluster kept for its report, at least, however long it is.
    static constexpr std::size_t kClusterPrefix = 64;

    // The literal that closes the open text group and opens one in font (3, 42, 44 or 46).
    static std::string_view FontSwitchLiteral(int font, bool small);

private:
    // Driver and shared operations. NextChar runs for every byte read, so it is inline.
    bool NextChar()
    {
        if (inputStream->ReadFast(currentChar)) return true;
        currentChar = inputStream->ReadChar();
        return !inputStream->AtEnd();
    }
    void FontSwitch(int font);
    void EnsureFont(int font);
    void WriteSwitchLiteral(int font, bool small);
    std::int64_t Offset() const { return inputStream->GetPosition() - 1; }

    // Syllables: a unit is a syllable and the delimiters after it that make one unit with it
    // (kUnitDelimiters), each through its rule.
    void ConvertSyllableUnit();
    bool ReplaySyllableUnits();
    template <bool kFeed>
    bool ReplayRun();  // ReplaySyllableUnits, with a sink to tell of the units or without
    bool ConvertSyllable();
    bool ReadCluster();
    void AppendToCluster(std::uint8_t byte)
    {
        // Appending a zero byte adds nothing, as appending a one-letter zero-terminated string
        // does.
        if (byte == 0) {
            clusterDroppedNul_ = true;
            return;
        }
        clusterHighBytes_ |= byte;  // bit 7: a byte beyond ASCII, which ReadApostrophes looks at
        if (clusterBuffer.size() < clusterKeep_)
            clusterBuffer.push_back(static_cast<char>(byte));
        else
            StreamUnknownCluster(byte);
    }
    void StreamUnknownCluster(std::uint8_t byte);
    void ReadApostrophes();
    void OpenUnknownCluster();
    bool WriteGlyphs(std::optional<std::string_view> glyphs);
    bool LookupPrefix();
    bool LookupSanskrit();
    bool LookupXtras();
    bool LookupSuffix();
    bool LookupSuffixInFont44();
    bool LookupDaDrag();        // a final N, R or L and D after a vowel: two suffixes
    bool LookupPlusSpelling();  // an unknown run of letters: the "+" stack of its letters
    void WriteUnknownCluster();

    // Vowel signs.
    bool ConvertVowel();
    static std::uint8_t USign(std::uint8_t lastGlyph);
    void WriteUAnusvara();

    // Delimiters and bracketed text.
    void ConvertPunctuation();
    bool LoneLineFeed();
    void ClosingStep();
    void SpaceRule();
    void LineBreakRule();
    void CommaRule();
    void HyphenRule();
    void DigitRule();
    void PageMarkerLoop();
    void ClosingBracketRule();
    void AfterClosingBracket();
    void QuestionMarkRule();
    void SizeMark(bool small);
    void BoldMark();
    void SlashRule();
    void FixedGlyphs(int font, std::uint8_t first, std::uint8_t second);
    void ConvertComment();
    void RestoreLatin(bool small);

    std::shared_ptr<const ClusterTables> tables_;
    const ConvertHooks* hooks_ = nullptr;
    std::unique_ptr<SyllableCache> cache_;          // null: every syllable goes through the rules
    bool shuffles_ = SyllableCache::HasShuffles();  // how the replay plans (SyllableCache::Plan)
    // The replay's batch: its units planned, and those written again, told to the sink.
    std::array<SyllableCache::Planned, SyllableCache::kMaxPlanned> replayPlan_;
    std::array<ReplayedUnit, SyllableCache::kMaxPlanned> replayedUnits_;
    // The units of the batch from the one that found no entry on, kept for the replay that
    // starts where the first of them does (the next one, or the one after the rules converted
    // it), so that a unit the cache does not hold costs no new plan of the units after it:
    // plan[next] to plan[end - 1], the first at offset at, planned in state from a window that
    // ended at windowEnd, the batch full (a run goes on past it). end 0: none.
    struct KeptPlan {
        std::size_t next = 0, end = 0;
        std::int64_t at = 0, windowEnd = 0;
        std::uint16_t state = 0;
        bool full = false;
    } keptPlan_;
    // The last glyph before a unit matters to it only when a cluster may write no glyph: the
    // vowel rules look at the last glyph after the cluster's.
    bool unitsSeeLastGlyph_ = true;
    std::uint16_t UnitState() const { return UnitStateWith(currentFont, outputStream->lastChar); }
    // The state a unit starts in after one that left font and lastChar.
    std::uint16_t UnitStateWith(int font, std::uint8_t lastChar) const
    {
        return SyllableCache::State(font, smallSize, boldOn, unitsSeeLastGlyph_ ? lastChar : 0);
    }
    // The unit being converted told the hooks of something (a cluster that no table knows, a
    // typographic apostrophe): it is not filed, as a replay would not tell it again.
    bool unitTold_ = false;
    std::uint8_t clusterHighBytes_ = 0;  // the bytes of the cluster read, or-ed together
    bool clusterDroppedNul_ = false;     // a zero byte of the cluster read was left out
    bool useMemos_ = true;
    // What the outputs keep from one conversion to the next (outputs/Registry.h): the memos of
    // one conversion are warm for the next.
    std::shared_ptr<OutputMemos> outputMemos_;
    DocumentFeed* feed_ = nullptr;  // of the running conversion, when it has a sink

    // Streams of the running conversion.
    MyFileStream* inputStream = nullptr;
    MyOutputStream* outputStream = nullptr;
    std::int64_t clusterLength = 0;  // bytes of the cluster being converted

    // Converter state.
    std::uint8_t currentChar = 0;
    int currentFont = glyphs::kMainFont;
    bool smallSize = false;
    bool boldOn = false;
    bool slashOpen = false;
    std::uint8_t savedVowel = 0;
    // The cluster being converted; of a cluster longer than any table knows, only its first
    // clusterKeep_ bytes, and the rest is written out as it is read.
    std::string clusterBuffer;
    std::size_t clusterKeep_ = kClusterPrefix;
    bool clusterStreamed_ = false;      // "(" and clusterBuffer are written already
    std::int64_t clusterStart = 0;      // input offset of its first byte
    bool latinSmall = false;            // Latin type size inside a bracketed passage
    bool bracketAfterSyllable = false;  // the open bracketed passage follows a syllable's letter
};

}  // namespace acip
