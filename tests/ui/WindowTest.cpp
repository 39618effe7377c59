// The desktop program's windows, driven headless: start-up (with the tables, a FILE, --home),
// the three buttons with answered file dialogs, the conversion beside the window and its
// cancelling, the status line, errors and warnings inside handlers, the output pane's views and
// Unicode RTF, a window of another size, and the program's start-up as a whole process.

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QScrollBar>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "app/common/Locations.h"
#include "inputs/InputText.h"
#include "outputs/UnicodeRtf.h"
#include "platform/FileStream.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "tests/ui/TestDoubles.h"
#include "tests/ui/WindowSession.h"
#include "ui/PaneText.h"
#include "ui/RtfReader.h"
#include "ui/Startup.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

using namespace acip;

namespace {

using test::Click;
using test::Convert;
using test::Session;
using test::Settled;
using test::WriteStartFiles;
using test::WriteTables;

const QByteArray kSample = "KA KHA GA,\r\n@1 [note] _KA_\r\n";

// What the window shows, to tell whether a handler changed anything.
struct Shown {
    explicit Shown(const TForm1& form)
        : edit1(form.Edit1->text()),
          edit2(form.Edit2->text()),
          input(form.RichEdit1->PlainText()),
          output(form.RichEdit2->PlainText()),
          status(form.Label2->text())
    {
    }
    bool operator==(const Shown&) const = default;

    QString edit1, edit2, input, output, status;
};

// Records the text of a label each time it is drawn with another text, and when.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QLabel* label) : label_(label)
    {
        label->installEventFilter(this);
        clock.start();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && event->type() == QEvent::Paint &&
            (painted.isEmpty() || painted.last() != label_->text())) {
            painted << label_->text();
            at << clock.elapsed();
        }
        return false;
    }

    QStringList painted;
    QList<qint64> at;  // milliseconds
    QElapsedTimer clock;

private:
    QLabel* label_;
};

// An input whose conversion takes a while: unknown clusters, which the converter writes one by
// one, never from its memo of syllables. About 7 bytes a copy.
QByteArray SlowInput(int copies)
{
    return QByteArray("XQZ KA ").repeated(copies);
}

