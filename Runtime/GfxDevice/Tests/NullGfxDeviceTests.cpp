/*
 * Drives a graphics device that has no hardware behind it and checks what it answers. The tests
 * make the calls a renderer would make and look at the fixed state records, the back-buffer
 * surfaces used when no target is set, and the neutral results of buffer, screenshot, program and
 * dynamic geometry calls. The two back-buffer records are static and shared between devices, so
 * building a device resets what an earlier one may have changed, and pointer comparisons can tell
 * whether a surface is the shared one.
 */
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"

#include <gtest/gtest.h>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The null device answers every state description with its default records, whose values
// are written out here number by number.
TEST(NullGfxDevice, AnswersEveryStateDescriptionWithTheDefaultRecords)
{
    test::LogCapture quiet;
    GfxDevice* device = CreateNullGfxDevice();
    ASSERT_NE(device, nullptr);

    // Two fields differ from the default, so the equal pointers below prove that the device
    // ignores the description instead of matching equal ones.
    GfxBlendState additive;
    additive.renderTargets[0].destinationFactor = kGfxBlendOne;
    additive.alphaToMask = 1;
    const DeviceBlendState* blend = device->CreateBlendState(GfxBlendState());
    EXPECT_EQ(device->CreateBlendState(additive), blend);
    // Both arrays must keep the same order, since a failure message gives just the position: field
    // 2 is destinationFactor, expected 0 even though the additive request asked for kGfxBlendOne.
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
    // The request turns depth writing off, yet the record reads 1: the device returns its default
    // record, not a copy of what was asked.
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
    // Only the front face was given kGfxCompareEqual, so a device that copied the request would
    // fail on the first pass of this loop and succeed on the second.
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
    // A bias of 4 and front culling go in, 0 and mode 2 come out.
    const DeviceRasterState* raster = device->CreateRasterState(frontCulled);
    EXPECT_EQ(raster->sourceState.cullMode, 2);
    EXPECT_EQ(raster->sourceState.depthBias, 0);
    EXPECT_EQ(raster->sourceState.slopeScaledDepthBias, 0.0f);
    EXPECT_EQ(raster->sourceState.depthClip, 1);
    // The factory hands over a heap object, so the test must free it under its memory label, and
    // does so after the last read of a state record.
    MORIX_DELETE(device, kMemGfxDevice);
}

TEST(NullGfxDevice, StartsOnTheSharedBackBufferRecords)
{
    NullGfxDevice device;
    EXPECT_EQ(device.GetRenderer(), GfxDeviceRenderer::Null);
    EXPECT_EQ(device.GetActiveRenderTargetCount(), 1);
    RenderSurfaceHandle color = device.GetActiveRenderColorSurface(0);
    // An assertion rather than an expectation, because the checks below dereference the handle.
    ASSERT_EQ(color, &NullGfxDevice::SharedBackBufferColor());
    EXPECT_EQ(color->width, 0);
    EXPECT_EQ(color->height, 0);
    EXPECT_EQ(color->samples, 1);
    EXPECT_EQ(color->dimension, 2);
    EXPECT_EQ(color->colorSurface, 1);
    EXPECT_EQ(color->backBuffer, 1);
    // The depth record has the same type as the colour one; this flag is what tells the two apart.
    EXPECT_EQ(device.GetActiveRenderDepthSurface()->colorSurface, 0);
    EXPECT_EQ(device.GetMaxBufferedFrames(), -1);
    EXPECT_EQ(device.GetRenderSurfaceRecordSize(), 32u);
    // A record changed by one device is reset by the next.
    NullGfxDevice::SharedBackBufferColor().width = 99;
    // The first device is still alive and refers to the same static record, so it too sees the
    // width go from 99 back to 0.
    NullGfxDevice again;
    EXPECT_EQ(again.GetActiveRenderColorSurface(0)->width, 0);
}

