// window_shot: the picture of the main window in the README. Run in a folder that holds
// lama.acp (the tables are found as drokvar finds them); converts lama.acp as "Convert File" does
// and saves the window as the PNG file named on the command line.

#include <cstdio>

#include <QApplication>
#include <QPixmap>

#include "app/common/Locations.h"
#include "platform/qt/ErrorDisplay.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "ui/Unit1.h"

int main(int argc, char** argv)
{
    using namespace acip;

    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: window_shot OUTPUT.png\n", stderr);
        return 2;
    }
    qt::LoadApplicationFonts(qt::ShownFileName(FindFontFolder()));
    qt::ApplicationErrorDisplay errorDisplay(QString::fromLatin1(kApplicationTitle));
    qt::QtFileDialog fileDialog;
    try {
        CConvertACIP converter(ClusterTables::Load(FindTableFolder().path));
        TForm1 form(converter, WindowServices{fileDialog, errorDisplay});
        form.show();
        QApplication::processEvents();
        form.Button3Click();
        while (form.IsConverting() || form.IsLoading()) QApplication::processEvents();
        QApplication::processEvents();
        if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
            std::fprintf(stderr, "window_shot: cannot write '%s'\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window_shot: %s\n", error.what());
        return 1;
    }
    return 0;
}