// The files of the current folder, hidden ones too: what a conversion leaves behind.
QStringList FolderEntries()
{
    return QDir().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The ink of an image (dark pixels): how many rows it spans.
int InkRows(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    int top = gray.height(), bottom = -1;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            if (qGray(gray.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < 0 ? 0 : bottom - top + 1;
}

// The font families and pixel sizes that a laid-out paragraph is drawn in, one for each glyph run.
QStringList DrawnFonts(const QTextLayout& lines)
{
    QStringList fonts;
    for (const QGlyphRun& run : lines.glyphRuns())
        fonts << QStringLiteral("%1 %2")
                     .arg(run.rawFont().familyName())
                     .arg(run.rawFont().pixelSize());
    return fonts;
}

// How a font is drawn: its family as the font database finds it, and its pixel size.
QString Drawn(const QString& family, int cellHeight)
{
    QFont font(family);
    qt::SetFontHeight(font, cellHeight);
    return QStringLiteral("%1 %2").arg(QRawFont::fromFont(font).familyName()).arg(font.pixelSize());
}

QString FirstSystemTrueTypeFont()
{
    QDirIterator fonts(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    return fonts.hasNext() ? fonts.next() : QString();
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void startUpWithLamaAcp_data();
    void startUpWithLamaAcp();
    void startUpWithoutLamaAcp();
    void startUpWithoutTables_data();
    void startUpWithoutTables();
    void startedOnAFile();
    void startedFromTheMenu();
    void commandLine_data();
    void commandLine();
    void layout_data();
    void layout();
    void statusLineShowsDescenders();
    void windowOfAnotherSize();
    void tabOrder();
    void convertButtonTextIsBlack();
    void errorWindow();
    void programStartsAndEnds();
    void convertFile();
    void conversionRunsBesideTheWindow();
    void progressIsDrawnTenTimesASecond();
    void cancelLeavesTheEarlierDocument_data();
    void cancelLeavesTheEarlierDocument();
    void typedPathsAreUsed();
    void failedConversion_data();
    void failedConversion();
    void writeProtectedOutput();
    void inputThatLooksLikeNoAcip_data();
    void inputThatLooksLikeNoAcip();
    void otherFormsAreRecognised_data();
    void otherFormsAreRecognised();
    void selectInputFile_data();
    void selectInputFile();
    void inputThatCantBeRead();
    void selectOutputFile_data();
    void selectOutputFile();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void outputViews();
    void saveAsUnicodeRtf();
    void saveAsUnicodeRtfRefusesWhatItCantSave();
    void panesWrapLongLines();
    void fontFolders();
    void programFonts();
};

void WindowTest::startUpWithLamaAcp_data()
{
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("without lama.acp.rtf") << false;
    QTest::newRow("with lama.acp.rtf") << true;
}

void WindowTest::startUpWithLamaAcp()
{
    QFETCH(bool, withDocument);
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    if (withDocument) folder.Write("lama.acp.rtf", "{\\rtf1 old document}");

    Session session;
    const TForm1& form = session.form;
    QCOMPARE(form.Edit1->text(), "lama.acp");
    QCOMPARE(form.Edit2->text(), "lama.acp.rtf");
    QCOMPARE(form.RichEdit1->PlainText(), "KA KHA GA,\n@1 [note] _KA_\n");
    QCOMPARE(form.RichEdit2->PlainText(), "");
    QCOMPARE(form.Label2->text(), "");
    QVERIFY(!form.CancelButton->isVisible());
    QVERIFY(session.errors.messages.isEmpty());
    QVERIFY(session.dialogs.titles.isEmpty());
}

void WindowTest::startUpWithoutLamaAcp()
{
    test::WorkFolder folder;
    WriteTables(folder);
    test::ScriptedFileDialog dialogs;
    test::RecordingErrorDisplay errors;
    CConvertACIP converter;
    try {
        TForm1 form(converter, WindowServices{dialogs, errors});
        QFAIL("the window was made without lama.acp");
    } catch (const FileError& error) {
        QCOMPARE(QString(error.what()), "cannot open 'lama.acp': No such file or directory");
    }
    QVERIFY(errors.messages.isEmpty());  // the main routine shows it, not the window
}

void WindowTest::startUpWithoutTables_data()
{
    QTest::addColumn<QStringList>("tables");  // the tables in the folder that the tables come from
    QTest::newRow("none") << QStringList();
    QTest::newRow("all but Sanskrit.txt") << QStringList{"Prefix.txt", "Xtras.txt", "Suffix.txt"};
}

void WindowTest::startUpWithoutTables()
{
    QFETCH(QStringList, tables);
    // The tables come from $ACIP2RTF_TABLES, as they do for a start in a folder without them.
    QTemporaryDir tableFolder;
    for (const QString& name : tables) {
        QFile table(tableFolder.filePath(name));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("K \x80\n");
    }
    qputenv("ACIP2RTF_TABLES", QFile::encodeName(tableFolder.path()));
    test::WorkFolder folder;
    folder.Write("lama.acp", kSample);
    TablesCheck check;
    CConvertACIP converter(LoadTables(FindTableFolder(), check));
    test::ScriptedFileDialog dialogs;
    test::RecordingErrorDisplay errors;
    TForm1 form(converter, WindowServices{dialogs, errors}, WindowStart{{}, {}, check});

    // The command line says the same of these tables, in a run it refuses when there are none.
    QProcess cli;
    cli.start(ACIP2RTF_PATH, {"-o", "cli.rtf", "lama.acp"});
    QVERIFY(cli.waitForFinished(60'000));
    qunsetenv("ACIP2RTF_TABLES");
    QString said = QString::fromLocal8Bit(cli.readAllStandardError()).trimmed();
    said.replace("acip2rtf: ", "");
    QVERIFY(!said.isEmpty());
    // The status line shows as much as the window has room for, and the whole as its tip.
    QCOMPARE(form.Label2->toolTip(), said.replace('\n', "; "));
    QVERIFY(form.Label2->geometry().right() < form.width());
    QVERIFY(form.Label2->text().startsWith(said.left(20)) &&
            form.Label2->text().endsWith(said.right(20)));
    QCOMPARE(cli.exitCode(), tables.isEmpty() ? 1 : 0);

    Click(form.Button3);
    QVERIFY(Settled(form));
    if (tables.isEmpty()) {
        // Refused with the command line's message, before anything is written.
        QCOMPARE(errors.messages, QStringList{said});
        QVERIFY(!QFile::exists("lama.acp.rtf"));
    } else {
        QVERIFY(errors.messages.isEmpty());
        QVERIFY(form.RichEdit2->PlainText().contains("Ä"));
    }
}

void WindowTest::startedOnAFile()
{
    // No lama.acp: the file named is shown as "Select Input File" shows it.
    test::WorkFolder folder;
    WriteTables(folder);
    QVERIFY(QDir().mkdir("sub"));
    folder.Write("sub/a.acp", "GA KHA\r\n");
    folder.Write("sub/a.acp.rtf", "{\\rtf1 its document}");
    const DesktopOptions options = ReadDesktopOptions({"sub/a.acp"});
    QVERIFY(options.error.empty());
    QCOMPARE(options.file, folder.Path("sub/a.acp"));

    test::ScriptedFileDialog dialogs;
    test::RecordingErrorDisplay errors;
    CConvertACIP converter;
    TForm1 form(converter, WindowServices{dialogs, errors}, StartFor(options, {}));
    QCOMPARE(form.Edit1->text(), folder.Path("sub/a.acp"));
    QCOMPARE(form.Edit2->text(), folder.Path("sub/a.acp.rtf"));
    QCOMPARE(form.RichEdit1->PlainText(), "GA KHA\n");
    QCOMPARE(form.RichEdit2->PlainText(), "its document");
    QVERIFY(Convert(form));
    QVERIFY(errors.messages.isEmpty());
    QVERIFY(folder.Read("sub/a.acp.rtf").startsWith("{\\rtf1\\mac"));
    QVERIFY(form.RichEdit2->PlainText().contains("c"));  // GA's glyph

    // A file that can't be read is an error of the window's, which stays, as after choosing it.
    TForm1 missing(converter, WindowServices{dialogs, errors},
                   StartFor(ReadDesktopOptions({"sub/missing.acp"}), {}));
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.first().contains("missing.acp': No such file or directory"),
             qPrintable(errors.messages.first()));
    QCOMPARE(missing.Edit1->text(), folder.Path("sub/missing.acp"));
    QCOMPARE(missing.Edit2->text(), folder.Path("sub/missing.acp.rtf"));
    QCOMPARE(missing.RichEdit1->PlainText(), "");
}

void WindowTest::startedFromTheMenu()
{
    // The desktop entry's --home: the home folder, where the user may write, holds no text of
    // the user's; the window shows the installed sample and converts it into the home folder.
    test::WorkFolder start;
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const DesktopOptions options = ReadDesktopOptions({"--home"});
    EnterHomeFolder(options);
    QCOMPARE(QDir::currentPath(), QDir(home.path()).canonicalPath());
    const WindowStart started = StartFor(options, {});
    QCOMPARE(started.input, InstalledSample());
    QVERIFY(QFileInfo(InstalledSample()).isFile());
    QCOMPARE(started.output, QDir(home.path()).filePath("lama.acp.rtf"));
    {
        test::ScriptedFileDialog dialogs;
        test::RecordingErrorDisplay errors;
        CConvertACIP converter(ClusterTables::Load(FindTableFolder().path));
        TForm1 form(converter, WindowServices{dialogs, errors}, started);
        QVERIFY(form.RichEdit1->PlainText().startsWith("@001"));
        QVERIFY(Convert(form));
        QVERIFY(errors.messages.isEmpty());
        QVERIFY(QFile::exists(QDir(home.path()).filePath("lama.acp.rtf")));
    }
    // A lama.acp of the user's own comes first.
    QFile own(QDir(home.path()).filePath("lama.acp"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("KA\r\n");
    own.close();
    QVERIFY(StartFor(options, {}).input.isEmpty());
    QDir::setCurrent(start.Path(""));
    qputenv("HOME", previousHome);
}

void WindowTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("keepsRunning");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");  // on stdout or stderr
    QTest::newRow("FILE, no lama.acp") << QStringList{"text.acp"} << true << 0 << "";
    QTest::newRow("--home") << QStringList{"--home"} << true << 0 << "";
    QTest::newRow("--help") << QStringList{"--help"} << false << 0
                            << "usage: drokvar [--home] [FILE]";
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << false << 2 << "drokvar: unknown option '--bogus'";
    QTest::newRow("two files") << QStringList{"a.acp", "b.acp"} << false << 2
                               << "drokvar: one FILE only";
}

void WindowTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, keepsRunning);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    test::WorkFolder folder;  // no lama.acp, no tables: the installed ones are found
    folder.Write("text.acp", kSample);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.Path(""));
    program.start(DROKVAR_PATH, arguments);
    QVERIFY(program.waitForStarted(60'000));
    if (keepsRunning) {
        QVERIFY2(!program.waitForFinished(2'000), program.readAllStandardError().constData());
        program.kill();
        program.waitForFinished(60'000);
        QVERIFY(!program.readAllStandardError().contains("cannot"));
        return;
    }
    QVERIFY(program.waitForFinished(60'000));
    QCOMPARE(program.exitCode(), exitCode);
    const QByteArray output = program.readAllStandardOutput() + program.readAllStandardError();
    QVERIFY2(output.contains(said.toUtf8()), output.constData());
}

void WindowTest::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    const QString window = QStringLiteral("MS Sans Serif");
    QTest::newRow("Label1") << "Label1" << QRect(96, 3, 361, 32) << "ACIP to Drokvar Conversion"
                            << "Arial" << 28 << false << false;
    // The status line: as tall as its font's lines (see statusLineShowsDescenders).
    QTest::newRow("Label2") << "Label2" << QRect(135, 54, 3, 16) << "" << window << 15 << false
                            << false;
    QTest::newRow("Button1") << "Button1" << QRect(16, 80, 121, 33) << "Select Input File" << window
                             << 15 << false << false;
    QTest::newRow("RichEdit1") << "RichEdit1" << QRect(16, 160, 289, 265) << "" << window << 11
                               << false << false;
    QTest::newRow("Edit1") << "Edit1" << QRect(16, 120, 289, 21) << "lama.acp" << window << 11
                           << false << false;
    QTest::newRow("RichEdit2") << "RichEdit2" << QRect(368, 160, 297, 265) << ""
                               << "Zhonkar" << 28 << false << false;
    QTest::newRow("Edit2") << "Edit2" << QRect(368, 120, 297, 21) << "lama.acp.rtf" << window << 11
                           << false << false;
    QTest::newRow("Button3") << "Button3" << QRect(504, 8, 121, 49) << "Convert File" << window
                             << 16 << true << true;
    QTest::newRow("Button2") << "Button2" << QRect(368, 80, 121, 33) << "Select Output File"
                             << window << 11 << false << false;
}

void WindowTest::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    Session session;
    const TForm1& form = session.form;
    QCOMPARE(form.windowTitle(), "ACIP Conversion into Drokvar Tibetan Font");
    QCOMPARE(form.size(), QSize(696, 480));
    QCOMPARE(form.font().pixelSize(), 11);

    const auto* widget = form.findChild<QWidget*>(name);
    QVERIFY(widget);
    if (name == "Label2")
        geometry.setHeight(std::max(geometry.height(), QFontMetrics(widget->font()).height()));
    QCOMPARE(widget->geometry(), geometry);
    if (const auto* label = qobject_cast<const QLabel*>(widget)) QCOMPARE(label->text(), text);
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        QCOMPARE(button->text(), text);
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) QCOMPARE(edit->text(), text);
    QCOMPARE(widget->font().family(), family);
    QCOMPARE(widget->font().pixelSize(), pixels);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->font().italic(), italic);
}

void WindowTest::statusLineShowsDescenders()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(Convert(form));
    const QString text = form.Label2->text();
    QVERIFY(text.contains('p'));  // "input" reaches below the line

    // The label draws all of its text: as many rows of ink as the text drawn on its own.
    QImage alone(form.Label2->width() + 20, 60, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setFont(form.Label2->font());
        painter.setPen(Qt::black);
        painter.drawText(QPointF(10, 40), text);
    }
    QCOMPARE(InkRows(form.Label2->grab().toImage()), InkRows(alone));
    QCOMPARE(form.Label2->y(), 54);
}

void WindowTest::windowOfAnotherSize()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    QVERIFY(Convert(form));
    const auto geometry = [&](const char* name) {
        return form.findChild<QWidget*>(name)->geometry();
    };
    const QStringList controls = {"Label1",    "Label2", "Button1", "RichEdit1", "Edit1",
                                  "RichEdit2", "Edit2",  "Button3", "Button2"};
    std::map<QString, QRect> designed;
    for (const QString& name : controls) designed[name] = geometry(qPrintable(name));

    // Larger by 204 x 220: the panes share the width and take the height; what stands above the
    // right pane moves with it; the rest stays.
    form.resize(696 + 204, 480 + 220);
    QCOMPARE(geometry("RichEdit1"), designed["RichEdit1"].adjusted(0, 0, 102, 220));
    QCOMPARE(geometry("Edit1"), designed["Edit1"].adjusted(0, 0, 102, 0));
    QCOMPARE(geometry("RichEdit2"), designed["RichEdit2"].adjusted(102, 0, 204, 220));
    QCOMPARE(geometry("Edit2"), designed["Edit2"].adjusted(102, 0, 204, 0));
    QCOMPARE(geometry("Button2"), designed["Button2"].translated(102, 0));
    QCOMPARE(geometry("Button3"), designed["Button3"].translated(102, 0));
    for (const char* fixed : {"Label1", "Label2", "Button1"})
        QCOMPARE(geometry(fixed), designed[fixed]);
    QCOMPARE(form.RichEdit2->Layout().Lines(1).lineCount() > 0, true);

    // Back at the designed size, the designed places.
    form.resize(696, 480);
    for (const QString& name : controls) QCOMPARE(geometry(qPrintable(name)), designed[name]);

    // Never smaller than a size at which every control is whole and none covers another.
    form.resize(100, 100);
    QCOMPARE(form.size(), form.minimumSize());
    QVERIFY(form.minimumSize().width() > 400 && form.minimumSize().height() > 200);
    for (const QString& name : controls) {
        const QRect place = geometry(qPrintable(name));
        QVERIFY2(form.rect().contains(place), qPrintable(name));
        QVERIFY2(place.width() > 0 && place.height() > 0, qPrintable(name));
        for (const QString& other : controls)
            if (other != name)
                QVERIFY2(!place.intersects(geometry(qPrintable(other))),
                         qPrintable(name + " covers " + other));
    }
}

void WindowTest::tabOrder()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    Session session;
    TForm1& form = session.form;
    const QList<QWidget*> expected = {form.Button1, form.RichEdit1, form.Edit1,  form.RichEdit2,
                                      form.Edit2,   form.Button3,   form.Button2};
    QList<QWidget*> order;
    QWidget* widget = form.Button1;
    do {
        if (expected.contains(widget)) order << widget;
        widget = widget->nextInFocusChain();
    } while (widget != form.Button1 && order.size() <= expected.size());
    QCOMPARE(order, expected);
}

void WindowTest::convertButtonTextIsBlack()
{
    // Under a dark theme button texts are light; "Convert File" keeps its black.
    const QPalette theme = QApplication::palette();
    QPalette dark = theme;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::ButtonText, Qt::white);
    }
    QApplication::setPalette(dark);
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    {
        Session session;
        const TForm1& form = session.form;
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(form.Button3->palette().color(group, QPalette::ButtonText), QColor(Qt::black));
            QCOMPARE(form.Button1->palette().color(group, QPalette::ButtonText), QColor(Qt::white));
            QCOMPARE(form.Button2->palette().color(group, QPalette::ButtonText), QColor(Qt::white));
        }
    }
    QApplication::setPalette(theme);
}

