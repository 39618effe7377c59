// drokvar: the desktop program. Start-up, in this order: the converter with its four tables from
// the current directory, the application's title, the main window Form1, the hidden error window
// ErrorWin, the message loop. An error anywhere in it is shown and ends the program; the exit
// code is 0 either way.

#include <exception>

#include <QApplication>

#include "engine/ConvertACIP.h"
#include "platform/qt/ErrorDisplay.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Fonts.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv)
{
    using namespace acip;

    QApplication application(argc, argv);
    qt::ApplicationErrorDisplay errorDisplay;
    qt::QtFileDialog fileDialog;
    qt::LoadApplicationFonts(qt::FindFontFolder(QStringLiteral(ACIP_SOURCE_FONT_DIR)));

    try {
        CConvertACIP converter;
        ConvertACIP = &converter;

        QApplication::setApplicationDisplayName(
            QStringLiteral("ACIP to Drokvar Conversion Program"));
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
