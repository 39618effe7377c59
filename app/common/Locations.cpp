#include "app/common/Locations.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "engine/ShippedTables.h"
#include "platform/FileStream.h"
#include "platform/Paths.h"

namespace acip {

namespace {

// A folder installed relative to the programs' folder (ACIP_*_FROM_BINDIR, from the build).
std::string BesideTheProgram(const char* fromBinDir)
{
    const std::string bin = ExecutableFolder();
    if (bin.empty()) return {};
    return (std::filesystem::path(bin) / fromBinDir).lexically_normal().string();
}

}  // namespace

std::string InstalledTableFolder()
{
    return BesideTheProgram(ACIP_TABLES_FROM_BINDIR);
}

TableFolder FindTableFolder(const std::string& given)
{
    if (!given.empty()) return {given, TableFolder::Source::Given};
    // Whatever a table's name stands for here (a folder, a pipe, a dangling link too) means
    // tables kept here: loading them then says what is wrong, rather than other tables being
    // used in silence.
    for (const char* name : ClusterTables::kFileNames) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(name, error)))
            return {".", TableFolder::Source::CurrentFolder};
    }
    const char* environment = std::getenv("ACIP2RTF_TABLES");
    if (environment && *environment) return {environment, TableFolder::Source::Environment};
    const std::string installed = InstalledTableFolder();
    if (!installed.empty()) return {installed, TableFolder::Source::Installed};
    return {".", TableFolder::Source::CurrentFolder};
}

std::string TableFolder::Describe() const
{
    switch (source) {
    case Source::Given: return path + " (from " + givenBy + ")";
    case Source::CurrentFolder: return path + " (the current folder)";
    case Source::Environment: return path + " (from $ACIP2RTF_TABLES)";
    case Source::Installed: return path + " (installed with the program)";
    }
    return path;
}

std::shared_ptr<const ClusterTables> LoadTableFolder(
    const TableFolder& folder, const std::function<void(const ClusterTables::Problem&)>& problem)
{
    // The shipped four unchanged, as nearly every run has them: the compiled image, unparsed.
    if (auto shipped = ShippedTablesIn(folder.path)) return shipped;
    std::vector<ClusterTables::Problem> problems;
    auto tables = ClusterTables::Load(folder.path, &problems);
    for (const ClusterTables::Problem& p : problems) problem(p);
    const auto unloaded = std::count_if(problems.begin(), problems.end(),
                                        [](const ClusterTables::Problem& p) { return !p.loaded; });
    if (unloaded == std::ssize(ClusterTables::kFileNames))
        throw FileError("no cluster table can be opened in " + folder.Describe() +
                            ": Prefix.txt, Sanskrit.txt, Xtras.txt and Suffix.txt are all "
                            "missing or unreadable",
                        folder.path);
    return tables;
}

std::string TableWarning(const ClusterTables::Problem& problem)
{
    return problem.loaded
               ? "table '" + problem.path + "': " + problem.reason + "; it is used as it stands"
               : "cannot open table '" + problem.path + "': " + problem.reason +
                     "; its clusters are not known";
}

std::string FindFontFolder()
{
    const char* environment = std::getenv("ACIP_FONT_DIR");
    if (environment != nullptr) return environment;
    return BesideTheProgram(ACIP_FONTS_FROM_BINDIR);
}

}  // namespace acip
