// drokvar: the desktop program. Start-up, in this order: the application's title, the command
// line (ui/Startup.h), the converter with its four tables (from the current folder when it holds
// them, else $ACIP2RTF_TABLES, else the installed ones), the main window Form1 (which says in its
// status line when a table is missing), the hidden error window ErrorWin, the message loop. An
// error anywhere in it is shown and ends the program; the exit code is 0 either way, 2 for a
// wrong command line. "drokvar --version" prints the version and the folders of the tables and
// the fonts instead, "drokvar --help" the usage.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>

#include <QApplication>

#include "app/common/Locations.h"
#include "engine/ConvertACIP.h"
#include "platform/TempFiles.h"
#include "platform/qt/ErrorDisplay.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "ui/Conversion.h"
#include "ui/Startup.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv)
{
    using namespace acip;

    // --version and --help show no window, so they need no display either.
    const bool noWindow = std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return argument == std::string_view("--version") || argument == std::string_view("--help");
    });
    if (noWindow && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Ended by a signal, the program leaves no temporary file behind. First, so that Qt's
    // threads start with the signals blocked.
    temp_files::RemoveOnSignals();
    QApplication application(argc, argv);
    const DesktopOptions options = ReadDesktopOptions(QApplication::arguments().mid(1));
    if (!options.error.empty()) {
        std::fprintf(stderr, "drokvar: %s\n%s", options.error.c_str(), kDesktopUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kDesktopUsage, stdout);
        return 0;
    }
    // The application's title captions its error messages (see ApplicationErrorDisplay).
    qt::ApplicationErrorDisplay errorDisplay(QString::fromLatin1(kApplicationTitle));
    qt::QtFileDialog fileDialog;
    const QString fontFolder = qt::ShownFileName(FindFontFolder());
    const QStringList fonts = qt::LoadApplicationFonts(fontFolder);
    if (!options.version) EnterHomeFolder(options);
    const TableFolder tableFolder = FindTableFolder();

    if (options.version) {
        std::printf("drokvar %s\ntables: %s\nfonts: %s (%s)\n", ACIP_VERSION,
                    tableFolder.Describe().c_str(), qPrintable(fontFolder),
                    fonts.isEmpty() ? "none found" : qPrintable(fonts.join(QStringLiteral(", "))));
        return 0;
    }

    try {
        TablesCheck tables;
        CConvertACIP converter(LoadTables(tableFolder, tables));
        ConvertACIP = &converter;

        TForm1 mainWindow(converter, WindowServices{fileDialog, errorDisplay},
                          StartFor(options, tables));
        Form1 = &mainWindow;
        TErrorWin errorWindow;
        ErrorWin = &errorWindow;

        mainWindow.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        errorDisplay.ShowException(error);
    }
    return 0;
}