void WindowTest::errorWindow()
{
    TErrorWin window;
    QVERIFY(!window.isVisible());
    QCOMPARE(window.windowTitle(), "Error!");
    QCOMPARE(window.size(), QSize(534, 240));
    QCOMPARE(window.Label1->text(), "Error opening file!");
    QCOMPARE(window.Label1->font().pixelSize(), 24);
    QCOMPARE(window.Label2->text(), "");
    QCOMPARE(window.Button1->text(), "OK");
    QCOMPARE(window.Button1->geometry(), QRect(184, 136, 105, 41));
    QCOMPARE(window.Button1->font().pixelSize(), 19);

    window.show();
    QVERIFY(window.isVisible());
    Click(window.Button1);
    QVERIFY(!window.isVisible());
}

void WindowTest::programStartsAndEnds()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    // Without lama.acp the error is shown and the program ends, with exit code 0.
    test::WorkFolder empty;
    QProcess failing;
    failing.setProcessEnvironment(environment);
    failing.setWorkingDirectory(empty.Path(""));
    failing.start(DROKVAR_PATH, {});
    QVERIFY(failing.waitForFinished(60'000));
    QCOMPARE(failing.exitStatus(), QProcess::NormalExit);
    QCOMPARE(failing.exitCode(), 0);
    // The message box's title is the application's, set before the main window is made.
    const QByteArray shown = failing.readAllStandardError();
    QVERIFY2(shown.contains("ACIP to Drokvar Conversion Program: "
                            "cannot open 'lama.acp': No such file or directory"),
             shown.constData());

    // With lama.acp the window opens and the program keeps running until it is closed.
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    QProcess running;
    running.setProcessEnvironment(environment);
    running.setWorkingDirectory(folder.Path(""));
    running.start(DROKVAR_PATH, {});
    QVERIFY(running.waitForStarted(60'000));
    QVERIFY2(!running.waitForFinished(2'000), running.readAllStandardError().constData());
    running.kill();
    running.waitForFinished(60'000);
    QVERIFY(!running.readAllStandardError().contains("cannot"));
}

void WindowTest::convertFile()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;

    QVERIFY(Convert(form));
    QVERIFY2(session.errors.messages.isEmpty(), qPrintable(session.errors.messages.join('\n')));
    QVERIFY(session.errors.warnings.isEmpty());

    // The document is the converter's, written to Edit2's path in the current folder.
    CConvertACIP reference;
    reference.ConvertFile("lama.acp", "reference.rtf");
    const QByteArray document = folder.Read("lama.acp.rtf");
    QVERIFY(document.startsWith("{\\rtf1\\mac"));
    QCOMPARE(document, folder.Read("reference.rtf"));

    QCOMPARE(form.Label2->text(),
             QString("Converted input file: %1 characters").arg(kSample.size()));
    QVERIFY(form.Label2->width() > 3);  // the status line grows with its text

    const QString shown = form.RichEdit2->PlainText();
    QVERIFY2(shown.contains("Ä") && shown.contains("@1") && shown.contains("[note]"),
             qPrintable(shown));
    QVERIFY(!shown.contains("rtf1"));  // rendered, not shown as source
    QCOMPARE(form.RichEdit1->PlainText(), "KA KHA GA,\n@1 [note] _KA_\n");
}

void WindowTest::conversionRunsBesideTheWindow()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample.repeated(20));
    folder.Write("slow.acp", SlowInput(1'000'000));
    Session session;
    TForm1& form = session.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(Convert(form));  // an earlier document, a few screens long
    const QString earlier = form.RichEdit2->PlainText();
    form.Edit1->setText("slow.acp");
    form.Edit2->setText("lama.acp.rtf");

    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ticks += form.IsConverting(); });
    tick.start(1);
    Click(form.Button3);
    // The handler has returned while the conversion goes on: the window takes its events, and
    // the choosers wait for the conversion to end.
    QVERIFY(form.IsConverting());
    QVERIFY(!form.Button3->isEnabled() && !form.Button1->isEnabled() && !form.Button2->isEnabled());
    QVERIFY(form.Edit1->isReadOnly() && form.Edit2->isReadOnly());
    QVERIFY(form.CancelButton->isVisible());
    // The earlier document is shown meanwhile, and scrolls at once when the wheel turns.
    QCOMPARE(form.RichEdit2->PlainText(), earlier);
    QWheelEvent wheel(QPointF(20, 20), form.RichEdit2->viewport()->mapToGlobal(QPointF(20, 20)),
                      QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(form.RichEdit2->viewport(), &wheel);
    QVERIFY(form.RichEdit2->ScrollTop() > 0);

    QVERIFY(Settled(form));
    QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    QVERIFY(session.errors.messages.isEmpty());
    QVERIFY(form.Button3->isEnabled() && form.Button1->isEnabled() && !form.Edit1->isReadOnly());
    QVERIFY(!form.CancelButton->isVisible());
    // The new document, from its start.
    QCOMPARE(form.Label2->text(), QString("Converted input file: %1 characters").arg(7'000'000));
    QVERIFY(form.RichEdit2->PlainText().startsWith("(XQZ)"));
    QCOMPARE(form.RichEdit2->ScrollTop(), 0.0);
}

void WindowTest::progressIsDrawnTenTimesASecond()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    folder.Write("slow.acp", SlowInput(1'000'000));
    Session session;
    TForm1& form = session.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText("slow.acp");
    form.Edit2->setText("slow.acp.rtf");

    PaintRecorder recorder(form.Label2);
    Click(form.Button3);
    QVERIFY(QTest::qWaitFor([&] { return !form.IsConverting(); }, 120'000));
    const qint64 took = recorder.clock.elapsed();
    QVERIFY(Settled(form));
    QVERIFY(session.errors.messages.isEmpty());
    // Every progress text drawn is one of the stream's, in order, no more than ten a second; at
    // the end the end text (after what the loading of the new document says meanwhile).
    static const QRegularExpression progress(
        "^Convert input file: (\\d+) characters converted\\.$");
    qint64 last = 0;
    int texts = 0;
    for (const QString& text : recorder.painted) {
        const QRegularExpressionMatch match = progress.match(text);
        if (!match.hasMatch()) {
            QVERIFY2(text.startsWith("Loading slow.acp.rtf: ") ||
                         text == "Converted input file: 7000000 characters",
                     qPrintable(text));
            continue;
        }
        const qint64 count = match.captured(1).toLongLong();
        QVERIFY(count > last && count % 2000 == 0);
        last = count;
        ++texts;
    }
    QVERIFY2(texts <= took / 100 + 2,
             qPrintable(QString("%1 texts in %2 ms").arg(texts).arg(took)));
    QTRY_COMPARE(recorder.painted.last(), "Converted input file: 7000000 characters");
}

void WindowTest::cancelLeavesTheEarlierDocument_data()
{
    QTest::addColumn<bool>("escape");  // or the status line's button
    QTest::newRow("Escape") << true;
    QTest::newRow("Cancel button") << false;
}

void WindowTest::cancelLeavesTheEarlierDocument()
{
    QFETCH(bool, escape);
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    folder.Write("slow.acp", SlowInput(1'000'000));
    Session session;
    TForm1& form = session.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(Convert(form));
    const QByteArray earlier = folder.Read("lama.acp.rtf");
    const Shown before(form);
    const QStringList files = FolderEntries();

    form.Edit1->setText("slow.acp");
    Click(form.Button3);
    QVERIFY(form.IsConverting());
    if (escape)
        QTest::keyClick(form.RichEdit1, Qt::Key_Escape);
    else
        Click(form.CancelButton);
    QVERIFY(Settled(form));

    QVERIFY(session.errors.messages.isEmpty());
    QCOMPARE(folder.Read("lama.acp.rtf"), earlier);
    QCOMPARE(form.RichEdit2->PlainText(), before.output);
    QCOMPARE(form.Label2->text(), "Conversion cancelled: lama.acp.rtf is as it was");
    QCOMPARE(FolderEntries(), files);  // no temporary file left behind
    QVERIFY(!form.CancelButton->isVisible() && form.Button3->isEnabled());

    // The window goes on as before: the next conversion runs to its end.
    form.Edit1->setText("lama.acp");
    form.Edit2->setText("again.rtf");
    QVERIFY(Convert(form));
    QCOMPARE(folder.Read("again.rtf"), earlier);
}

void WindowTest::typedPathsAreUsed()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    QVERIFY(QDir().mkdir("sub"));
    folder.Write("sub/b.acp", "GA KA\r\n");
    Session session;
    TForm1& form = session.form;
    form.Edit1->setText("sub/b.acp");
    form.Edit2->setText("typed.rtf");

    QVERIFY(Convert(form));
    QVERIFY(session.errors.messages.isEmpty());
    QVERIFY(QFile::exists("typed.rtf"));
    QVERIFY(!QFile::exists("lama.acp.rtf"));
    QCOMPARE(form.Label2->text(), "Converted input file: 7 characters");
    PaneText document;
    ReadRtf(folder.Read("typed.rtf").toStdString(), document);
    QCOMPARE(form.RichEdit2->PlainText(), document.PlainText());
    QVERIFY(document.PlainText().contains("Ä"));
}

void WindowTest::failedConversion_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing input") << "missing.acp"
                                   << "lama.acp.rtf"
                                   << "cannot open 'missing.acp': No such file or directory";
    QTest::newRow("output folder missing") << "lama.acp"
                                           << "nodir/x.rtf"
                                           << "cannot create 'nodir/x.rtf'";
    QTest::newRow("output is the input") << "lama.acp"
                                         << "./lama.acp"
                                         << "cannot write './lama.acp'";
}

void WindowTest::failedConversion()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, message);

    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    QVERIFY(Convert(form));  // a first conversion fills the output pane and the status line
    const QByteArray document = folder.Read("lama.acp.rtf");
    form.Edit1->setText(input);
    form.Edit2->setText(output);
    const Shown before(form);

    QVERIFY(Convert(form));
    QCOMPARE(session.errors.messages.size(), 1);
    QVERIFY2(session.errors.messages.first().startsWith(message),
             qPrintable(session.errors.messages.first()));
    QVERIFY(Shown(form) == before);
    QCOMPARE(folder.Read("lama.acp.rtf"), document);
    QCOMPARE(folder.Read("lama.acp"), kSample);

    // The window stays usable: the next conversion runs.
    form.Edit1->setText("lama.acp");
    form.Edit2->setText("again.rtf");
    QVERIFY(Convert(form));
    QCOMPARE(session.errors.messages.size(), 1);
    QCOMPARE(folder.Read("again.rtf"), document);
}

