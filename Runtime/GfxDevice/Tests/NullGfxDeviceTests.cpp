#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
// The null device answers every state description with its default records, whose values
// are written out here number by number.
TEST(NullGfxDevice, AnswersEveryStateDescriptionWithTheDefaultRecords)
{
    test::LogCapture quiet;
    GfxDevice* device = CreateNullGfxDevice();
    ASSERT_NE(device, nullptr);

    GfxBlendState additive;
    additive.renderTargets[0].destinationFactor = kGfxBlendOne;
    additive.alphaToMask = 1;
    const DeviceBlendState* blend = device->CreateBlendState(GfxBlendState());
    EXPECT_EQ(device->CreateBlendState(additive), blend);
    for (int target = 0; target < kGfxMaxRenderTargets; ++target)
    {
        const GfxRenderTargetBlendState& t = blend->sourceState.renderTargets[target];
        const int fields[] = {t.writeMask, t.sourceFactor,  t.destinationFactor, t.sourceAlphaFactor, t.destinationAlphaFactor,
                              t.operation, t.alphaOperation};
        const int expected[] = {15, 1, 0, 1, 0, 0, 0};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(fields[i], expected[i]) << "target " << target << " field " << i;
    }
    EXPECT_EQ(blend->sourceState.alphaToMask, 0);
    EXPECT_EQ(blend->sourceState.separateRenderTargetBlend, 0);

    GfxDepthState noWrite;
    noWrite.depthWrite = 0;
    const DeviceDepthState* depth = device->CreateDepthState(noWrite);
    EXPECT_EQ(depth->sourceState.depthWrite, 1);
    EXPECT_EQ(depth->sourceState.depthFunction, 2);

    GfxStencilState enabled;
    enabled.enabled = 1;
    enabled.front.compare = kGfxCompareEqual;
    const DeviceStencilState* stencil = device->CreateStencilState(enabled);
    EXPECT_EQ(stencil->sourceState.enabled, 0);
    EXPECT_EQ(stencil->sourceState.readMask, 255);
    EXPECT_EQ(stencil->sourceState.writeMask, 255);
    for (const GfxStencilFaceState* face : {&stencil->sourceState.front, &stencil->sourceState.back})
    {
        EXPECT_EQ(face->compare, 8);
        EXPECT_EQ(face->passOperation, 0);
        EXPECT_EQ(face->failOperation, 0);
        EXPECT_EQ(face->depthFailOperation, 0);
    }

    GfxRasterState frontCulled;
    frontCulled.cullMode = kGfxCullFront;
    frontCulled.depthBias = 4;
    const DeviceRasterState* raster = device->CreateRasterState(frontCulled);
    EXPECT_EQ(raster->sourceState.cullMode, 2);
    EXPECT_EQ(raster->sourceState.depthBias, 0);
    EXPECT_EQ(raster->sourceState.slopeScaledDepthBias, 0.0f);
    EXPECT_EQ(raster->sourceState.depthClip, 1);
    MORIX_DELETE(device, kMemGfxDevice);
}
} // namespace
} // namespace morix
