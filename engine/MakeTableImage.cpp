// make_table_image: writes the compiled image of the shipped tables (ShippedImage.h), run by the
// build. Each table is parsed as a table folder is parsed at run time, so that the image holds
// exactly the tables that parsing the files gives.
//
// Usage: make_table_image IMAGE PREFIX SANSKRIT XTRAS SUFFIX

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "engine/ClusterTable.h"
#include "engine/ShippedImage.h"
#include "platform/FileStream.h"

int main(int argc, char** argv)
{
    using namespace acip;
    if (argc != 6) {
        std::fprintf(stderr, "usage: make_table_image IMAGE PREFIX SANSKRIT XTRAS SUFFIX\n");
        return 2;
    }
    try {
        std::string image(shipped::kMagic, sizeof shipped::kMagic);
        ClusterTable tables[4];
        for (int i = 0; i < 4; ++i) {
            const std::string text = ReadSmallFile(argv[2 + i], kMaxTableBytes);
            shipped::FileMarker marker;
            marker.Add(text);
            const shipped::FileMark mark = marker.Mark();
            image.append(reinterpret_cast<const char*>(&mark), sizeof mark);
            ParseTable(text, tables[i]);
        }
        for (const ClusterTable& table : tables) table.AppendImage(image);
        const std::string temporary = std::string(argv[1]) + ".tmp";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out || std::rename(temporary.c_str(), argv[1]) != 0) {
            std::fprintf(stderr, "make_table_image: cannot write '%s'\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_table_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
