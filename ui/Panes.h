#pragma once

// Loading files into the window's panes, as a rich-text pane's LoadFromFile does.
//
// A load opens the file at once, so that a file that can't be opened is an error of the handler
// that asked for it, and then reads it a slice at a time between the window's events: the first
// slice at once, so that a small file is shown when the handler returns and a big one shows its
// first screen, the rest while the window goes on repainting and taking input. The file is read
// in pieces, never whole, so a file of any size can be shown; memory grows with the text shown
// (PaneText), not with the file read. Loads run one after another in the order they were asked
// for; emptying a pane drops what was still to be loaded into it. An error while a load goes on
// in the background (the file changed its size, a read failed, memory ran out) ends that load,
// leaves what was read in the pane and is told to the error handler. A file whose text would not
// fit into the machine's memory is refused.

#include <deque>
#include <exception>
#include <functional>
#include <memory>

#include <QBasicTimer>
#include <QObject>
#include <QString>

namespace acip {

class PaneView;

// Raises FileError when fileName names something that exists but is neither a regular file nor
// a folder: a pipe or a device would make the window wait for a writer or read without end.
void RequireRegularFile(const QString& fileName);

class PaneLoader : public QObject {
    Q_OBJECT

public:
    explicit PaneLoader(QObject* parent = nullptr);
    ~PaneLoader() override;

    // Empties pane, then shows the file: an RTF document rendered, any other file as plain 8-bit
    // text (one character a byte; a line ends at CR LF, CR or LF). A file that can't be opened
    // or read leaves the pane empty and raises FileError, whose message names the file and the
    // reason.
    void Load(PaneView& pane, const QString& fileName);
    // Empties pane and drops what was still to be loaded into it.
    void Clear(PaneView& pane);
    bool IsLoading() const { return !loads_.empty(); }

    // Where an error of a load that goes on in the background goes.
    void SetErrorHandler(std::function<void(const std::exception&)> handler)
    {
        errorHandler_ = std::move(handler);
    }

signals:
    // A load goes on past its first slice: the file, and how much of it is shown, in per cent.
    void Progress(const QString& fileName, int percent);
    // The last load has ended.
    void Idle();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Job;
    // Reads the next slice of job into its pane; true when the whole file is shown.
    static bool Slice(Job& job);
    void Next();
    void Failed(Job& job, const std::exception& error);

    std::deque<std::unique_ptr<Job>> loads_;
    QBasicTimer timer_;
    std::function<void(const std::exception&)> errorHandler_;
};

}  // namespace acip
