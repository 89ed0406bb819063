/*
 * Tests the checks that guard GI records before the kit uses them, and the reader that fills those
 * records from file bytes. Good scenes must pass without a report, while records damaged in memory
 * must be refused with exactly one corrupt data error. The last test damages file bytes instead
 * and watches the kit's allocator, so that a false length is seen to be refused before memory is
 * requested for it. The error handler and the allocator are global to the kit, so the helper
 * objects install themselves for a scope and must not overlap with another of their kind.
 */
#include "PlatformLayers/Enlighten/EnlightenRecords.h"

#include "PlatformLayers/Enlighten/Tests/Fixtures/PatchSceneFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace MORIX_TEST_LOCAL
{
using namespace PatchSceneFixture;

// Collects the kit's errors while it is in scope. The handler is a plain function, so the object
// passes its own address as the user pointer and Record casts it back. It must stay where it was
// constructed, and its destructor clears the handler rather than restoring an earlier one.
struct ErrorCapture
{
    std::vector<std::pair<Geo::Severity, std::string>> errors;
    ErrorCapture() { Geo::SetErrorHandler(&Record, this); }
    ~ErrorCapture() { Geo::SetErrorHandler(nullptr, nullptr); }
    static void Record(Geo::Severity severity, const char* message, void* user)
    {
        // The text is copied into a string, so it can be examined after the reporting call has
        // returned.
        static_cast<ErrorCapture*>(user)->errors.push_back({severity, message});
    }
};

TEST(EnlightenRecords, WriterFilesPassEveryCheck)
{
    for (const char* name : {"parallel_squares", "closed_box", "open_floor"})
    {
        LoadedScene s(name);
        ASSERT_TRUE(s.ok) << name;
        // Installed after the scene has loaded, so the list holds what the checks themselves
        // report.
        ErrorCapture capture;
        int32_t n = Enlighten::GetClusterCount(&s.records.workspace);
        EXPECT_EQ(n, s.system.clusterCount);
        EXPECT_TRUE(Enlighten::CheckInputWorkspace(&s.records.workspace));
        EXPECT_TRUE(Enlighten::CheckVisibility(s.records.visibility, n));
        EXPECT_TRUE(Enlighten::CheckRadSystemCore(&s.records.core));
        EXPECT_TRUE(Enlighten::CheckMaterialData(&s.records.material, n));
        if (!s.scene.probes.empty())
        {
            EXPECT_TRUE(Enlighten::CheckRadProbeSetCore(&s.records.probes));
        }
        EXPECT_TRUE(capture.errors.empty()) << name;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(Enlighten::GetTextureSize(&s.records.core, 1, w, h));
        EXPECT_EQ(w, s.system.width);
        EXPECT_EQ(h, s.system.height);
    }
}

// Each case damages one block of a good scene; the check of that record must refuse it and
// say so through the error reporter at severity 16, reading nothing past the block.
TEST(EnlightenRecords, BlocksThatDisagreeWithTheirCountsAreCorruptData)
{
    struct Case
    {
        const char* name;
        std::function<void(KitRecordReader::Records&)> damage;
        std::function<bool(KitRecordReader::Records&)> check;
    };
    auto workspace = [](KitRecordReader::Records& r) { return Enlighten::CheckInputWorkspace(&r.workspace); };
    auto core = [](KitRecordReader::Records& r) { return Enlighten::CheckRadSystemCore(&r.core); };
    // The count 96 here and in the visibility check is that of closed_box, the scene every case
    // loads. With another scene the intact check further down would fail first.
    auto material = [](KitRecordReader::Records& r) { return Enlighten::CheckMaterialData(&r.material, 96); };
    auto probes = [](KitRecordReader::Records& r) { return Enlighten::CheckRadProbeSetCore(&r.probes); };
    auto visibility = [](KitRecordReader::Records& r) { return Enlighten::CheckVisibility(r.visibility, 96, r.visibilityBytes); };
    // The damages change lengths, counts or contents in place and leave the allocations as they
    // are. Several miss by the smallest amount: valid cluster indices end at the count minus one,
    // so a texel set to the count itself is the first bad value.
    const Case cases[] = {
        {"clusters not a whole number of records", [](auto& r) { r.workspace.m_Blocks[0].m_Length -= 4; }, workspace},
        {"one input point short", [](auto& r) { r.workspace.m_Blocks[1].m_Length -= 24; }, workspace},
        {"cluster block missing", [](auto& r) { r.workspace.m_Blocks[0].m_Length = 0; }, workspace},
        {"texel map one texel short", [](auto& r) { r.core.m_Blocks[0].m_Length -= 4; }, core},
        {"output wider than the texel map", [](auto& r) { r.core.m_Head.m_OutputWidth += 1; }, core},
        {"normals for fewer clusters", [](auto& r) { r.core.m_Head.m_ClusterCount -= 1; }, core},
        {"texel names a cluster past the end",
         [](auto& r) { static_cast<int32_t*>(r.core.m_Blocks[0].m_Data)[3] = r.core.m_Head.m_ClusterCount; }, core},
        {"texel names a negative cluster", [](auto& r) { static_cast<int32_t*>(r.core.m_Blocks[0].m_Data)[0] = -2; }, core},
        {"material GUIDs short", [](auto& r) { r.material.m_Blocks[0].m_Length -= 16; }, material},
        {"default albedo long", [](auto& r) { r.material.m_Blocks[1].m_Length += 12; }, material},
        {"transfer for one probe more", [](auto& r) { r.probes.m_Head.m_ProbeCount += 1; }, probes},
        {"sources name more clusters",
         [](auto& r) { static_cast<Enlighten::ProbeSetSource*>(r.probes.m_Blocks[2].m_Data)->m_ClusterCount += 1; }, probes},
        {"source list short", [](auto& r) { r.probes.m_Head.m_SourceCount = 2; }, probes},
        {"form factors for another cluster count",
         [](auto& r) { reinterpret_cast<Enlighten::VisibilityHead*>(r.visibility)->m_ClusterCount = 95; }, visibility},
        {"visibility buffer shorter than its head says", [](auto& r) { r.visibilityBytes -= 4; }, visibility},
        {"form factor length wrong", [](auto& r) { reinterpret_cast<Enlighten::VisibilityHead*>(r.visibility)->m_FormFactorBytes -= 4; },
         visibility},
        // Checked against its own head's count, which no square of 64 bits holds.
        {"a cluster count past 2^30", [](auto& r) { reinterpret_cast<Enlighten::VisibilityHead*>(r.visibility)->m_ClusterCount = 1833390594; },
         [](KitRecordReader::Records& r) {
             // The count is read from the head on each call, so it is the true one before the
             // damage and the huge one after it. Both counts then agree, and the refusal cannot
             // come from a mismatch between them.
             return Enlighten::CheckVisibility(r.visibility, reinterpret_cast<Enlighten::VisibilityHead*>(r.visibility)->m_ClusterCount,
                                               r.visibilityBytes);
         }},
    };
    for (const Case& c : cases)
    {
        // Damage is done in place, so each case needs a freshly loaded scene.
        LoadedScene s("closed_box");
        ASSERT_TRUE(s.ok);
        // Without this a check that refused everything would pass the test. It runs before the
        // capture exists, so the error counted below belongs to the damaged record.
        ASSERT_TRUE(c.check(s.records)) << c.name;
        c.damage(s.records);
        ErrorCapture capture;
        EXPECT_FALSE(c.check(s.records)) << c.name;
        // Must be an ASSERT, because the next lines read the first entry.
        ASSERT_EQ(capture.errors.size(), 1u) << c.name;
        EXPECT_EQ(capture.errors[0].first, Geo::Severity::Error);
        EXPECT_NE(capture.errors[0].second.find("corrupt data"), std::string::npos) << capture.errors[0].second;
    }
}

// Remembers the largest block asked of the kit's allocator while installed.
class LargestRequestAllocator : public Geo::IGeoAllocator
{
public:
    // Requests are forwarded to the member allocator, which is already constructed when the body
    // runs. Blocks allocated while this object is installed should also be freed before it goes,
    // so that they return to the same allocator.
    LargestRequestAllocator() { Geo::SetMemoryAllocator(this); }
    ~LargestRequestAllocator() override { Geo::SetMemoryAllocator(nullptr); }
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* what) override
    {
        largest = size > largest ? size : largest;
        return m_Ansi.Allocate(size, alignment, file, line, what);
    }
    void Free(void* memory, const char* file, int line, const char* what) override { m_Ansi.Free(memory, file, line, what); }
    size_t largest = 0;

private:
    Geo::AnsiAllocator m_Ansi;
};

