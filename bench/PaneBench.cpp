// Loading speed of the desktop program's panes: a document made at start by converting the corpus
// files, repeated up to ACIP_BENCH_MB megabytes of RTF (30 unless set), is loaded into a pane as
// "Convert File" loads the output pane; the ACIP text itself is loaded as "Select Input File"
// loads the input pane, in that pane's font. Reported: MB/s (10^6 bytes of the file a second,
// wall time) until the whole document is in the pane, and first_ms, the time until the pane has
// drawn its first screen. LayOut reports the time until every paragraph of the document is laid
// out, which the pane does while the window is idle after the load.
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
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include "app/common/Locations.h"
#include "engine/ConvertACIP.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "ui/PaneLayout.h"
#include "ui/Panes.h"

namespace {

// The two files to load, in a folder of their own.
struct Workload {
    QTemporaryDir dir;
    QString rtf;
    QString acip;
    qint64 rtfSize = 0;
    qint64 acipSize = 0;

    bool Make(qint64 minRtfBytes)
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
        acip::CConvertACIP converter(acip::ClusterTables::Load(acip::FindTableFolder().path));
        const std::string sample = converter.ConvertBuffer(corpus.toStdString()).rtf;
        const qsizetype copies =
            static_cast<qsizetype>(minRtfBytes / static_cast<qint64>(sample.size()) + 1);
        const QByteArray input = corpus.repeated(copies);
        const std::string document = converter.ConvertBuffer(input.toStdString()).rtf;
        rtf = dir.filePath(QStringLiteral("input.acp.rtf"));
        acip = dir.filePath(QStringLiteral("input.acp"));
        QFile rtfFile(rtf);
        QFile acipFile(acip);
        if (!rtfFile.open(QIODevice::WriteOnly) || !acipFile.open(QIODevice::WriteOnly))
            return false;
        rtfSize = rtfFile.write(document.data(), static_cast<qint64>(document.size()));
        acipSize = acipFile.write(input);
        return rtfSize == static_cast<qint64>(document.size()) && acipSize == input.size();
    }
};

// A pane as the window's panes: the output pane's size and glyph font, or the input pane's
// size and font.
struct Pane {
    explicit Pane(bool output)
    {
        edit.resize(output ? 297 : 289, 265);
        edit.setWordWrapMode(QTextOption::WordWrap);
        QFont font(output ? QStringLiteral("Zhonkar") : QStringLiteral("MS Sans Serif"));
        font.setPixelSize(output ? 28 : 11);
        edit.setFont(font);
        layout = new acip::PaneLayout(edit);
        edit.show();
        QApplication::processEvents();
    }

    QTextEdit edit;
    acip::PaneLayout* layout;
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
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = std::make_unique<Pane>(output);
        acip::PaneLoader loader;
        FirstPaint paint(*pane->edit.viewport());
        state.ResumeTiming();

        paint.clock.start();
        loader.Load(pane->edit, fileName);
        while (loader.IsLoading() || paint.at < 0) QApplication::processEvents();
        benchmark::DoNotOptimize(pane->edit.document()->blockCount());

        state.PauseTiming();
        firstMs += static_cast<double>(paint.at) / 1e6;
        pane.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(size) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["first_ms"] = firstMs / static_cast<double>(state.iterations());
    state.SetLabel(std::to_string(size / 1000000) + " MB");
}

void LayOut(benchmark::State& state, const Workload& work)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = std::make_unique<Pane>(true);
        acip::PaneLoader loader;
        loader.Load(pane->edit, work.rtf);
        while (loader.IsLoading()) QApplication::processEvents();
        state.ResumeTiming();

        while (!pane->layout->IsComplete()) QApplication::processEvents();

        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(work.rtfSize) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(work.rtfSize / 1000000) + " MB");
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
