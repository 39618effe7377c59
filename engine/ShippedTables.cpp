// The shipped tables from the compiled image (ShippedImage.h), which the build makes with
// make_table_image and puts into the program's read-only data as it is.

#include "engine/ShippedTables.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/ShippedImage.h"
#include "platform/FileStream.h"

// The image's bytes, aligned for the tables' indexes, visible in this program only.
asm(".section .rodata\n"
    ".balign 64\n"
    ".hidden acip_shipped_image\n"
    ".globl acip_shipped_image\n"
    ".type acip_shipped_image, @object\n"
    "acip_shipped_image:\n"
    ".incbin \"" ACIP_SHIPPED_IMAGE
    "\"\n"
    ".size acip_shipped_image, . - acip_shipped_image\n"
    ".previous\n");
extern "C" const char acip_shipped_image[];

namespace acip {

namespace {

// The marks of the four files, in the order of ClusterTables::kFileNames.
const shipped::FileMark* Marks()
{
    if (std::memcmp(acip_shipped_image, shipped::kMagic, sizeof shipped::kMagic) != 0)
        throw std::logic_error("the compiled image of the shipped tables is not one");
    return reinterpret_cast<const shipped::FileMark*>(acip_shipped_image + sizeof shipped::kMagic);
}

}  // namespace

std::shared_ptr<const ClusterTables> ShippedTables()
{
    static const std::shared_ptr<const ClusterTables> tables = [] {
        auto made = std::make_shared<ClusterTables>();
        const char* at = reinterpret_cast<const char*>(Marks() + 4);
        for (ClusterTable* table : made->InFileOrder()) at = ClusterTable::View(at, *table);
        return std::shared_ptr<const ClusterTables>(std::move(made));
    }();
    return tables;
}

std::shared_ptr<const ClusterTables> ShippedTablesIn(const std::string& directory)
{
    namespace fs = std::filesystem;
    const shipped::FileMark* const marks = Marks();
    std::string paths[4];
    // The sizes first, which tell most changed tables without reading a byte.
    for (int i = 0; i < 4; ++i) {
        paths[i] = (fs::path(directory) / ClusterTables::kFileNames[i]).string();
        std::error_code error;
        if (!fs::is_regular_file(paths[i], error) ||
            fs::file_size(paths[i], error) != marks[i].size || error)
            return nullptr;
    }
    for (int i = 0; i < 4; ++i) {
        shipped::FileMarker marker;
        try {
            ReadSmallFile(paths[i], kMaxTableBytes,
                          [&marker](std::string_view bytes) { marker.Add(bytes); });
        } catch (const FileError&) {
            return nullptr;
        }
        if (marker.Mark() != marks[i]) return nullptr;
    }
    return ShippedTables();
}

}  // namespace acip
