#pragma once

// Where the programs find what they read besides their inputs: the four cluster tables and the
// glyph fonts, in the order that the manual gives; shared by acip2rtf, drokvar and the Python
// module.

#include <functional>
#include <memory>
#include <string>

#include "engine/ClusterTable.h"

namespace acip {

struct TableFolder {
    enum class Source {
        Given,          // named by the user (--tables, tables=)
        CurrentFolder,  // the current folder holds a table file
        Environment,    // $ACIP2RTF_TABLES
        Installed,      // installed beside the program (or in its build tree)
    };
    std::string path;
    Source source = Source::Given;
    const char* givenBy = "--tables";  // what named a folder Given, for Describe

    // The folder and why it was chosen, for --version and --help: "DIR (from --tables)".
    std::string Describe() const;
};

// The folder to read the tables from, the first of: given, when not empty; the current folder
// when it holds anything by the name of one of the four table files (custom tables kept beside
// the texts; loading them says when one is no table file); the folder
// named by $ACIP2RTF_TABLES, when set and not empty; the tables installed with the program,
// found from the executable's folder, so that an installed tree and a build tree both work
// wherever they are.
TableFolder FindTableFolder(const std::string& given = {});

// Where the tables are installed for the running program.
std::string InstalledTableFolder();

// The four tables of folder: the compiled shipped tables when the folder holds the shipped
// files unchanged (ShippedTablesIn), else the files parsed. Each table that can't be used, or looks
// like no table, is told to problem (a table that can't be used leaves its clusters unknown); then,
// when none of the four could be loaded, raises FileError naming the folder, since every cluster
// would be written as Latin text.
std::shared_ptr<const ClusterTables> LoadTableFolder(
    const TableFolder& folder, const std::function<void(const ClusterTables::Problem&)>& problem);
// The warning that tells a user of a table's problem.
std::string TableWarning(const ClusterTables::Problem& problem);

// The folder to load the glyph fonts from: $ACIP_FONT_DIR when set, else the folder where the
// fonts are installed with the program (the build tree has them in the same place), found from
// the executable's folder.
std::string FindFontFolder();

}  // namespace acip
