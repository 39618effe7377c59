#include "ui/Panes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimerEvent>

#include <unistd.h>

#include "platform/FileStream.h"
#include "platform/qt/FileName.h"
#include "ui/PaneView.h"
#include "ui/RtfReader.h"

namespace acip {

namespace {

// A slice of reading takes about this long, so that the window stays responsive between them.
constexpr qint64 kSliceNanoseconds = 15'000'000;
// The bytes read from the file at a time within a slice.
constexpr std::int32_t kPieceBytes = 256 * 1024;
// A pane holds a file's text in up to about this many times the file's size (bench/PaneBench.cpp
// measures it); a file whose text would not fit into the machine's memory is refused rather than
// loaded until the system ends the program.
constexpr std::int64_t kMemoryPerByte = 2;

std::int64_t PhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::int64_t{pages} * size : INT64_MAX;
}

// Plain 8-bit text, one character a byte, its lines ending at CR LF, CR or LF.
class PlainTextReader {
public:
    explicit PlainTextReader(PaneText& text) : text_(text) {}

    void Read(std::string_view piece)
    {
        while (!piece.empty()) {
            if (afterCr_ && piece.front() == '\n') piece.remove_prefix(1);  // the pair is one end
            afterCr_ = false;
            const std::size_t end = piece.find_first_of("\r\n");
            text_.Append(piece.substr(0, end), PaneText::kPaneStyle, PaneText::kLatin1);
            if (end == std::string_view::npos) return;
            text_.EndParagraph();
            afterCr_ = piece[end] == '\r';
            piece.remove_prefix(end + 1);
        }
    }

private:
    PaneText& text_;
    bool afterCr_ = false;
};

}  // namespace

// One file on its way into one pane.
struct PaneLoader::Job {
    QPointer<PaneView> pane;
    QString fileName;
    std::unique_ptr<FileStream> file;
    std::int64_t size = 0;
    std::int64_t done = 0;  // bytes read so far
    std::string piece;
    std::unique_ptr<RtfDocumentReader> rtf;  // for an RTF document
    std::unique_ptr<PlainTextReader> plain;  // for any other file
};

void RequireRegularFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw FileError("cannot open '" + qt::LocalFileName(fileName) + "': not a regular file");
}

PaneLoader::PaneLoader(QObject* parent) : QObject(parent) {}

PaneLoader::~PaneLoader() = default;

void PaneLoader::Load(PaneView& pane, const QString& fileName)
{
    Clear(pane);
    RequireRegularFile(fileName);
    auto job = std::make_unique<Job>();
    job->pane = &pane;
    job->fileName = fileName;
    job->file =
        std::make_unique<FileStream>(qt::LocalFileName(fileName), fmOpenRead | fmShareDenyNone);
    job->size = job->file->Size();
    if (job->size > PhysicalMemory() / kMemoryPerByte)
        throw FileError("cannot load '" + job->file->FileName() + "': it is too large to show (" +
                        std::to_string(job->size / 1'000'000) +
                        " MB, of which a pane needs up to " + std::to_string(kMemoryPerByte) +
                        " times as much memory; this machine has " +
                        std::to_string(PhysicalMemory() / 1'000'000) + " MB)");
    const QFileInfo info(fileName);
    pane.SetShownFile(PaneView::Source{fileName, info.size(), info.lastModified()});
    pane.Text().Reserve(static_cast<std::size_t>(job->size));
    loads_.push_back(std::move(job));
    if (loads_.size() > 1) return;  // it waits for the loads before it
    bool whole = false;
    try {
        whole = Slice(*loads_.front());
    } catch (...) {
        loads_.pop_front();
        pane.Clear();
        throw;
    }
    if (whole) {
        loads_.pop_front();
        return;
    }
    emit Progress(fileName, static_cast<int>(100 * loads_.front()->done /
                                             std::max<std::int64_t>(loads_.front()->size, 1)));
    timer_.start(0, this);
}

void PaneLoader::Clear(PaneView& pane)
{
    const bool wasLoading = !loads_.empty();
    const auto dropped = std::stable_partition(loads_.begin(), loads_.end(),
                                               [&](const auto& job) { return job->pane != &pane; });
    loads_.erase(dropped, loads_.end());
    pane.Clear();
    if (!loads_.empty()) {
        timer_.start(0, this);  // the next load goes on, or takes its turn
    } else if (wasLoading) {
        timer_.stop();
        emit Idle();
    }
}

bool PaneLoader::Slice(Job& job)
{
    if (!job.pane) return true;  // the pane has gone
    PaneText& text = job.pane->Text();
    QElapsedTimer clock;
    clock.start();
    bool whole = false;
    do {
        job.piece.resize(kPieceBytes);
        const std::int32_t read = job.file->Read(job.piece.data(), kPieceBytes);
        job.piece.resize(static_cast<std::size_t>(std::max(read, 0)));
        if (!job.rtf && !job.plain) {
            if (IsRtf(job.piece))
                job.rtf = std::make_unique<RtfDocumentReader>(text);
            else
                job.plain = std::make_unique<PlainTextReader>(text);
        }
        if (read <= 0) {
            if (job.rtf) job.rtf->Finish();
            whole = true;
            break;
        }
        job.done += read;
        if (job.rtf)
            job.rtf->Read(job.piece);
        else
            job.plain->Read(job.piece);
    } while (clock.nsecsElapsed() < kSliceNanoseconds);
    job.pane->Appended();
    return whole;
}

void PaneLoader::Next()
{
    loads_.pop_front();
    if (loads_.empty()) {
        timer_.stop();
        emit Idle();
    }
}

void PaneLoader::Failed(Job& job, const std::exception& error)
{
    if (job.pane) job.pane->Appended();  // what was read stays shown
    Next();
    if (errorHandler_) errorHandler_(error);
}

void PaneLoader::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (loads_.empty()) {
        timer_.stop();
        return;
    }
    Job& job = *loads_.front();
    try {
        if (!Slice(job)) {
            emit Progress(job.fileName,
                          static_cast<int>(100 * job.done / std::max<std::int64_t>(job.size, 1)));
            return;
        }
    } catch (const std::bad_alloc&) {
        Failed(job, FileError("cannot load '" + job.file->FileName() + "': out of memory"));
        return;
    } catch (const std::exception& error) {
        Failed(job, error);
        return;
    }
    Next();
}

}  // namespace acip
