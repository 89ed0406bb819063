// ComputeShader and ComputeBuffer behind the recording client of threading mode 2: the compute
// calls reach the back end on the render thread; a kernel's records come back completed by the
// device before the build goes on (the client waits for it); the dirty constants travel in the
// stream; and a buffer's bytes written through the stream read back through the render thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ComputeTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs a whole life on a real render thread: build, set parameters, dispatch, read back and
// release. The back end's records are examined after FinishRendering, once the queued calls have
// been carried out.
TEST(ComputeBehindTheRenderThread, KernelsBuildBindAndDispatchThroughTheStream)
{
    test::ComputeSpyDevice backend(GfxDeviceRenderer::Vulkan);
    // Buffer ids come from the back end's counter on the calling thread; the owner is checked below.
    backend.SetExpectOwnerThread(false);
    const ThreadId mainThread = Thread::CurrentId();
    ThreadId resolvedOn{};
    // Plays a device that fills in the kernel from its program. It runs on whichever thread calls
    // the back end and notes that thread, and it writes a group size and a loose parameter that
    // the shader made below does not contain.
    backend.resolver = [&](ComputeProgramHandle, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB>&,
                           dynamic_array<ComputeShaderParam>& loose, bool) {
        resolvedOn = Thread::CurrentId();
        kernel.threadGroupSize[0] = 99;
        loose.push_back(test::Param("count", 0, 0, 1, 1));
    };
    // Kept so that the end of the test can put the owner thread back, as starting a render thread
    // may change it.
    const ThreadId previousOwner = GetBackendGfxDeviceOwnerThread();
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    // The command stream gets 1 MiB, since 1 shifted left by 20 is 1,048,576 bytes.
    auto client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, size_t(1) << 20);
    // The back end is attached before the render thread starts, so the thread has a device to play
    // the stream on from its first command.
    client->AttachBackend(&backend);
    client->StartRenderThread();
    {
        // The inner block ends before the client is destroyed, so the capabilities are restored
        // while the client still exists.
        test::ScopedComputeCaps caps(true, 0);
        SetMainGfxDevice(client.get());
        SetCurrentGfxDevice(client.get());
        ComputeShaderKernel kernel = test::Kernel("Main", {1, 2, 3});
        // The kernel refers to the constant buffer by the name "Values" and gives it bind point 4,
        // which is the bind point expected in the recorded update.
        kernel.cbs.push_back(test::Resource("Values", 4));
        kernel.inBuffers.push_back(test::Resource("Data", 1));
        test::ComputeShaderPointer shader = test::MakeComputeShader(
            "Threaded", {test::Variant(21, 0, {kernel}, {test::ConstantBuffer("Values", 16, {test::Param("gain", 0)})})});
        // Waking builds the kernels through the client. The checks right after it need no explicit
        // wait, because the build itself waits for the completed records.
        shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
        uint32_t x = 0, y = 0, z = 0;
        ASSERT_TRUE(shader->GetKernelThreadGroupSize(0, x, y, z));
        EXPECT_EQ(x, 99u) << "the device's answer is in place when the build goes on";
        EXPECT_EQ(shader->GetRuntimeKernel(0)->looseParameters.size(), 1u);
        EXPECT_NE(resolvedOn, mainThread);

        // Held by a pointer so that it can be released in the middle of the test, while the client
        // can still pass the deletion on.
        auto owned = std::make_unique<ComputeBuffer>(4, 16, 0);
        ComputeBuffer& buffer = *owned;
        const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        buffer.SetData(bytes.data(), bytes.size(), 16);
        const float gain[4] = {0.5f, 1.5f, 2.5f, 3.5f};
        shader->SetValueParam(FastPropertyName("gain").GetId(), sizeof(gain), gain);
        ASSERT_TRUE(shader->SetBufferParam(0, FastPropertyName("Data").GetId(), buffer.GetBufferId()));
        ASSERT_TRUE(shader->DispatchKernel(0, 2, 1, 1));
        std::vector<uint8_t> read(16, 0);
        // The bytes are compared as soon as the call returns, so it must have waited for the
        // render thread to fill the destination.
        buffer.GetData(read.data(), read.size(), 16);
        EXPECT_EQ(read, bytes);
        // Drains the stream before the back end's lists are read on this thread. Without it the
        // render thread could still be appending to them.
        client->FinishRendering();

        ASSERT_EQ(backend.constantUpdates.size(), 1u);
        ASSERT_EQ(backend.constantUpdates[0].uploads.size(), 1u);
        std::vector<uint8_t> expected(16);
        std::memcpy(expected.data(), gain, 16);
        EXPECT_EQ(backend.constantUpdates[0].uploads[0], expected);
        EXPECT_EQ(backend.constantUpdates[0].bindPoints, std::vector<int>{4});
        ASSERT_EQ(backend.resources.size(), 1u);
        EXPECT_EQ(backend.resources[0].bufferIds, std::vector<uint32_t>{buffer.GetBufferId()});
        int computeCalls = 0;
        for (const test::SpyCall& call : backend.Calls())
        {
            // The client's attach asks the back end a few things on the calling thread.
            const bool compute = call.name.find("Compute") != std::string::npos || call.name == "CreateBuffer";
            if (!compute)
                continue;
            ++computeCalls;
            EXPECT_NE(call.thread, mainThread) << call.name << " reached the back end on the calling thread";
        }
        // A lower bound on the calls seen, so the loop cannot pass merely because nothing matched
        // its filter.
        EXPECT_GE(computeCalls, 10);
        const std::vector<std::string> names = backend.Names();
        // Gives the position of the first call with that name, or the number of calls when there
        // is none. A result below the size therefore proves that the call happened.
        auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
        EXPECT_LT(at("PrepareComputeProgram"), at("UpdateComputeConstantBuffers"));
        EXPECT_LT(at("UpdateComputeResources"), at("DispatchComputeProgram"));
        EXPECT_LT(at("DispatchComputeProgram"), long(names.size()));

        // The buffer goes before the shader, and the expected names follow that order: the buffer,
        // then the program, then the constant buffers. The closing FinishRendering is itself
        // logged as the last call.
        owned.reset();
        shader.reset();
        client->FinishRendering();
        const std::vector<std::string> after = backend.Names();
        EXPECT_EQ(std::vector<std::string>(after.end() - 4, after.end()),
                  (std::vector<std::string>{"DeleteBuffer", "DestroyComputeProgram", "DestroyComputeConstantBuffers", "FinishRendering"}))
            << "released through the stream";
        // The global pointers are cleared before the client they refer to is destroyed.
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // The client is destroyed while the threaded mode is still set and the back end is alive. The
    // direct mode and the earlier owner thread come back afterwards.
    client.reset();
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    SetBackendGfxDeviceOwnerThread(previousOwner);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
