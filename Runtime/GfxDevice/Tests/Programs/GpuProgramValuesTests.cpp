#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

HandWrittenBytes& Binding(HandWrittenBytes& bytes, int32_t bindIndex, int32_t samplerIndex, uint32_t multisampled, uint32_t textureId)
{
    return bytes.Int32(bindIndex).Int32(samplerIndex).UInt32(multisampled).UInt32(textureId);
}

class BlockDevice : public test::SpyGfxDevice
{
public:
    void SetTextures(ShaderStage stage, int count, const GfxTextureBinding* textures) override
    {
        test::SpyGfxDevice::SetTextures(stage, count, textures);
        textureRecords = textures;
    }
    void SetSamplers(ShaderStage stage, int count, const GfxSamplerBinding* samplers) override
    {
        test::SpyGfxDevice::SetSamplers(stage, count, samplers);
        samplerRecords = samplers;
    }
    const GfxTextureBinding* textureRecords = nullptr;
    const GfxSamplerBinding* samplerRecords = nullptr;
};

TEST(GpuProgramValues, BlocksReachTheDeviceUnlessEmpty)
{
    BlockDevice device;
    HandWrittenBytes bytes;
    bytes.UInt32(0).UInt32(2);
    Binding(bytes, 0, -1, 0, 5);
    Binding(bytes, 1, -1, 0, 6);
    bytes.UInt32(0).UInt32(1).Int32(3).UInt32(9);
    const dynamic_array<uint8_t> blob = bytes.ToArray();
    const uint8_t* at = blob.data();

    at = ApplyTextureBlock(at, device, kShaderStageFragment);
    EXPECT_EQ(at, blob.data() + 4);
    EXPECT_TRUE(device.Calls().empty());
    at = ApplyTextureBlock(at, device, kShaderStageFragment);
    EXPECT_EQ(at, blob.data() + 40);
    EXPECT_EQ(device.Log(), std::vector<std::string>{"SetTextures(2, 2, ptr)"});
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(device.textureRecords), blob.data() + 8);
    device.ClearCalls();
    at = ApplySamplerBlock(at, device, kShaderStageVertex);
    EXPECT_EQ(at, blob.data() + 44);
    EXPECT_TRUE(device.Calls().empty());
    at = ApplySamplerBlock(at, device, kShaderStageVertex);
    EXPECT_EQ(at, blob.data() + 56);
    EXPECT_EQ(device.Log(), std::vector<std::string>{"SetSamplers(1, 1, ptr)"});
    EXPECT_EQ(device.samplerRecords->bindPoint, 3);
}

TEST(GpuProgramValues, ElementSizesOfReaders)
{
    struct Case
    {
        uint8_t rows, columns;
        ValueParameterFlags flags;
        uint32_t size;
    };
    for (const Case& c : {Case{1, 1, kValueParamNone, 4}, Case{1, 3, kValueParamNone, 16}, Case{4, 4, kValueParamMatrix, 64},
                          Case{1, 4, kValueParamMatrix, 64}, Case{3, 1, kValueParamNone, 4}})
    {
        ValueParameterInfo value;
        value.rows = c.rows;
        value.columns = c.columns;
        value.flags = c.flags;
        EXPECT_EQ(ValueRecordElementSize(value), c.size) << int(c.rows) << "x" << int(c.columns);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