TEST(NullGfxDevice, RenderTargetsFallBackToTheBackBuffer)
{
    NullGfxDevice device;
    RenderSurfaceBase first;
    RenderSurfaceBase second;
    RenderSurfaceBase depth;
    RenderTargetsDesc setup;
    setup.colorCount = 2;
    setup.colors[0] = &first;
    setup.colors[1] = &second;
    setup.colors[2] = &depth; // beyond the count: not stored
    setup.depth = &depth;
    // The device is checked by address afterwards: it hands back the very surfaces it was given,
    // so they have to outlive its use of them.
    device.SetRenderTargetsImpl(setup);
    EXPECT_EQ(device.GetActiveRenderTargetCount(), 2);
    EXPECT_EQ(device.GetActiveRenderColorSurface(1), &second);
    // With a count of 2 the valid positions are 0 and 1; position 2 gives the shared colour record
    // and not the surface placed in the setup.
    EXPECT_EQ(device.GetActiveRenderColorSurface(2), &NullGfxDevice::SharedBackBufferColor());
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), &depth);
    RenderSurfaceHandle colors[8] = {};
    // Depth comes back as the return value while the colours are written into the caller's array,
    // which has room for eight handles here.
    EXPECT_EQ(device.GetActiveRenderTargets(colors), &depth);
    EXPECT_EQ(colors[0], &first);
    setup.depth = nullptr;
    // The second call replaces the first one completely for depth: a null handle does not keep the
    // earlier surface but selects the shared record.
    device.SetRenderTargetsImpl(setup);
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), &NullGfxDevice::SharedBackBufferDepth());
}

TEST(NullGfxDevice, AcceptsEverythingAndAnswersNeutrally)
{
    test::LogCapture log;
    NullGfxDevice device;
    device.SetViewport(RectInt(10, 10, 100, 100));
    // The rectangle just set is not kept. Callers read the same one-by-one rectangle whatever they
    // passed.
    EXPECT_EQ(device.GetViewport(), RectInt(0, 0, 1, 1));
    EXPECT_EQ(device.GetScissorRect(), RectInt(0, 0, 1, 1));
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = 2;
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->desc.target, 2);
    // The new buffer is the sole entry of the device's list, so it is the head; deleting it has to
    // unlink it, or the head would point at freed memory.
    EXPECT_EQ(device.GetBufferListHead(), buffer);
    // A null write pointer means that the buffer has no memory to fill, which is also why the
    // dynamic geometry buffer below grants no chunk.
    EXPECT_EQ(device.BeginBufferWrite(buffer, 0, 64), nullptr);
    device.DeleteBuffer(buffer);
    EXPECT_EQ(device.GetBufferListHead(), nullptr);
    // The bytes start at 7 so that a capture that reports success without writing can be told from
    // one that clears the pixels.
    uint8_t pixels[4] = {7, 7, 7, 7};
    EXPECT_TRUE(device.CaptureScreenshot(RectInt(0, 0, 1, 1), pixels));
    EXPECT_EQ(pixels[0], 7);
    device.SetShadersMainThread(*reinterpret_cast<const GpuProgramBindings*>(&device), nullptr);
    EXPECT_TRUE(log.Records().empty()) << "the null device binds nothing and complains about nothing";
    device.SetInvertCulling(true);
    EXPECT_TRUE(device.GetInvertCulling());
    GpuProgram* program = device.CreateGpuProgram(kGpuProgramTypeUnknown, nullptr, 0, *reinterpret_cast<GpuProgramCreateInfo*>(&device));
    // Even an unknown program type with no code yields an object, so the creating code needs no
    // special path for this device; the same device then destroys it.
    ASSERT_NE(program, nullptr);
    device.DestroyGpuProgram(program);
    ASSERT_NE(device.GetDynamicGeometryBuffer(), nullptr);
    EXPECT_EQ(device.GetDynamicGeometryBuffer(), device.GetDynamicGeometryBuffer());
    DynamicGeometryChunkHandle chunk;
    // The null device's buffers cannot be written: no chunk is granted.
    EXPECT_FALSE(device.GetDynamicGeometryBuffer()->GetChunk(16, 4, 2, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertexData, nullptr);
    EXPECT_EQ(device.GetDynamicGeometryBuffer()->GetBufferMode(), kDynamicGeometryBufferPerChunk);
    EXPECT_EQ(device.GetDynamicGeometryBuffer()->GetInitialVertexCapacity(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
