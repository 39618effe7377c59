// The conversion driver: the document frame, the dispatch loop and the operations that every
// handler shares (reading the next byte, font switches).

#include <algorithm>
#include <array>
#include <optional>

#include "engine/ConvertACIP.h"
#include "engine/UnicodeOutputs.h"

namespace acip {

namespace {

// LF bytes read after the last byte of a non-empty input, so that every look-ahead past the last
// real byte meets a line end instead of the end of the input and nothing is lost.
constexpr int kVirtualLineEnds = 2;

}  // namespace

CConvertACIP::CConvertACIP() : CConvertACIP(ClusterTables::Load(".")) {}

CConvertACIP::CConvertACIP(std::shared_ptr<const ClusterTables> tables)
    : tables_(std::move(tables)),
      cache_(std::make_unique<SyllableCache>()),
      // One byte more than the longest cluster of the tables: a cluster cut there still
      // matches no entry.
      clusterKeep_(std::max(tables_->Longest() + 1, kClusterPrefix))
{
    unitsSeeLastGlyph_ = tables_->HasEmptyGlyphs();
}

void CConvertACIP::UseSyllableCache(bool use)
{
    if (!use)
        cache_.reset();
    else if (!cache_)
        cache_ = std::make_unique<SyllableCache>();
}

std::string_view CConvertACIP::FontSwitchLiteral(int font, bool small)
{
    switch (font) {
    case 3: return small ? "}{\\f3\\fs20 " : "}{\\f3\\fs24 ";
    case 44: return small ? "}{\\f44\\fs36 " : "}{\\f44\\fs48 ";
    case 46: return small ? "}{\\f46\\fs36 " : "}{\\f46\\fs48 ";
    default: return small ? "}{\\f42\\fs36 " : "}{\\f42\\fs48 ";
    }
}

void CConvertACIP::ConvertFile(const std::string& inputPath, const std::string& outputPath,
                               const ConvertHooks& hooks, const UnicodeTargets& unicode)
{
    MyFileStream input(inputPath, fmOpenRead | fmShareDenyNone, hooks.status, kVirtualLineEnds);

    // Refuse before anything is opened for writing: replacing an output would destroy the
    // input or another output.
    OutputGuard guard(inputPath);
    guard.Add(outputPath);
    if (!unicode.textPath.empty()) guard.Add(unicode.textPath);
    if (!unicode.rtfPath.empty()) guard.Add(unicode.rtfPath);

    MyFileStream output(outputPath, fmCreate);
    std::optional<FileStream> text, rtf;
    if (!unicode.textPath.empty()) text.emplace(unicode.textPath, fmCreate);
    if (!unicode.rtfPath.empty()) rtf.emplace(unicode.rtfPath, fmCreate);
    if (!text && !rtf) {
        Run(input, output, hooks, nullptr);
        return;
    }
    UnicodeOutputs outputs(text ? &*text : nullptr, rtf ? &*rtf : nullptr);
    Run(input, output, hooks, &outputs);
    if (text) text->Commit();
    if (rtf) rtf->Commit();
}

void RefuseOutputOverInput(const std::string& inputPath, const std::string& outputPath)
{
    OutputGuard(inputPath).Add(outputPath);
}

BufferDocuments CConvertACIP::ConvertBuffer(std::string_view input, BufferRequest request,
                                            const ConvertHooks& hooks)
{
    BufferDocuments documents;
    MyFileStream in(MemorySource{input}, hooks.status, kVirtualLineEnds);
    MyFileStream out(MemorySink{documents.rtf});
    std::optional<FileStream> text, rtf;
    if (request.unicodeText) text.emplace(MemorySink{documents.unicodeText});
    if (request.unicodeRtf) rtf.emplace(MemorySink{documents.unicodeRtf});
    if (!text && !rtf) {
        Run(in, out, hooks, nullptr);
        return documents;
    }
    UnicodeOutputs outputs(text ? &*text : nullptr, rtf ? &*rtf : nullptr);
    Run(in, out, hooks, &outputs);
    if (text) text->Commit();
    if (rtf) rtf->Commit();
    return documents;
}

void CConvertACIP::Run(MyFileStream& input, MyFileStream& output, const ConvertHooks& hooks,
                       UnicodeOutputs* unicode)
{
    if (unicode != nullptr)
        output.SetTap([unicode](std::string_view bytes) { unicode->Feed(bytes); });
    input.SetProgress(hooks.progress);
    if (hooks.clearOutput) hooks.clearOutput();

    // The streams live in this call only; the members point at them while it runs.
    struct Attach {
        CConvertACIP& c;
        ~Attach()
        {
            c.inputStream = nullptr;
            c.outputStream = nullptr;
            c.hooks_ = nullptr;
            c.unicode_ = nullptr;
        }
    } attach{*this};
    inputStream = &input;
    outputStream = &output;
    hooks_ = &hooks;
    unicode_ = unicode;

    output.WriteString(kHeader);
    currentFont = 42;
    slashOpen = false;
    bracketAfterSyllable = false;
    smallSize = false;
    boldOn = false;

    currentChar = input.ReadChar();
    while (!input.AtEnd()) {  // only an empty input ends here at once
        if (!IsInSet(kDelimiters, currentChar)) {
            if (!ReplaySyllableUnits()) ConvertSyllableUnit();
        } else if (currentChar == '[' || currentChar == '{')
            ConvertComment();
        else
            ConvertPunctuation();
        if (input.AtEnd()) break;
        // Back over the handler's look-ahead byte, which is dispatched next.
        currentChar = input.RereadLast();
    }

    output.WriteString(kTrailer);
    output.Commit();
    if (unicode != nullptr) unicode->Finish();
}

void CConvertACIP::WriteSwitchLiteral(int font, bool small)
{
    outputStream->WriteString(FontSwitchLiteral(font, small));
    // A bold run stays bold in every text group that it spans.
    if (boldOn) outputStream->WriteString("\\b ");
}

void CConvertACIP::FontSwitch(int font)
{
    WriteSwitchLiteral(font, smallSize);
    currentFont = font;
}

void CConvertACIP::EnsureFont(int font)
{
    if (currentFont != font) FontSwitch(font);
}

}  // namespace acip
