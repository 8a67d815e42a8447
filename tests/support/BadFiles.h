#pragma once
// The files no reader may trust: a directory, an empty file, a binary file
// and a file far larger than any of the formats can hold (sparse, so it takes
// no disk space; a reader that read it whole would grow by gigabytes).

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace kiv::test {

struct BadFile {
    const char* kind;
    const char* says;  // what the message must say about it
};

inline const std::vector<BadFile>& badFiles() {
    static const std::vector<BadFile> files = {
        {"directory", "is a directory"},
        {"empty", "empty"},
        {"binary", "not a "},  // text file, or spool file
        {"huge", "more than"},
    };
    return files;
}

// Makes the file of `kind` in `dir` and returns its path.
inline std::string makeBadFile(const TempDir& dir, const std::string& kind) {
    const std::string path = dir.file(kind + ".file");
    if (kind == "directory") {
        std::filesystem::create_directories(path);
    } else if (kind == "empty") {
        std::ofstream(path, std::ios::binary);
    } else if (kind == "binary") {
        std::ofstream f(path, std::ios::binary);
        for (int k = 0; k < 4096; ++k) f.put(static_cast<char>(k * 7 & 0xFF));
    } else {
        std::ofstream(path, std::ios::binary) << "0x3C00 11111111\r\n";
        std::filesystem::resize_file(path, uint64_t{3} << 30);  // 3 GiB
    }
    return path;
}

// The peak resident size of this process so far, in KiB.
inline long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace kiv::test