void WindowTest::writeProtectedOutput()
{
    // Whether a file may be written depends on who asks: run as root (who may write any file),
    // this test runs itself again as an ordinary user.
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty()) QSKIP("running as root without setpriv(1)");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", "/tmp");
        environment.remove("XDG_RUNTIME_DIR");
        QProcess self;
        self.setProcessEnvironment(environment);
        self.setWorkingDirectory("/tmp");
        self.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                             QCoreApplication::applicationFilePath(), "writeProtectedOutput"});
        QVERIFY(self.waitForFinished(120'000));
        const QByteArray said = self.readAllStandardOutput() + self.readAllStandardError();
        QVERIFY2(self.exitCode() == 0 && said.contains("PASS   : WindowTest::writeProtectedOutput"),
                 said.constData());
        return;
    }
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    folder.Write("lama.acp.rtf", "{\\rtf1 protected}");
    QVERIFY(QFile::setPermissions("lama.acp.rtf", QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const Shown before(form);

    Click(form.Button3);
    QVERIFY(Settled(form));
    QCOMPARE(session.errors.messages,
             QStringList{"cannot write 'lama.acp.rtf': Permission denied"});
    QVERIFY(Shown(form) == before);
    QCOMPARE(folder.Read("lama.acp.rtf"), "{\\rtf1 protected}");

    // Nor does "Save as Unicode RTF..." write over one.
    form.Edit2->setText("out.rtf");
    QVERIFY(Convert(form));
    folder.Write("out.unicode.rtf", "kept");
    QVERIFY(QFile::setPermissions("out.unicode.rtf", QFileDevice::ReadOwner));
    session.dialogs.answers.push_back(folder.Path("out.unicode.rtf"));
    const std::unique_ptr<QMenu> menu = form.CreateOutputMenu();
    for (QAction* action : menu->actions())
        if (action->text() == "Save as Unicode RTF...") action->trigger();
    QCOMPARE(session.errors.messages.size(), 2);
    QVERIFY2(session.errors.messages.last().contains("out.unicode.rtf': Permission denied"),
             qPrintable(session.errors.messages.last()));
    QCOMPARE(folder.Read("out.unicode.rtf"), "kept");
}

void WindowTest::inputThatLooksLikeNoAcip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("what");  // empty: no warning
    QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03KA KHA", 16)
                          << "gzip-compressed data";
    QTest::newRow("NUL bytes") << QByteArray("KA KHA\0GA\r\n", 11)
                               << "binary data (it holds NUL bytes)";
    QTest::newRow("UTF-16 without its mark") << QByteArray("K\0A\0 \0K\0H\0A\0,\0\r\0\n\0", 18)
                                             << "UTF-16 text without a byte-order mark";
    QTest::newRow("an archive") << QByteArray("PK\x03\x04KA KHA GA") << "a zip archive";
    QTest::newRow("ACIP") << QByteArray("KA KHA GA,\r\n") << "";
    // Read as the ACIP text it holds, as the command line reads it: no warning.
    QTest::newRow("UTF-16 with its mark") << QByteArray("\xff\xfeK\0A\0 \0K\0H\0A\0", 14) << "";
}

void WindowTest::inputThatLooksLikeNoAcip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, what);
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    folder.Write("input.acp", bytes);
    Session session;
    TForm1& form = session.form;
    form.Edit1->setText("input.acp");
    form.Edit2->setText("input.acp.rtf");

    QVERIFY(Convert(form));
    // Warned of, and converted all the same: nobody's bytes are refused.
    QCOMPARE(session.errors.warnings,
             what.isEmpty() ? QStringList()
                            : QStringList{QString::fromStdString(LooksLikeWarning(
                                  "input.acp", InputForm::Acip, what.toStdString()))});
    QVERIFY(session.errors.messages.isEmpty());
    QVERIFY(folder.Read("input.acp.rtf").startsWith("{\\rtf1\\mac"));
}