// A block whose stored length runs past the file's bytes (1.78 GB in a file of a few kB) is
// refused before anything is allocated for it: a reader that allocated first would ask for
// the whole length, which the fuzzer's memory limit (and a player) cannot give.
TEST(EnlightenRecords, ABlockLongerThanTheBytesLeftIsRefusedBeforeItsAllocation)
{
    LoadedScene s("closed_box");
    ASSERT_TRUE(s.ok);
    // Still positive as a signed 32-bit number, so the reader's test for negative lengths does not
    // catch it and the comparison with the remaining bytes has to.
    constexpr int32_t kHugeLength = 0x6A000000;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // Must equal the head size that the matching Records method passes to ReadBlob, since the
        // position of the first block's length is computed from it.
        size_t headBytes;
        bool (KitRecordReader::Records::*read)(const std::vector<uint8_t>&);
    } files[] = {
        {"input workspace", GIDataWriter::InputWorkspaceBytes(s.system), 16, &KitRecordReader::Records::ReadInputWorkspace},
        {"system core", GIDataWriter::RadSystemCoreBytes(s.system), 48, &KitRecordReader::Records::ReadCore},
        {"material data", GIDataWriter::MaterialDataBytes(s.system), 16, &KitRecordReader::Records::ReadMaterial},
        {"probe set", GIDataWriter::ProbeSetCoreBytes(s.system, s.scene), 192, &KitRecordReader::Records::ReadProbes},
    };
    for (const auto& file : files)
    {
        {
            // Shows that the bytes are good as written, so a later refusal is due to the changed
            // length.
            KitRecordReader::Records intact;
            ASSERT_TRUE((intact.*file.read)(file.bytes)) << file.name;
        }
        // Magic and version, the head, then the first block's type and platform before its length.
        const size_t lengthAt = 8 + file.headBytes + 4;
        // The second length is the smallest bad one, a single byte more than what follows the
        // length field. In a 1000-byte input workspace the field is at 8 + 16 + 4 = 28, so 968
        // bytes follow it and 969 is written.
        for (int32_t length : {kHugeLength, int32_t(file.bytes.size() - lengthAt - 4 + 1)})
        {
            std::vector<uint8_t> damaged = file.bytes;
            ASSERT_LE(lengthAt + 4, damaged.size()) << file.name;
            std::memcpy(damaged.data() + lengthAt, &length, 4);
            LargestRequestAllocator allocator;
            {
                // The inner scope ends the records, and frees what they hold, while the allocator
                // is still installed.
                KitRecordReader::Records records;
                EXPECT_FALSE((records.*file.read)(damaged)) << file.name << " " << length;
            }
            // The file's own size is the bound, so ordinary small requests pass while one for the
            // huge length fails.
            EXPECT_LE(allocator.largest, damaged.size()) << file.name << " " << length;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
