// The conversion driver: the document frame, the dispatch loop and the operations that every
// handler shares (reading the next byte, font switches).

#include <algorithm>
#include <array>
#include <optional>

#include "engine/ConvertACIP.h"
#include "engine/replay/DocumentFeed.h"
#include "outputs/Registry.h"

namespace acip {

using namespace glyphs;

CConvertACIP::CConvertACIP() : CConvertACIP(ClusterTables::Load(".")) {}

CConvertACIP::CConvertACIP(std::shared_ptr<const ClusterTables> tables)
    : tables_(std::move(tables)),
      cache_(std::make_unique<SyllableCache>()),
      outputMemos_(NewOutputMemos()),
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
    case kLatinFont: return small ? "}{\\f3\\fs20 " : "}{\\f3\\fs24 ";
    case kThirdFont: return small ? "}{\\f44\\fs36 " : "}{\\f44\\fs48 ";
    case kExtensionFont: return small ? "}{\\f46\\fs36 " : "}{\\f46\\fs48 ";
    default: return small ? "}{\\f42\\fs36 " : "}{\\f42\\fs48 ";
    }
}

void CConvertACIP::ConvertFile(const std::string& inputPath, const std::string& outputPath,
                               const ConvertHooks& hooks, const std::vector<OutputFile>& outputs)
{
    MyFileStream input(inputPath, fmOpenRead | fmShareDenyNone, hooks.status, kVirtualLineEnds);

    // Refuse before anything is opened for writing: replacing an output would destroy the
    // input or another output.
    OutputGuard guard(inputPath);
    if (!outputPath.empty()) guard.Add(outputPath);
    for (const OutputFile& file : outputs) guard.Add(file.path);

    MyOutputStream output =
        outputPath.empty() ? MyOutputStream(NullSink{}) : MyOutputStream(outputPath, fmCreate);
    OpenOutputFiles files(outputs,
                          OutputOptions{.useMemos = useMemos_, .warn = hooks.outputWarning,
                                       .memos = outputMemos_.get()});
    Convert(input, output, hooks, files.Sink());
    // Every output complete before any replaces its target: a failure leaves them all as they
    // were.
    output.Complete();
    files.Complete();
    output.Commit();
    files.Commit();
}

void RefuseOutputOverInput(const std::string& inputPath, const std::string& outputPath)
{
    OutputGuard(inputPath).Add(outputPath);
}

BufferDocuments CConvertACIP::ConvertBuffer(std::string_view input,
                                            const std::vector<std::string_view>& names,
                                            const ConvertHooks& hooks)
{
    BufferDocuments documents;
    std::vector<std::string*> texts;
    for (const std::string_view name : names)
        texts.push_back(&documents.outputs[std::string(name)]);
    MyFileStream in(MemorySource{input}, hooks.status, kVirtualLineEnds);
    MyOutputStream out(MemorySink{documents.rtf});
    OpenOutputFiles files(names, texts,
                          OutputOptions{.useMemos = useMemos_, .warn = hooks.outputWarning,
                                       .memos = outputMemos_.get()});
    Convert(in, out, hooks, files.Sink());
    out.Commit();
    files.Commit();
    return documents;
}

void CConvertACIP::Convert(MyFileStream& input, MyOutputStream& output, const ConvertHooks& hooks,
                           DocumentSink* sink)
{
    std::optional<DocumentFeed> feed;
    if (sink != nullptr) feed.emplace(output, *sink);
    input.SetProgress(hooks.progress);
    input.SetInputRead(hooks.inputRead);
    if (hooks.clearOutput) hooks.clearOutput();

    // The streams live in this call only; the members point at them while it runs.
    struct Attach {
        CConvertACIP& c;
        ~Attach()
        {
            c.inputStream = nullptr;
            c.outputStream = nullptr;
            c.hooks_ = nullptr;
            c.feed_ = nullptr;
        }
    } attach{*this};
    inputStream = &input;
    outputStream = &output;
    hooks_ = &hooks;
    feed_ = feed ? &*feed : nullptr;

    output.WriteString(kHeader);
    currentFont = kMainFont;
    slashOpen = false;
    bracketAfterSyllable = false;
    smallSize = false;
    boldOn = false;
    keptPlan_ = {};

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
    output.Flush();  // the sink has the whole document
    if (sink != nullptr) sink->Finish();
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
