// drokvar: the desktop program. Start-up, in this order: the application's title, the converter
// with its four tables (from the current folder when it holds them, else $ACIP2RTF_TABLES, else
// the installed ones), the main window Form1, the hidden error window ErrorWin, the message
// loop. An error anywhere in it is shown and ends the program; the exit code is 0 either way.
// "drokvar --version" prints the version and the folders of the tables and the fonts instead.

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
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv)
{
    using namespace acip;

    // --version shows no window, so it needs no display either.
    const bool version =
        std::find(argv + 1, argv + argc, std::string_view("--version")) != argv + argc;
    if (version && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Ended by a signal, the program leaves no temporary file behind. First, so that Qt's
    // threads start with the signals blocked.
    temp_files::RemoveOnSignals();
    QApplication application(argc, argv);
    // The application's title captions its error messages (see ApplicationErrorDisplay).
    qt::ApplicationErrorDisplay errorDisplay(QString::fromLatin1(kApplicationTitle));
    qt::QtFileDialog fileDialog;
    const QString fontFolder = qt::ShownFileName(FindFontFolder());
    const QStringList fonts = qt::LoadApplicationFonts(fontFolder);
    const TableFolder tableFolder = FindTableFolder();

    if (version) {
        std::printf("drokvar %s\ntables: %s\nfonts: %s (%s)\n", ACIP_VERSION,
                    tableFolder.Describe().c_str(), qPrintable(fontFolder),
                    fonts.isEmpty() ? "none found" : qPrintable(fonts.join(QStringLiteral(", "))));
        return 0;
    }

    try {
        CConvertACIP converter(ClusterTables::Load(tableFolder.path));
        ConvertACIP = &converter;

        TForm1 mainWindow(converter, WindowServices{fileDialog, errorDisplay});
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
