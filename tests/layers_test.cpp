// The layers depend downward only: the program reaches the platform layer and
// nothing under it; the platform's shared services never reach the PC side's
// machine or front ends; the machine knows nothing of the program.
#include <filesystem>
#include <fstream>

#include "tests/support.h"

namespace {
std::vector<std::string> includes_under(const std::string& folder, bool recursive) {
    std::vector<std::string> found;
    const std::filesystem::path root = std::filesystem::path(BLOCKWORLD_SOURCE_DIR) / folder;
    auto scan = [&](const std::filesystem::path& file) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            // #include "path"
            const size_t hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0) continue;
            const size_t open = line.find('"', hash), close = line.find('"', open + 1);
            if (open != std::string::npos && close != std::string::npos)
                found.push_back(file.filename().string() + ": " + line.substr(open + 1, close - open - 1));
        }
    };
    if (recursive) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_regular_file()) scan(entry.path());
    } else {
        for (const auto& entry : std::filesystem::directory_iterator(root))
            if (entry.is_regular_file()) scan(entry.path());
    }
    return found;
}

bool starts_with_any(const std::string& path, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (path.rfind(p, 0) == 0) return true;
    return false;
}
}

TEST(Layers, IncludesPointDownward) {
    struct Case { const char* folder; bool recursive; std::initializer_list<const char*> allowed; };
    const Case cases[] = {
        {"source", true, {"source/", "platform/platform.h", "platform/registers.h", "platform/types.h", "platform/gl_state.h"}},
        {"platform", false, {"platform/"}},
        {"platform/pc/machine", false, {"platform/pc/machine/", "platform/types.h", "platform/registers.h"}},
    };
    for (const Case& c : cases) {
        for (const std::string& line : includes_under(c.folder, c.recursive)) {
            const std::string path = line.substr(line.find(": ") + 2);
            EXPECT_TRUE(starts_with_any(path, c.allowed)) << c.folder << " includes " << line;
            if (std::string(c.folder) == "platform") {
                EXPECT_EQ(path.rfind("platform/pc/", 0), std::string::npos) << line;
            }
        }
    }
}