void WindowTest::otherFormsAreRecognised_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("form");  // as the status line names it; empty: ACIP
    const QByteArray acip = "BKRA SHIS BDE LEGS, KA KHA GA NGA PA,\r\n";
    QTest::newRow("ACIP") << acip << "";
    QTest::newRow("EWTS") << QByteArray("bkra shis bde legs/ ka kha ga nga pa/\r\n") << "EWTS";
    QTest::newRow("Unicode") << QString("བཀྲ་ཤིས་བདེ་ལེགས། ཀ་ཁ་ག་ང་པ།\r\n").toUtf8()
                             << "Unicode Tibetan";
}

// A file of EWTS or Unicode Tibetan gives the document of the same text in ACIP, and the
// status line says which form it was read in.
void WindowTest::otherFormsAreRecognised()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, form);
    test::WorkFolder folder;
    WriteStartFiles(folder, "BKRA SHIS BDE LEGS, KA KHA GA NGA PA,\r\n");
    folder.Write("input.txt", bytes);
    Session session;
    session.form.Edit1->setText("input.txt");
    session.form.Edit2->setText("input.txt.rtf");

    QVERIFY(Convert(session.form));
    QVERIFY2(session.errors.warnings.isEmpty(), qPrintable(session.errors.warnings.join('\n')));
    QVERIFY(session.errors.messages.isEmpty());
    CConvertACIP reference;
    reference.ConvertFile("lama.acp", "reference.rtf");
    QCOMPARE(folder.Read("input.txt.rtf"), folder.Read("reference.rtf"));
    const QString status = session.form.Label2->text();
    QVERIFY2(form.isEmpty() ? !status.contains("read as")
                            : status.endsWith(QString(" (read as %1)").arg(form)),
             qPrintable(status));
}

