/*
 * Checks the GI data writer from three sides: the exact bytes and paths it produces, the scene
 * text it must refuse, and the renaming of a finished system. Tests that need a scene build it
 * with LoadedScene and stop at once if its ok flag is false, since the system would then be
 * incomplete. The byte tests compare with literals or with the in-memory builders, so a change of
 * format shows up here first.
 */
#include "Tools/GIDataWriter/PatchScene.h"

#include "PlatformLayers/Enlighten/Tests/Fixtures/PatchSceneFixture.h"
#include "Tools/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace MORIX_TEST_LOCAL
{
using namespace PatchSceneFixture;

TEST(GIDataWriter, FilesAreNamedByTheHashBytesInMemoryOrder)
{
    // The name is the 16 bytes in hex as they lie in memory, and the folder is the first of them.
    // Printing the hash as little-endian integers would reverse the groups and start with 01
    // instead of 3f.
    uint8_t bytes[16] = {0x3f, 0xa0, 0x0a, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff};
    Geo::GeoGuid hash;
    memcpy(&hash, bytes, 16);
    EXPECT_EQ(GIDataWriter::GIDataFilePath(hash, "rsc.sse"), "3f/3fa00a010000000000000000000000ff.rsc.sse");
    // A first byte below 0x10 must keep its leading zero, giving 0a and not a.
    bytes[0] = 0x0a;
    memcpy(&hash, bytes, 16);
    EXPECT_EQ(GIDataWriter::GIDataFilePath(hash, "vis").substr(0, 3), "0a/");
}

TEST(GIDataWriter, InputWorkspaceStartsWithTheBytesOfItsLayout)
{
    LoadedScene s("parallel_squares");
    ASSERT_TRUE(s.ok);
    std::vector<uint8_t> file = GIDataWriter::InputWorkspaceBytes(s.system);
    // Magic 0xAD105174 and version 17, little-endian; the 16-byte GUID; then block 0: type 0,
    // platform -1 ("sse"), length 2 x 44 bytes.
    const uint8_t head[] = {0x74, 0x51, 0x10, 0xAD, 17, 0, 0, 0};
    // The 32 bytes are magic and version (8), GUID (16) and block header (8), so the cluster
    // records start at offset 32. The check comes before the raw compares, which would otherwise
    // read past a short file.
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(memcmp(file.data(), head, 8), 0);
    EXPECT_EQ(memcmp(file.data() + 8, &s.system.guid, 16), 0);
    const uint8_t block[] = {0, 0, 0xff, 0xff, 88, 0, 0, 0};
    EXPECT_EQ(memcmp(file.data() + 24, block, 8), 0);
    // The second cluster: the upper square at z = 1 facing down, area 1, texels (2, 0) 2 x 2.
    Enlighten::ClusterRecord second;
    memcpy(&second, file.data() + 32 + 44, 44);
    EXPECT_FLOAT_EQ(second.position[2], 1.0f);
    EXPECT_FLOAT_EQ(second.normal[2], -1.0f);
    EXPECT_FLOAT_EQ(second.area, 1.0f);
    EXPECT_EQ(second.albedoRect[0], 2);
    EXPECT_EQ(second.albedoRect[2], 2);
}

TEST(GIDataWriter, WritesEverySystemAndProbeSetFileUnderItsHash)
{
    morix::test::TempFolder folder;
    LoadedScene s("closed_box");
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), s.scene, s.system));
    // A missing file reads as an empty vector, so a wrong name or extension shows up as a mismatch
    // with the expected bytes.
    auto read = [&](const Geo::GeoGuid& hash, const char* extension) {
        std::ifstream in(std::filesystem::path(folder.Path()) / GIDataWriter::GIDataFilePath(hash, extension), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(s.system.dataHash, "iws.sse"), GIDataWriter::InputWorkspaceBytes(s.system));
    EXPECT_EQ(read(s.system.dataHash, "vis"), GIDataWriter::VisibilityBytes(s.system));
    EXPECT_EQ(read(s.system.dataHash, "rsc.sse"), GIDataWriter::RadSystemCoreBytes(s.system));
    EXPECT_EQ(read(s.system.dataHash, "caw"), GIDataWriter::MaterialDataBytes(s.system));
    EXPECT_EQ(read(s.system.dataHash, "rgb"), GIDataWriter::RgbxTextureBytes(s.system));
    EXPECT_EQ(read(s.system.dataHash, "ecm"), GIDataWriter::TexelImageBytes(s.system));
    // The probe files are stored under the probe set's own hash, not the system's.
    EXPECT_EQ(read(s.system.probeSetDataHash, "rpc.sse"), GIDataWriter::ProbeSetCoreBytes(s.system, s.scene));
    EXPECT_EQ(read(s.system.probeSetDataHash, "pos"), GIDataWriter::ProbePositionsBytes(s.scene));
    // The chart map is the rendered image's: twice the output size, a patch per texel.
    std::vector<uint8_t> ecm = read(s.system.dataHash, "ecm");
    // The file opens with width and height as two 32-bit integers.
    int32_t size[2];
    memcpy(size, ecm.data(), 8);
    EXPECT_EQ(size[0], 2 * s.system.width);
    EXPECT_EQ(size[1], 2 * s.system.height);
}

