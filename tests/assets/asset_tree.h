// Where the build put the generated tree and the packed archive, and the
// names every scene loads, typed from the scene's texture, sound and model
// tables (so a name the generator forgets fails here).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace asset_test {

inline std::string TreePath(const std::string& name) { return std::string(VELMORA_ASSET_TREE) + "/" + name; }

inline std::vector<std::uint8_t> ReadTreeFile(const std::string& name)
{
    std::ifstream f(TreePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every file that scene 1, 2 or 3 asks the archive for.
inline std::vector<std::string> LoadedNames()
{
    std::vector<std::string> names = {"splash.jpg", "splash_small.jpg", "water_a.dds", "music.ogg",
                                      "bat.x",      "owl_fly.x",        "boat.x"};
    for (int k = 1; k <= 15; ++k) {
        names.push_back(std::string("moon_phase") + (k < 10 ? "0" : "") + std::to_string(k) + ".dds");
    }
    for (int s = 1; s <= 3; ++s) {
        const std::string d = "0" + std::to_string(s) + "/";
        for (const char* n : {"water_reflection.jpg", "water_stencil.dds", "bg.jpg", "fg.dds", "clouds.dds", "moon.dds",
                              "moon_reflection.dds", "leaves01.dds", "leaves02.dds", "stars.jpg", "loop01.ogg",
                              "loop02.ogg", "loop03.ogg"}) {
            names.push_back(d + n);
        }
        if (s != 3) {
            for (const char* n : {"leaves03.dds", "leaves04.dds", "leaves05.dds"}) {
                names.push_back(d + n);
            }
        }
        if (s != 1) {
            names.push_back(d + "owl01.ogg");
            names.push_back(d + "owl02.ogg");
        } else {
            for (const char* n : {"knock01.ogg", "knock02.ogg", "knock03.ogg"}) {
                names.push_back(d + n);
            }
        }
    }
    names.push_back("02/bg_mountains.dds");
    names.push_back("03/bg_forest.dds");
    return names;
}

} // namespace asset_test