void WindowTest::selectInputFile_data()
{
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("its document exists") << true;
    QTest::newRow("no document yet") << false;
}

void WindowTest::selectInputFile()
{
    QFETCH(bool, withDocument);
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    const QString chosen = folder.Write("a.acp", "GA KHA\n");
    if (withDocument) folder.Write("a.acp.rtf", "{\\rtf1 companion}");
    Session session;
    TForm1& form = session.form;
    QVERIFY(Convert(form));
    const QString previous = form.RichEdit2->PlainText();
    const QString status = form.Label2->text();

    session.dialogs.answers = {chosen};
    Click(form.Button1);
    QVERIFY(session.errors.messages.isEmpty());
    QCOMPARE(session.dialogs.titles, QStringList{"Select ACIP file to Convert"});
    QCOMPARE(session.dialogs.owners, QList<QWidget*>{&form});
    QCOMPARE(form.Edit1->text(), chosen);
    QCOMPARE(form.Edit2->text(), chosen + ".rtf");  // the input's extension stays
    QCOMPARE(form.RichEdit1->PlainText(), "GA KHA\n");
    QCOMPARE(form.RichEdit2->PlainText(), withDocument ? QString("companion") : previous);
    QCOMPARE(form.Label2->text(), status);
}

void WindowTest::inputThatCantBeRead()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    const QString missing = folder.Path("missing.acp");

    session.dialogs.answers = {missing};
    Click(form.Button1);
    QCOMPARE(session.errors.messages.size(), 1);
    QVERIFY(session.errors.messages.first().contains("missing.acp': No such file or directory"));
    QCOMPARE(form.Edit1->text(), missing);
    QCOMPARE(form.Edit2->text(), missing + ".rtf");
    QCOMPARE(form.RichEdit1->PlainText(), "");

    // A pipe is refused at once instead of waiting for a writer.
    const QString pipe = folder.Path("pipe.acp");
    QCOMPARE(QProcess::execute("mkfifo", {pipe}), 0);
    session.dialogs.answers = {pipe};
    Click(form.Button1);
    QCOMPARE(session.errors.messages.size(), 2);
    QVERIFY(session.errors.messages.last().contains("not a regular file"));

    // Nor does a conversion wait on it.
    form.Edit1->setText(pipe);
    Click(form.Button3);
    QVERIFY(Settled(form));
    QCOMPARE(session.errors.messages.size(), 3);
    QVERIFY(session.errors.messages.last().contains("pipe.acp': not a regular file"));

    session.dialogs.answers = {folder.Path("lama.acp")};
    Click(form.Button1);
    QCOMPARE(session.errors.messages.size(), 3);
    QCOMPARE(form.RichEdit1->PlainText(), "KA KHA GA,\n@1 [note] _KA_\n");
}

