#include "topten/top_ten_fixture.h"

#include <filesystem>

std::vector<std::string> TopTenTest::StrayFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path())) {
        std::string name = entry.path().filename().string();
        if (name != TopTenFileName) {
            names.push_back(name);
        }
    }
    return names;
}
