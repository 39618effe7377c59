#pragma once

// The main window made as the program makes it, in a temporary working folder with small
// tables, for the window tests.

#include <QPushButton>
#include <QTest>

#include "engine/ConvertACIP.h"
#include "tests/ui/TestDoubles.h"
#include "ui/Unit1.h"

namespace acip::test {

// K, KH and G draw the glyph bytes 128, "b" and "c"; Mac Roman shows byte 128 as "Ä".
inline const QByteArray kPrefixTable = "K \x80\nKH b\nG c\n";

inline void WriteTables(const WorkFolder& folder)
{
    folder.Write("Prefix.txt", kPrefixTable);
    for (const char* name : {"Sanskrit.txt", "Xtras.txt", "Suffix.txt"}) folder.Write(name, "");
}

// The files the window needs at its start: the tables and lama.acp, which holds sample.
inline void WriteStartFiles(const WorkFolder& folder, const QByteArray& sample)
{
    WriteTables(folder);
    folder.Write("lama.acp", sample);
}

// The window with its services, made in the current folder.
struct Session {
    Session() { form.show(); }

    ScriptedFileDialog dialogs;
    RecordingErrorDisplay errors;
    CConvertACIP converter;  // reads the tables of the current folder
    TForm1 form{converter, WindowServices{dialogs, errors}};
};

inline void Click(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace acip::test
