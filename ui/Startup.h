#pragma once

// What the command line of drokvar asks for, and what the window starts with then.
//
//   drokvar [--home] [FILE]
//   drokvar --version | --help
//
// FILE is shown as if chosen with "Select Input File"; without it, the window opens lama.acp of
// the current folder. --home, which the desktop entry gives, makes the home folder the current
// one (what a user may write, where the file dialogs open); there, without FILE and without a
// lama.acp of the user's own, the window shows the sample text installed with the program, whose
// document goes into the home folder.

#include <string>

#include <QString>
#include <QStringList>

#include "ui/Unit1.h"

namespace acip {

inline constexpr char kDesktopUsage[] =
    "usage: drokvar [--home] [FILE]\n"
    "       drokvar --version | --help\n"
    "Shows FILE (an ACIP text), or lama.acp of the current folder, in a window that converts it\n"
    "into an RTF document.\n"
    "  --home     work in the home folder; without FILE and without lama.acp there, show the\n"
    "             sample text installed with the program\n"
    "  --version  show the version and the folders of the tables and the fonts\n"
    "  --help     show this help\n";

struct DesktopOptions {
    bool version = false;
    bool help = false;
    bool home = false;
    QString file;       // as an absolute path; empty: none
    std::string error;  // what is wrong with the command line, if anything
};

// Reads the arguments after the program's name (Qt's own taken out already). "--" ends the
// options.
DesktopOptions ReadDesktopOptions(const QStringList& arguments);

// With --home: makes the home folder the current folder.
void EnterHomeFolder(const DesktopOptions& options);

// The window's start for options in the current folder, with what was found of the tables.
WindowStart StartFor(const DesktopOptions& options, const TablesCheck& tables);

// The sample text installed with the program (the build tree has it in the same place).
QString InstalledSample();

}  // namespace acip
