// Writes the seed corpus of the GI data files fuzz target from the GI data writer's files of the
// patch scenes: each file of each scene behind the byte that names its kind.
// Usage: morix_gi_fuzz_seeds <corpus root>.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/GI/Tests/Fuzz/GIDataFilesFuzzInput.h"
#include "Tools/GIDataWriter/PatchScene.h"

// Three scenes by eight kinds make 24 seeds. The first scene that doesn't parse or seed that isn't
// saved ends the run with 1; seeds saved before it stay.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    morix::fuzz::StartEngine(argc, argv, false, &morix::InitializeFilesLayer);
    const morix::String root(argv[1]);
    for (const char* name : {"parallel_squares", "closed_box", "open_floor"})
    {
        std::ifstream in(std::string(MORIX_GI_SCENES_FOLDER) + "/" + name + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        GIDataWriter::PatchScene scene;
        std::string error;
        if (!GIDataWriter::ParsePatchScene(text.str(), scene, error))
            return 1;
        const GIDataWriter::GeneratedSystem system = GIDataWriter::GenerateSystem(scene);
        // The order must be that of kGIFileKinds, because the index becomes the kind byte:
        // files[1] is the visibility file, behind byte 1, read back as "vis". A new kind needs an
        // entry here too, or the loop below indexes past the end.
        const std::vector<std::vector<uint8_t>> files = {
            GIDataWriter::InputWorkspaceBytes(system), GIDataWriter::VisibilityBytes(system),
            GIDataWriter::RadSystemCoreBytes(system),  GIDataWriter::MaterialDataBytes(system),
            GIDataWriter::RgbxTextureBytes(system),    GIDataWriter::TexelImageBytes(system),
            GIDataWriter::ProbeSetCoreBytes(system, scene), GIDataWriter::ProbePositionsBytes(scene)};
        for (size_t kind = 0; kind < morix::fuzz::kGIFileKindCount; ++kind)
        {
            // The target takes this byte modulo 8, which leaves 0 to 7 as they are.
            std::vector<uint8_t> seed = {uint8_t(kind)};
            seed.insert(seed.end(), files[kind].begin(), files[kind].end());
            // Scene and kind together keep the names distinct, such as "closed_box-vis".
            const std::string seedName = std::string(name) + "-" + morix::fuzz::kGIFileKinds[kind];
            if (!morix::fuzz::SaveSeed(root, "GIDataFilesFuzz", seedName.c_str(), seed.data(), seed.size()))
                return 1;
        }
    }
    morix::CleanupFilesLayer();
    return 0;
}