TEST(GIDataWriter, RefusesDescriptionsItCannotRead)
{
    // The last three cases share one complete patch line of 17 numbers, so only the line before it
    // can be the reason for refusal. That patch line is origin, two edges, two cluster counts,
    // albedo and emission.
    const char* cases[] = {
        "",                                              // no patch
        "patch 0 0 0 1 0 0 0 1 0 1 1 0.5 0.5 0.5",       // emission missing
        "patch 0 0 0 1 0 0 0 1 0 0 1 0.5 0.5 0.5 0 0 0", // no clusters along u
        "light area 0 0 0 1 1 1\npatch 0 0 0 1 0 0 0 1 0 1 1 0.5 0.5 0.5 0 0 0",
        "texels 0\npatch 0 0 0 1 0 0 0 1 0 1 1 0.5 0.5 0.5 0 0 0",
        "sky 1 1\npatch 0 0 0 1 0 0 0 1 0 1 1 0.5 0.5 0.5 0 0 0",
    };
    for (const char* text : cases)
    {
        GIDataWriter::PatchScene scene;
        std::string error;
        EXPECT_FALSE(GIDataWriter::ParsePatchScene(text, scene, error)) << text;
        // Refusal alone is not enough: callers need a message as well.
        EXPECT_FALSE(error.empty()) << text;
    }
}
// A system generated once and named again must write the very files a system generated under
// the new name writes: the benchmarks make their thousands of systems that way.
TEST(GIDataWriter, ASystemNamedAgainWritesWhatOneGeneratedUnderThatNameWrites)
{
    LoadedScene s("closed_box");
    ASSERT_TRUE(s.ok);
    GIDataWriter::PatchScene renamed = s.scene;
    renamed.name = "renamed_box";
    const GIDataWriter::GeneratedSystem generated = GIDataWriter::GenerateSystem(renamed);
    // The renaming is done on a copy, so that s.system keeps the old GUID for the check below.
    GIDataWriter::GeneratedSystem named = s.system;
    GIDataWriter::NameSystem(named, renamed);
    // Guards the test itself: if the new name left the GUID unchanged, the comparisons that follow
    // would hold without proving anything.
    ASSERT_NE(memcmp(&named.guid, &s.system.guid, 16), 0);
    EXPECT_EQ(memcmp(&named.guid, &generated.guid, 16), 0);
    EXPECT_EQ(GIDataWriter::InputWorkspaceBytes(named), GIDataWriter::InputWorkspaceBytes(generated));
    EXPECT_EQ(GIDataWriter::RadSystemCoreBytes(named), GIDataWriter::RadSystemCoreBytes(generated));
    EXPECT_EQ(GIDataWriter::MaterialDataBytes(named), GIDataWriter::MaterialDataBytes(generated));
    EXPECT_EQ(GIDataWriter::ProbeSetCoreBytes(named, renamed), GIDataWriter::ProbeSetCoreBytes(generated, renamed));
}
} // namespace MORIX_TEST_LOCAL