void WindowTest::selectOutputFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("message");

    QTest::newRow("the input itself") << "lama.acp" << false << ""
                                      << "";
    QTest::newRow("the input in other letter case") << "LAMA.ACP" << true << "upper"
                                                    << "";
    QTest::newRow("another document") << "other.rtf" << true << "other"
                                      << "";
    QTest::newRow("plain text") << "notes.txt" << true << "{not rtf}"
                                << "";
    QTest::newRow("a new file") << "new.rtf" << true << ""
                                << "new.rtf': No such file or directory";
}

void WindowTest::selectOutputFile()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(QString, pane);
    QFETCH(QString, message);

    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    folder.Write("LAMA.ACP", "{\\rtf1 upper}");
    folder.Write("other.rtf", "{\\rtf1\\b other}");
    folder.Write("notes.txt", "{not rtf}");
    Session session;
    TForm1& form = session.form;
    form.Edit1->setText(folder.Path("lama.acp"));
    QVERIFY(Convert(form));
    const Shown before(form);

    session.dialogs.answers = {folder.Path(name)};
    Click(form.Button2);
    QCOMPARE(session.dialogs.titles, QStringList{"Select File to Write Converted ACIP File"});
    if (!accepted) {
        QVERIFY(Shown(form) == before);
        QVERIFY(session.errors.messages.isEmpty());
        return;
    }
    QCOMPARE(form.Edit1->text(), before.edit1);
    QCOMPARE(form.Edit2->text(), folder.Path(name));
    QCOMPARE(form.RichEdit2->PlainText(), pane);
    if (message.isEmpty()) {
        QVERIFY(session.errors.messages.isEmpty());
    } else {
        QCOMPARE(session.errors.messages.size(), 1);
        QVERIFY2(session.errors.messages.first().contains(message),
                 qPrintable(session.errors.messages.first()));
    }
}

void WindowTest::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Select Input File") << "Button1";
    QTest::newRow("Select Output File") << "Button2";
}

void WindowTest::cancelChangesNothing()
{
    QFETCH(QString, button);
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    QVERIFY(Convert(form));
    const Shown before(form);

    Click(form.findChild<QPushButton*>(button));  // no answers queued: the user cancels
    QCOMPARE(session.dialogs.titles.size(), 1);
    QVERIFY(Shown(form) == before);
    QVERIFY(session.errors.messages.isEmpty());
}

// Triggers the output menu's action whose text is text.
void TriggerOutputAction(TForm1& form, const QString& text)
{
    const std::unique_ptr<QMenu> menu = form.CreateOutputMenu();
    for (QAction* action : menu->actions())
        if (action->text() == text) return action->trigger();
    QFAIL(qPrintable("no action " + text));
}

void WindowTest::outputViews()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    QVERIFY(qt::LoadApplicationFonts(qt::ShownFileName(FindFontFolder())).contains("Zhonkar"));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(Convert(form));
    PaneView& pane = *form.RichEdit2;

    const std::unique_ptr<QMenu> menu = form.CreateOutputMenu();
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    QVERIFY2(texts.contains("Tibetan View") && texts.contains("English View"),
             qPrintable(texts.join(", ")));
    QVERIFY(texts.indexOf("Tibetan View") > 1);  // the pane's own actions come first

    // What the pane draws: the glyphs of its first paragraph (Tibetan in Zhonkar) and of its
    // second ("@1 [note]" in the Latin font, then KA in Zhonkar).
    const auto drawn = [&](std::size_t paragraph) {
        return DrawnFonts(pane.Layout().Lines(paragraph));
    };
    const QImage asTheDocumentSays = pane.viewport()->grab().toImage();
    const QString zhonkar24 = QStringLiteral("%1 %2").arg("Zhonkar").arg(32);  // 24 points
    QVERIFY2(drawn(0).contains(zhonkar24), qPrintable(drawn(0).join(", ")));

    // English View: all of it in "MS Sans Serif" (as the system finds it) of cell height 12.
    TriggerOutputAction(form, "English View");
    const QString english = Drawn("MS Sans Serif", 12);
    for (const std::size_t paragraph : {0, 1}) {
        QVERIFY(!drawn(paragraph).isEmpty());
        for (const QString& font : drawn(paragraph)) QCOMPARE(font, english);
    }
    QCOMPARE(pane.font().family(), "MS Sans Serif");
    QVERIFY(std::abs(QFontMetrics(pane.font()).height() - 12) <= 1);
    const QImage inEnglish = pane.viewport()->grab().toImage();
    QVERIFY(inEnglish != asTheDocumentSays);

    // Tibetan View: the Tibetan in Zhonkar of cell height 30; the Latin text stays in its font.
    TriggerOutputAction(form, "Tibetan View");
    const QString tibetan = Drawn("Zhonkar", 30);
    for (const QString& font : drawn(0)) QCOMPARE(font, tibetan);
    QVERIFY2(drawn(1).contains(tibetan) && !drawn(1).contains(english) &&
                 drawn(1).filter(QRegularExpression("^" + tibetan + "$")).size() < drawn(1).size(),
             qPrintable(drawn(1).join(", ")));  // "@1 [note]" stays in the Latin font
    QCOMPARE(pane.font().family(), "Zhonkar");
    const QImage inTibetan = pane.viewport()->grab().toImage();
    QVERIFY(inTibetan != inEnglish && inTibetan != asTheDocumentSays);

    // A document loaded after is shown in the view chosen.
    QVERIFY(Convert(form));
    for (const QString& font : drawn(0)) QCOMPARE(font, tibetan);
}

