#include "ui/Conversion.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "engine/ClusterTable.h"
#include "inputs/InputText.h"
#include "outputs/Registry.h"
#include "platform/FileStream.h"

namespace acip {

namespace {

// Thrown by the progress hook of a conversion asked to end; the conversion passes it on, and
// drops its unfinished outputs on the way.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("conversion cancelled") {}
};

// The first bytes of a file, up to count of them; raises FileError when it can't be read.
std::string Head(const std::string& path, std::size_t count)
{
    FileStream file(path, fmOpenRead | fmShareDenyNone);
    std::string head(count, '\0');
    head.resize(static_cast<std::size_t>(
        std::max(file.Read(head.data(), static_cast<std::int32_t>(count)), 0)));
    return head;
}

}  // namespace

std::shared_ptr<const ClusterTables> LoadTables(const TableFolder& folder, TablesCheck& check)
{
    check = TablesCheck{};
    try {
        return LoadTableFolder(folder, [&check](const ClusterTables::Problem& problem) {
            check.message +=
                (check.message.empty() ? "warning: " : "; warning: ") + TableWarning(problem);
        });
    } catch (const FileError& error) {
        check = TablesCheck{false, error.what()};
        return std::make_shared<const ClusterTables>();
    }
}

std::optional<std::string> InputWarning(const std::string& input)
{
    std::string head;
    try {
        head = Head(input, kHeadBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
    // A compressed or marked input is read as the text it holds, as the command line reads it.
    if (IsGzipName(input) || CodingOf(head) != TextCoding::Plain) return std::nullopt;
    // It is read in the form its text is recognised as, as the command line reads it.
    const InputForm form = RecognisedForm(head);
    const std::string looksLike = LooksLikeFor(form, head);
    if (looksLike.empty()) return std::nullopt;
    return LooksLikeWarning(input, form, looksLike);
}

void RefuseForeignDocument(const std::string& path)
{
    const std::string_view header = CConvertACIP::kHeader;
    if (Head(path, header.size()) != header)
        throw FileError(
            "cannot save '" + path + "' as Unicode RTF: it is no document of this program", path);
}

std::string UnicodeDocumentPathFor(const std::string& input, const std::string& rtfPath)
{
    return OutputFormatNamed("unicode-rtf").pathFor(input, rtfPath);
}

void WriteUnicodeDocument(const std::string& rtfPath, const std::string& target,
                          const std::string& input)
{
    OutputGuard(input).Add(target);
    WriteOutputsOf(rtfPath, {{"unicode-rtf", target}});
}

BackgroundConversion::BackgroundConversion(CConvertACIP& converter, QObject* parent)
    : QObject(parent), converter_(converter)
{
}

BackgroundConversion::~BackgroundConversion()
{
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

void BackgroundConversion::Start(const std::string& input, const std::string& output)
{
    if (thread_.joinable()) thread_.join();  // the last one has ended, but for its thread
    cancel_ = false;
    running_ = true;
    {
        const std::lock_guard<std::mutex> lock(statusLock_);
        status_.clear();
        statusFresh_ = false;
    }
    thread_ = std::thread([this, input, output] {
        ConvertHooks hooks;
        std::string readAs;  // the status line says which form an input of no ACIP is read in
        hooks.status = [this, &readAs](const std::string& text) {
            const std::lock_guard<std::mutex> lock(statusLock_);
            status_ = text + readAs;
            statusFresh_ = true;
        };
        hooks.progress = [this](std::int64_t, std::int64_t) {
            if (cancel_) throw Cancelled();
        };
        Ending ending{Outcome::Done, {}};
        try {
            // A compressed or marked input is read as the text it holds, and EWTS or Unicode
            // Tibetan as the ACIP it spells, as the command line reads them.
            const InputText text = OpenInputText(input);
            if (text.form != InputForm::Acip)
                readAs = " (read as " + std::string(TitleOf(text.form)) + ")";
            converter_.ConvertFile(text.path, output, hooks);
        } catch (const Cancelled&) {
            ending.outcome = Outcome::Cancelled;
        } catch (const std::exception& error) {
            ending = {Outcome::Failed, error.what()};
        }
        QMetaObject::invokeMethod(
            this, [this, ending] { Ended(ending); }, Qt::QueuedConnection);
    });
}

void BackgroundConversion::Ended(const Ending& ending)
{
    if (thread_.joinable()) thread_.join();
    running_ = false;
    outcome_ = ending.outcome;
    error_ = ending.error;
    emit Finished();
}

std::optional<std::string> BackgroundConversion::TakeStatus()
{
    const std::lock_guard<std::mutex> lock(statusLock_);
    if (!statusFresh_) return std::nullopt;
    statusFresh_ = false;
    return status_;
}

}  // namespace acip
