// The desktop program's panes and its conversion, timed and weighed. At start the corpus files
// are repeated into an ACIP input of at least ACIP_BENCH_MB megabytes (30 unless set), which is
// converted into its document.
//
// LoadRtf loads the document into a pane as "Convert File" loads the output pane; LoadPlainText
// loads the ACIP text as "Select Input File" loads the input pane, in that pane's font. Each
// reports MB/s (10^6 bytes of the file a second, wall time) until the whole file is in the pane,
// first_ms, the time until the pane has drawn its first screen, and memory: mem_MiB, the most
// heap memory that the load took (sampled between the window's events), and mem_x, that over the
// file's size. LayOut reports the time until every paragraph of the document is laid out, which
// the pane does while the window is idle after the load. ConvertAndShow is "Convert File" in the
// window itself, from the click until the new document is whole in the output pane, with the
// memory that this took.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Usage: pane_bench [Google Benchmark options]

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include "app/common/Locations.h"
#include "engine/ConvertACIP.h"
#include "app/common/Locations.h"
#include "platform/qt/ErrorDisplay.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "ui/PaneView.h"
#include "ui/Panes.h"
#include "ui/Unit1.h"

namespace {

// The two files, in a folder of their own.
struct Workload {
    QTemporaryDir dir;
    QString rtf;
    QString acip;
    qint64 rtfSize = 0;
    qint64 acipSize = 0;

    bool Make(qint64 minAcipBytes)
    {
        QByteArray corpus;
        const QDir corpusDir(QStringLiteral(ACIP_CORPUS_DIR));
        for (const QString& name : corpusDir.entryList({QStringLiteral("*.acp")}, QDir::Files)) {
            QFile file(corpusDir.filePath(name));
            if (file.open(QIODevice::ReadOnly)) corpus += file.readAll();
        }
        if (corpus.isEmpty()) {
            std::fprintf(stderr, "pane_bench: no corpus files (*.acp) in '%s'\n", ACIP_CORPUS_DIR);
            return false;
        }
        acip = dir.filePath(QStringLiteral("input.acp"));
        rtf = dir.filePath(QStringLiteral("input.acp.rtf"));
        QFile acipFile(acip);
        if (!acipFile.open(QIODevice::WriteOnly)) return false;
        while (acipSize < minAcipBytes) {
            if (acipFile.write(corpus) != corpus.size()) return false;
            acipSize += corpus.size();
        }
        acipFile.close();
        acip::CConvertACIP converter(acip::ClusterTables::Load(acip::FindTableFolder().path));
        converter.ConvertFile(QFile::encodeName(acip).toStdString(),
                              QFile::encodeName(rtf).toStdString());
        rtfSize = QFileInfo(rtf).size();
        return rtfSize > 0;
    }
};

// The heap memory in use, in bytes (glibc's count: what malloc has handed out and not had back).
double InUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Keeps the memory that a step took at most: the peak of what was in use over what was in use
// before it, sampled as the step goes on.
struct MemoryCounter {
    double grown = 0;
    void Start() { before_ = InUse(); }
    void Sample() { grown = std::max(grown, InUse() - before_); }
    void Report(benchmark::State& state, qint64 size) const
    {
        state.counters["mem_MiB"] = grown / (1 << 20);
        state.counters["mem_x"] = grown / static_cast<double>(size);
    }

private:
    double before_ = 0;
};

// A pane as the window's panes: the output pane's size and glyph font, or the input pane's
// size and font.
struct Pane {
    explicit Pane(bool output)
    {
        view.resize(output ? 297 : 289, 265);
        QFont font(output ? QStringLiteral("Zhonkar") : QStringLiteral("MS Sans Serif"));
        font.setPixelSize(output ? 28 : 11);
        view.setFont(font);
        view.show();
        QApplication::processEvents();
    }

    acip::PaneView view;
};

// Notes when the pane first draws.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& viewport) { viewport.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && at < 0) at = clock.nsecsElapsed();
        return false;
    }
    QElapsedTimer clock;
    qint64 at = -1;
};

void Load(benchmark::State& state, const QString& fileName, qint64 size, bool output)
{
    double firstMs = 0;
    MemoryCounter memory;
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = std::make_unique<Pane>(output);
        acip::PaneLoader loader;
        FirstPaint paint(*pane->view.viewport());
        memory.Start();
        state.ResumeTiming();

        paint.clock.start();
        loader.Load(pane->view, fileName);
        while (loader.IsLoading() || paint.at < 0) {
            QApplication::processEvents();
            memory.Sample();
        }
        benchmark::DoNotOptimize(pane->view.Text().ParagraphCount());

        state.PauseTiming();
        memory.Sample();
        firstMs += static_cast<double>(paint.at) / 1e6;
        pane.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(size) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["first_ms"] = firstMs / static_cast<double>(state.iterations());
    memory.Report(state, size);
    state.SetLabel(std::to_string(size / 1000000) + " MB");
}

void LayOut(benchmark::State& state, const Workload& work)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = std::make_unique<Pane>(true);
        acip::PaneLoader loader;
        loader.Load(pane->view, work.rtf);
        while (loader.IsLoading()) QApplication::processEvents();
        state.ResumeTiming();

        while (!pane->view.Layout().IsComplete()) QApplication::processEvents();

        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(work.rtfSize) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(work.rtfSize / 1000000) + " MB");
}

// Errors of the window end the benchmark with their message.
class BenchErrors : public acip::qt::ErrorDisplay {
public:
    void ShowException(const std::exception& error) override { message = error.what(); }
    void ShowWarning(const QString& text) override { message = text.toStdString(); }
    std::string message;
};

void ConvertAndShow(benchmark::State& state, const Workload& work)
{
    acip::CConvertACIP converter(acip::ClusterTables::Load(acip::FindTableFolder().path));
    acip::qt::QtFileDialog dialogs;
    BenchErrors errors;
    acip::WindowStart start;
    start.input = work.acip;
    start.output = QDir(work.dir.path()).filePath(QStringLiteral("shown.rtf"));
    acip::TForm1 form(converter, acip::WindowServices{dialogs, errors}, start);
    form.show();
    while (form.IsLoading()) QApplication::processEvents();  // the input pane
    MemoryCounter memory;
    for (auto _ : state) {
        state.PauseTiming();
        form.RichEdit2->Clear();  // what the new document takes, not what it replaces
        memory.Start();
        state.ResumeTiming();

        form.Button3->click();
        while (form.IsConverting() || form.IsLoading()) {
            QApplication::processEvents();
            memory.Sample();
        }

        state.PauseTiming();
        memory.Sample();
        if (!errors.message.empty()) state.SkipWithError(errors.message.c_str());
        state.ResumeTiming();
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(work.acipSize) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    memory.Report(state, work.rtfSize);
    state.SetLabel(std::to_string(work.acipSize / 1000000) + " MB, document " +
                   std::to_string(work.rtfSize / 1000000) + " MB");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    acip::qt::LoadApplicationFonts(acip::qt::ShownFileName(acip::FindFontFolder()));

    const char* mb = std::getenv("ACIP_BENCH_MB");
    const qint64 megabytes = mb != nullptr ? std::atoll(mb) : 30;
    Workload work;
    if (!work.Make(megabytes * 1000000)) return 1;

    benchmark::RegisterBenchmark("LoadRtf", Load, work.rtf, work.rtfSize, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("LoadPlainText", Load, work.acip, work.acipSize, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("LayOut", LayOut, std::cref(work))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ConvertAndShow", ConvertAndShow, std::cref(work))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