void WindowTest::saveAsUnicodeRtf()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    QVERIFY(Convert(form));
    const QByteArray document = folder.Read("lama.acp.rtf");

    // Cancel writes nothing; the dialog proposes the file beside the document.
    TriggerOutputAction(form, "Save as Unicode RTF...");
    QCOMPARE(session.dialogs.titles.last(), "Save as Unicode RTF");
    QCOMPARE(session.dialogs.suggestions, QStringList{"lama.acp.unicode.rtf"});
    QVERIFY(!QFile::exists(folder.Path("lama.acp.unicode.rtf")));

    // The document shown is saved, whatever Edit2 names now (here a binary file).
    folder.Write("binary.bin", QByteArray("\x00\x01\x02\xff", 4));
    form.Edit2->setText("binary.bin");
    session.dialogs.answers.push_back(folder.Path("out.unicode.rtf"));
    TriggerOutputAction(form, "Save as Unicode RTF...");
    QVERIFY2(session.errors.messages.isEmpty(), qPrintable(session.errors.messages.join("\n")));
    const QByteArray unicode = folder.Read("out.unicode.rtf");
    QVERIFY(unicode.startsWith(
        QByteArray(UnicodeRtfWriter::kHeader.data(), UnicodeRtfWriter::kHeader.size())));
    QVERIFY(unicode.contains("[note]"));

    // Neither the input nor the document itself is written over.
    for (const char* target : {"lama.acp", "lama.acp.rtf"}) {
        session.dialogs.answers.push_back(folder.Path(target));
        TriggerOutputAction(form, "Save as Unicode RTF...");
        QCOMPARE(session.errors.messages.size(), 1);
        QVERIFY2(session.errors.messages.last().contains("cannot write"),
                 qPrintable(session.errors.messages.last()));
        session.errors.messages.clear();
    }
    QCOMPARE(folder.Read("lama.acp"), kSample);
    QCOMPARE(folder.Read("lama.acp.rtf"), document);
}

void WindowTest::saveAsUnicodeRtfRefusesWhatItCantSave()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    folder.Write("other.rtf", "{\\rtf1\\ansi a document of another program}");
    Session session;
    TForm1& form = session.form;
    struct Case {
        const char* shows;
        const char* message;
    };
    const auto refused = [&](const QString& message) {
        session.errors.messages.clear();
        session.dialogs.titles.clear();
        TriggerOutputAction(form, "Save as Unicode RTF...");
        QVERIFY2(session.errors.messages.size() == 1, qPrintable(message));
        QVERIFY2(session.errors.messages.first().contains(message),
                 qPrintable(session.errors.messages.first()));
        QVERIFY(session.dialogs.titles.isEmpty());  // refused before anything is asked
    };

    refused("the output pane shows no document");
    session.dialogs.answers = {folder.Path("other.rtf")};
    Click(form.Button2);
    refused("cannot save '" + folder.Path("other.rtf") +
            "' as Unicode RTF: it is no document of this program");
    form.Edit2->setText("lama.acp.rtf");
    QVERIFY(Convert(form));
    QTest::qWait(1'100);  // a new modification time, whatever the file system's resolution
    folder.Write("lama.acp.rtf", "{\\rtf1 written since}");
    refused(
        "cannot save 'lama.acp.rtf' as Unicode RTF: it has changed since the output pane showed "
        "it");
    QStringList unicode = QDir().entryList({"*.unicode.rtf"});
    QVERIFY(unicode.isEmpty());
}

void WindowTest::panesWrapLongLines()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, QByteArray("KA KHA GA, ").repeated(30) + "\r\n");
    Session session;
    TForm1& form = session.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(Convert(form));
    QVERIFY(session.errors.messages.isEmpty());
    QApplication::processEvents();

    for (PaneView* pane : {form.RichEdit1, form.RichEdit2}) {
        const QTextLayout& line = pane->Layout().Lines(0);
        QVERIFY2(line.lineCount() > 2, qPrintable(pane->objectName()));
        QVERIFY(pane->Layout().Top(1) - pane->Layout().Top(0) > 2 * line.lineAt(0).height() - 1);
        // Both scroll bars stay; nothing is wider than the pane.
        QVERIFY(pane->verticalScrollBar()->isVisible());
        QVERIFY(pane->horizontalScrollBar()->isVisible());
        QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);
    }
}

void WindowTest::fontFolders()
{
    qputenv("ACIP_FONT_DIR", "/some/fonts");
    QCOMPARE(qt::ShownFileName(FindFontFolder()), "/some/fonts");
    qunsetenv("ACIP_FONT_DIR");
    // Without it, the fonts installed with the program: the build tree has them in that place.
    for (const char* font : {"Zhonkar.ttf", "Zhonmig.ttf", "ZhonkarPlus.ttf"})
        QVERIFY2(QDir(qt::ShownFileName(FindFontFolder())).exists(font),
                 qPrintable(qt::ShownFileName(FindFontFolder())));

    QCOMPARE(qt::LoadApplicationFonts("/no/such/folder"), QStringList());

    const QString system = FirstSystemTrueTypeFont();
    if (system.isEmpty()) QSKIP("no TrueType font on this machine to load");
    test::WorkFolder folder;
    QVERIFY(QFile::copy(system, folder.Path("a.ttf")));
    folder.Write("broken.ttf", "not a font");
    folder.Write("notes.txt", "not a font either");
    const QStringList families = qt::LoadApplicationFonts(folder.Path(""));
    QCOMPARE(families.size(), 1);
    QVERIFY(!families.first().isEmpty());
}

void WindowTest::programFonts()
{
    const QStringList families = qt::LoadApplicationFonts(qt::ShownFileName(FindFontFolder()));
    for (const char* family : {"Zhonkar", "Zhonmig", "ZhonkarPlus"})
        QVERIFY2(families.contains(family), family);

    // The output pane then draws in the glyph font itself, not in a substitute.
    test::WorkFolder work;
    WriteStartFiles(work, kSample);
    Session session;
    QCOMPARE(QFontInfo(session.form.RichEdit2->font()).family(), "Zhonkar");
    QVERIFY(Convert(session.form));
    const std::optional<PanePosition> glyph = test::Find(*session.form.RichEdit2, "Ä");
    QVERIFY(glyph);
    QCOMPARE(QFontInfo(test::FontAt(*session.form.RichEdit2, *glyph)).family(), "Zhonkar");
}

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
