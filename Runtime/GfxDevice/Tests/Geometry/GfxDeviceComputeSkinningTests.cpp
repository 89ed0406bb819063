/*
 * Drives compute skinning on a spy graphics device and checks what reaches the shader. The fixture
 * installs a table of static hooks that turn each shader request into a line of text, so a test
 * submits a record and compares the lines in order. The hooks carry no context pointer, so their
 * state is static and is reset before each test. Kernel choice is also checked directly, and bone
 * pose upload through the device's own call log.
 */
#include "Runtime/GfxDevice/Geometry/ComputeSkinning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The materials layer's side, recording what the device asks of the skinning shader.
struct SkinningShaderSpy
{
    // Returns the address of the counter as an opaque non-null handle. The hooks here ignore the
    // shader they are given, so it is never dereferenced.
    static ComputeSkinningShader* Load()
    {
        ++loads;
        return present ? reinterpret_cast<ComputeSkinningShader*>(&loads) : nullptr;
    }
    static void SetValue(ComputeSkinningShader*, int32_t nameId, size_t bytes, const void* data)
    {
        uint32_t value = 0;
        // Only four-byte values are decoded; another size is still logged, with its byte count and
        // the value 0.
        if (bytes == sizeof(value))
            std::memcpy(&value, data, bytes);
        calls.push_back(std::string("value ") + FastPropertyName::FromId(nameId).GetName() + " " + std::to_string(bytes) + " " +
                        std::to_string(value));
    }
    static void SetBuffer(ComputeSkinningShader*, int kernel, int32_t nameId, GfxBuffer* buffer)
    {
        // A null buffer is logged as size 0, which none of the fixture's buffers has.
        calls.push_back("buffer " + std::to_string(kernel) + " " + FastPropertyName::FromId(nameId).GetName() + " " +
                        std::to_string(buffer != nullptr ? buffer->desc.size : 0));
    }
    static void Dispatch(ComputeSkinningShader*, int kernel, int x, int y, int z)
    {
        calls.push_back("dispatch " + std::to_string(kernel) + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    static inline bool present = true;
    static inline int loads = 0;
    static inline std::vector<std::string> calls;
};

// The initialisers are positional and must follow the member order of the hook table.
const GfxComputeSkinningHooks kHooks = {&SkinningShaderSpy::Load, &SkinningShaderSpy::SetValue, &SkinningShaderSpy::SetBuffer,
                                        &SkinningShaderSpy::Dispatch};

class ComputeSkinning : public testing::Test
{
protected:
    void SetUp() override
    {
        SkinningShaderSpy::present = true;
        SkinningShaderSpy::loads = 0;
        SkinningShaderSpy::calls.clear();
        SetGfxComputeSkinningHooks(&kHooks);
        // Buffers told apart by their sizes.
        bones.desc.size = 1;
        source.desc.size = 2;
        skinData.desc.size = 3;
        output.desc.size = 4;
    }
    // Uninstalls the table so that later tests in the same process do not reach this spy.
    void TearDown() override { SetGfxComputeSkinningHooks(nullptr); }

    SkinOnGpuRecord Record(uint32_t channels, uint32_t bonesPerVertex, uint32_t vertexCount)
    {
        SkinOnGpuRecord record;
        record.boneBuffer = &bones;
        record.sourceBuffer = &source;
        record.skinBuffer = &skinData;
        record.destinationBuffer = &output;
        record.channelMask = channels;
        record.bonesPerVertex = bonesPerVertex;
        record.vertexCount = vertexCount;
        return record;
    }

    test::SpyGfxDevice device;
    GfxBuffer bones, source, skinData, output;
};

TEST_F(ComputeSkinning, BindsTheFourBuffersAndDispatchesAGroupPer64Vertices)
{
    // 130 vertices need three groups of 64, the last holding two. Four bones select the kernels
    // from 8 and mask 0x83 adds 3, giving kernel 11.
    device.SkinOnGpuCompute(Record(0x83, 4, 130));
    EXPECT_EQ(SkinningShaderSpy::calls,
              (std::vector<std::string>{"value g_VertCount 4 130", "buffer 11 g_mBones 1", "buffer 11 g_SourceVBO 2",
                                        "buffer 11 g_SourceSkin 3", "buffer 11 g_MeshVertsOut 4", "dispatch 11 3 1 1"}));
}

TEST_F(ComputeSkinning, KernelsFollowTheChannelsAndBonesPerVertex)
{
    // The kernel is a base of 0, 4 or 8 for 1, 2 or 4 bones, plus 0 to 3 for masks 0x01, 0x03,
    // 0x81 and 0x83. A mask without bit 0, or with a bit outside 0x83, gives -1.
    const struct
    {
        uint32_t channels;
        uint32_t bones;
        int kernel;
    } cases[] = {{0x01, 1, 0}, {0x03, 1, 1},  {0x81, 1, 2},  {0x83, 1, 3},  {0x01, 2, 4}, {0x83, 2, 7},
                 {0x01, 4, 8}, {0x83, 4, 11}, {0x02, 4, -1}, {0x05, 1, -1}, {0x09, 2, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GetComputeSkinningKernel(c.channels, c.bones), c.kernel) << std::hex << c.channels << " " << c.bones;
}

TEST_F(ComputeSkinning, ChannelsThatCannotBeSkinnedSkinNothing)
{
    device.SkinOnGpuCompute(Record(0x02, 4, 64)); // no positions
    device.SkinOnGpuCompute(Record(0x85, 1, 64)); // colours
    EXPECT_TRUE(SkinningShaderSpy::calls.empty());
}

TEST_F(ComputeSkinning, AMissingShaderSkinsNothingAndIsAskedForAgain)
{
    SkinningShaderSpy::present = false;
    device.SkinOnGpuCompute(Record(0x01, 1, 64));
    EXPECT_TRUE(SkinningShaderSpy::calls.empty());
    SkinningShaderSpy::present = true;
    // The failed load was the first and this one is the second; the next call reuses the shader,
    // so the count stays at 2.
    device.SkinOnGpuCompute(Record(0x01, 1, 64));
    device.SkinOnGpuCompute(Record(0x01, 1, 65));
    EXPECT_EQ(SkinningShaderSpy::loads, 2) << "loaded once found, then kept";
    // Each successful skinning logs six lines, one value, four buffers and a dispatch, so the
    // dispatches sit at 5 and 11. 64 vertices fill one group and 65 need a second.
    ASSERT_EQ(SkinningShaderSpy::calls.size(), 12u);
    EXPECT_EQ(SkinningShaderSpy::calls[5], "dispatch 0 1 1 1");
    EXPECT_EQ(SkinningShaderSpy::calls[11], "dispatch 0 2 1 1");
}

TEST_F(ComputeSkinning, BonePosesAreWrittenAfterTheirJobAndTheRecordReleased)
{
    // Extends the record with a counter, which the captureless release callback reaches by casting
    // back.
    struct Poses : SkinBonePoses
    {
        int released = 0;
    };
    Matrix4x4f matrices[3];
    Poses poses;
    poses.matrices = matrices;
    poses.boneCount = 3;
    poses.release = [](const SkinBonePoses* record) { ++static_cast<Poses*>(const_cast<SkinBonePoses*>(record))->released; };
    device.ClearCalls();
    device.UpdateSkinBonePosesCompute(&bones, &poses);
    const std::vector<std::string> log = device.Log();
    bool wrote = false;
    for (const std::string& call : log)
        wrote = wrote || call == "SetComputeBufferData(ptr, ptr, 192, 0)";
    EXPECT_TRUE(wrote) << testing::PrintToString(log);
    EXPECT_EQ(poses.released, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
