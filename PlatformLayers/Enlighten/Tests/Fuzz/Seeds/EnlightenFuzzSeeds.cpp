// Writes the seed corpus of the kit's data fuzz target from the GI data writer's files of the
// patch scenes, whole and with one file of another scene swapped in.
// Usage: morix_enlighten_fuzz_seeds <corpus root>.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Startup/FoundationLayer.h"
#include "PlatformLayers/Enlighten/Tests/Fuzz/EnlightenDataFuzzInput.h"
#include "Tools/GIDataWriter/PatchScene.h"

// Writes nine files: seed0 to seed2 are the whole scenes, seed3 to seed8 the mixed ones. A scene
// that does not parse ends the run with 1 before any seed is written.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    morix::InitializeFoundationLayer(argc, argv);
    std::filesystem::path folder = std::filesystem::path(argv[1]) / "EnlightenDataFuzz";
    std::filesystem::create_directories(folder);
    std::vector<std::vector<std::vector<uint8_t>>> scenes;
    // The order matters: the mixing below takes the first scene as its base and the second as
    // donor, while the third is only written whole.
    for (const char* name : {"parallel_squares", "closed_box", "open_floor"})
    {
        std::ifstream in(std::string(MORIX_GI_SCENES) + "/" + name + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        GIDataWriter::PatchScene scene;
        std::string error;
        if (!GIDataWriter::ParsePatchScene(text.str(), scene, error))
            return 1;
        GIDataWriter::GeneratedSystem system = GIDataWriter::GenerateSystem(scene);
        // The order must match the indices the fuzz target uses. A scene without probes still puts
        // an empty entry in fifth place, so the texture stays sixth.
        scenes.push_back({GIDataWriter::InputWorkspaceBytes(system), GIDataWriter::VisibilityBytes(system),
                          GIDataWriter::RadSystemCoreBytes(system), GIDataWriter::MaterialDataBytes(system),
                          scene.probes.empty() ? std::vector<uint8_t>() : GIDataWriter::ProbeSetCoreBytes(system, scene),
                          GIDataWriter::RgbxTextureBytes(system)});
    }
    int index = 0;
    auto write = [&](const std::vector<std::vector<uint8_t>>& files) {
        std::vector<uint8_t> bytes = EnlightenDataFuzzInput::Join(files);
        std::ofstream out(folder / ("seed" + std::to_string(index++)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    for (const auto& files : scenes)
        write(files);
    for (int file = 0; file < EnlightenDataFuzzInput::kFileCount; ++file)
    {
        // Each file is valid by itself but comes from a different system than its neighbours,
        // which leads the fuzzer to the checks between files, such as matching cluster counts.
        std::vector<std::vector<uint8_t>> mixed = scenes[0];
        mixed[size_t(file)] = scenes[1][size_t(file)];
        write(mixed);
    }
    morix::CleanupFoundationLayer();
    return 0;
}
