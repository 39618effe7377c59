// The captions of the program's windows as the X server holds them: the main window, the error
// window, the two file dialogs and the error message, in this process and in the program run as
// a process. Runs on the xcb platform under Xvfb and reads the titles back with xprop, because Qt
// itself reports only the caption it was given, not what it passed on to the window system.

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include "platform/FileStream.h"
#include "platform/qt/ErrorDisplay.h"
#include "platform/qt/FileDialog.h"
#include "tests/ui/TestDoubles.h"
#include "tests/ui/WindowSession.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

using namespace acip;

namespace {

const QString kMainCaption = QStringLiteral("ACIP Conversion into Drokvar Tibetan Font");
const QString kTitle = QString::fromLatin1(kApplicationTitle);

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");  // xprop writes UTF-8 titles as they are
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30'000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of one property of an X window, as xprop prints it: NAME = "text".
QString X11Text(const QString& window, const char* property)
{
    const QString line = Run("xprop", {"-id", window, "-notype", property}).trimmed();
    const qsizetype first = line.indexOf('"');
    const qsizetype last = line.lastIndexOf('"');
    if (first < 0 || last <= first) return QStringLiteral("<no %1: %2>").arg(property, line);
    QString text = line.mid(first + 1, last - first - 1);
    text.replace("\\\"", "\"").replace("\\\\", "\\");
    return text;
}

// Both names that a window manager may show: the EWMH name and the ICCCM one.
struct Caption {
    QString netName, name;
};

Caption X11Caption(const QString& window)
{
    return {X11Text(window, "_NET_WM_NAME"), X11Text(window, "WM_NAME")};
}

Caption X11Caption(const QWidget& widget)
{
    return X11Caption(QString::number(widget.winId()));
}

using test::WriteStartFiles;
using test::WriteTables;

// Runs action, which opens a modal window; while it is open, reads that window's caption and
// closes it.
Caption CaptionOfModal(const std::function<void()>& action)
{
    Caption caption;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        poll.stop();
        caption = X11Caption(*modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    poll.start();
    action();
    return caption;
}

// The top-level windows that the process pid shows: their X window ids.
QStringList WindowsOf(qint64 pid)
{
    QStringList windows;
    static const QRegularExpression child(QStringLiteral("^\\s*(0x[0-9a-f]+) "));
    const QStringList lines = Run("xwininfo", {"-root", "-children"}).split('\n');
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = child.match(line);
        if (!match.hasMatch()) continue;
        const QString window = match.captured(1);
        if (!Run("xprop", {"-id", window, "-notype", "_NET_WM_PID"})
                 .contains(QStringLiteral("= %1").arg(pid)))
            continue;
        if (Run("xwininfo", {"-id", window}).contains("IsViewable")) windows << window;
    }
    return windows;
}

// Starts the program in folder and gives the caption of the first window it shows.
Caption ProgramCaption(const test::WorkFolder& folder)
{
    QProcess program;
    program.setWorkingDirectory(folder.Path(""));
    program.start(DROKVAR_PATH, {});
    if (!program.waitForStarted(30'000)) return {"<not started>", ""};
    QStringList windows;
    for (int i = 0; i < 300 && windows.isEmpty(); ++i) {
        QTest::qWait(50);
        windows = WindowsOf(program.processId());
    }
    const Caption caption =
        windows.isEmpty() ? Caption{"<no window>", ""} : X11Caption(windows.first());
    program.kill();
    program.waitForFinished(30'000);
    return caption;
}

}  // namespace

class CaptionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windows();
    void fileDialogs_data();
    void fileDialogs();
    void errorMessage();
    void program_data();
    void program();
};

void CaptionTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the xcb platform (run under xvfb-run)");
}

void CaptionTest::windows()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    qt::QtFileDialog dialogs;
    test::RecordingErrorDisplay errors;
    CConvertACIP converter;
    TForm1 form(converter, WindowServices{dialogs, errors});
    TErrorWin errorWindow;
    form.show();
    errorWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitForWindowExposed(&errorWindow));

    const Caption main = X11Caption(form);
    QCOMPARE(main.netName, kMainCaption);
    QCOMPARE(main.name, kMainCaption);
    const Caption error = X11Caption(errorWindow);
    QCOMPARE(error.netName, "Error!");
    QCOMPARE(error.name, "Error!");
}

void CaptionTest::fileDialogs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Select Input File") << "Button1"
                                       << "Select ACIP file to Convert";
    QTest::newRow("Select Output File") << "Button2"
                                        << "Select File to Write Converted ACIP File";
}

void CaptionTest::fileDialogs()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    qt::QtFileDialog dialogs;  // the platform's own dialog, as the program runs it
    test::RecordingErrorDisplay errors;
    CConvertACIP converter;
    TForm1 form(converter, WindowServices{dialogs, errors});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const Caption shown = CaptionOfModal([&] { form.findChild<QPushButton*>(button)->click(); });
    QCOMPARE(shown.netName, caption);
    QCOMPARE(shown.name, caption);
    QCOMPARE(form.Edit1->text(), "lama.acp");  // the dialog was cancelled
    QVERIFY(errors.messages.isEmpty());
}

void CaptionTest::errorMessage()
{
    qt::ApplicationErrorDisplay display(kTitle);
    const Caption shown = CaptionOfModal([&] {
        display.ShowException(FileError("cannot open 'x.acp': No such file or directory"));
    });
    QCOMPARE(shown.netName, kTitle);
    QCOMPARE(shown.name, kTitle);
}

void CaptionTest::program_data()
{
    QTest::addColumn<bool>("withInput");
    QTest::addColumn<QString>("caption");
    QTest::newRow("main window") << true << kMainCaption;
    QTest::newRow("start-up error") << false << kTitle;
}

void CaptionTest::program()
{
    QFETCH(bool, withInput);
    QFETCH(QString, caption);
    test::WorkFolder folder;
    WriteTables(folder);
    if (withInput) folder.Write("lama.acp", "KA\r\n");
    const Caption shown = ProgramCaption(folder);
    QCOMPARE(shown.netName, caption);
    QCOMPARE(shown.name, caption);
}

QTEST_MAIN(CaptionTest)
#include "CaptionTest.moc"
