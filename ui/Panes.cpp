#include "ui/Panes.h"

#include <algorithm>
#include <string>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimerEvent>

#include "platform/FileStream.h"
#include "platform/qt/FileName.h"
#include "ui/RtfReader.h"

namespace acip {

namespace {

// A slice of building takes about this long, so that the window stays responsive between them.
constexpr qint64 kSliceNanoseconds = 15'000'000;
// The bytes read into the document at a time within a slice.
constexpr std::size_t kPieceBytes = 64 * 1024;

std::string ReadWhole(const QString& fileName)
{
    RequireRegularFile(fileName);
    const std::string name = qt::LocalFileName(fileName);
    FileStream file(name, fmOpenRead | fmShareDenyNone);
    if (file.Size() > kMaxPaneFileSize)
        throw FileError("cannot load '" + name + "': file too large to show (" +
                        std::to_string(file.Size()) + " bytes)");
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    const std::int32_t read = file.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(read));
    return bytes;
}

}  // namespace

// One file on its way into one pane.
struct PaneLoader::Job {
    QPointer<QTextEdit> pane;
    QString fileName;
    std::string bytes;
    std::size_t done = 0;                    // bytes shown so far
    std::unique_ptr<RtfDocumentReader> rtf;  // for an RTF document
    QTextCursor end;                         // for plain text: where it goes on
    bool undo = false;                       // whether the document kept undo steps before
    bool started = false;
};

void RequireRegularFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw FileError("cannot open '" + qt::LocalFileName(fileName) + "': not a regular file");
}

PaneLoader::PaneLoader(QObject* parent) : QObject(parent) {}

PaneLoader::~PaneLoader() = default;

void PaneLoader::Load(QTextEdit& pane, const QString& fileName)
{
    Clear(pane);
    auto job = std::make_unique<Job>();
    job->pane = &pane;
    job->fileName = fileName;
    job->bytes = ReadWhole(fileName);
    QTextDocument& document = *pane.document();
    job->undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    if (IsRtf(job->bytes)) {
        job->rtf = std::make_unique<RtfDocumentReader>(document);
    } else {
        job->end = QTextCursor(&document);
        job->end.movePosition(QTextCursor::End);
    }
    loads_.push_back(std::move(job));
    if (loads_.size() > 1) return;  // it waits for the loads before it
    if (Slice(*loads_.front())) {
        End(*loads_.front());
        loads_.pop_front();
        return;
    }
    emit Progress(fileName, 0);
    timer_.start(0, this);
}

void PaneLoader::Clear(QTextEdit& pane)
{
    const bool wasLoading = !loads_.empty();
    const auto dropped = std::stable_partition(loads_.begin(), loads_.end(),
                                               [&](const auto& job) { return job->pane != &pane; });
    for (auto it = dropped; it != loads_.end(); ++it) End(**it);
    loads_.erase(dropped, loads_.end());
    pane.clear();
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
    QElapsedTimer clock;
    clock.start();
    const std::string_view bytes(job.bytes);
    while (job.done < bytes.size() && clock.nsecsElapsed() < kSliceNanoseconds) {
        std::size_t piece = std::min(kPieceBytes, bytes.size() - job.done);
        if (job.rtf) {
            job.rtf->Read(bytes.substr(job.done, piece));
        } else {
            // CR LF is one line end, so the pair stays in one piece.
            if (bytes[job.done + piece - 1] == '\r' && job.done + piece < bytes.size()) ++piece;
            job.end.insertText(
                QString::fromLatin1(bytes.data() + job.done, static_cast<qsizetype>(piece)));
        }
        job.done += piece;
        if (!job.started) {
            // The pane's cursor stays at the start, as after any load, not pushed on by the text.
            job.started = true;
            QTextCursor start = job.pane->textCursor();
            start.setPosition(0);
            job.pane->setTextCursor(start);
        }
    }
    if (job.done < bytes.size()) return false;
    if (job.rtf) job.rtf->Finish();
    return true;
}

void PaneLoader::End(Job& job)
{
    job.rtf.reset();
    job.end = QTextCursor();
    if (job.pane) job.pane->document()->setUndoRedoEnabled(job.undo);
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
    if (!Slice(job)) {
        emit Progress(job.fileName, static_cast<int>(100 * job.done / job.bytes.size()));
        return;
    }
    End(job);
    loads_.pop_front();
    if (loads_.empty()) {
        timer_.stop();
        emit Idle();
    }
}

}  // namespace acip
