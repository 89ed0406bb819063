// A display list recorded by the client device around a program binding, called with other
// global stores: the device receives what a binding prepared from each store afresh receives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::PropertyId;

// Keeps the vertex stage's values of every binding it receives.
class ValueCapturingDevice final : public NullGfxDevice
{
public:
    // The main-thread and threadable calls both end in Keep, so the comparison holds whichever of
    // them the client uses to pass a binding on.
    void SetShadersThreadable(const GpuProgramBindings& bindings, const ShaderPropertyBlock*) override { Keep(bindings); }
    void SetShadersMainThread(const GpuProgramBindings& bindings, const ShaderPropertyBlock*) override { Keep(bindings); }
    std::vector<std::vector<uint8_t>> received;

private:
    void Keep(const GpuProgramBindings& bindings)
    {
        // Slot 1 is the vertex stage, the only one this test fills. The bytes are copied because
        // the test reads them after the client is gone, while the binding only lends its pointer.
        received.emplace_back(bindings.values[1], bindings.values[1] + bindings.valueSizes[1]);
    }
};

// The expected side of each comparison: the layout's values taken directly from the two stores,
// with no client or display list in between.
std::vector<uint8_t> Recorded(const GpuProgramParameters& layout, const ShaderPropertyStore& local, const ShaderPropertyStore& global)
{
    dynamic_array<uint8_t> blob;
    RecordProgramValues(layout, &local, &global, blob, 0, nullptr, nullptr);
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

TEST(ClientDisplayListPatching, CallsWithOtherStoresMatchFreshBindings)
{
    // The hooks are shared by the process. They are installed only when none are there, and the
    // same flag decides at the end whether to remove them, so hooks set up elsewhere stay.
    const bool installed = GetShaderPropertyBlockHooks() == nullptr;
    if (installed)
        InstallShaderPropertyBlockHooks();
    const ThreadId previousOwner = GetBackendGfxDeviceOwnerThread();
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    // The same recording runs through the client without and with its render thread; both must
    // hand the device the same bytes.
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        SetGfxThreadingMode(mode);
        ValueCapturingDevice device;
        // Made after the device it will be attached to and reset before the device leaves scope,
        // so the client never outlives its backend.
        auto client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        client->AttachBackend(&device);
        client->StartRenderThread();

        GpuProgramParameters layout;
        layout.AddVectorParam("_Scale", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
        layout.AddVectorParam("_Tint", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        layout.AddMatrixParam("_Frame", 0, 1, kShaderParamFloat, 4, 4, -1, -1, nullptr);
        layout.Finalize();
        ShaderPropertyStore local(kMemShader);
        // _Tint is only in the local store, so it has to come through unchanged whichever global
        // store a replay brings.
        local.SetVector(PropertyId("_Tint"), Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);
        ShaderPropertyStore first(kMemShader);
        first.SetFloat(PropertyId("_Scale"), kShaderPropertyFlagsNone, 2);
        ShaderPropertyStore second(kMemShader);
        second.SetFloat(PropertyId("_Scale"), kShaderPropertyFlagsNone, 5);
        Matrix4x4f frame;
        frame.SetIdentity();
        // One element away from identity, so this matrix cannot be mistaken for a plain identity
        // one.
        frame.m_Data[12] = 7;
        second.SetMatrix(PropertyId("_Frame"), frame, kShaderPropertyFlagsNone);
        // Left empty: a replay with it must not keep the 2 or the 5 of the other stores, but give
        // what a fresh recording gives for missing values.
        ShaderPropertyStore third(kMemShader);

        GpuProgram program;
        program.SetStageKind(kGpuProgramStageKindVertex);
        // The binding keeps raw pointers to this blob, the layout, the program and the stores, so
        // they are all locals that live past the recording and the replays.
        const std::vector<uint8_t> prepared = Recorded(layout, local, first);
        GpuProgramBindings bindings;
        bindings.programs[1] = &program;
        bindings.layouts[1] = &layout;
        bindings.values[1] = prepared.data();
        bindings.valueSizes[1] = static_cast<uint32_t>(prepared.size());
        bindings.localProperties = &AsPropertyBlock(local);
        bindings.globalProperties = &AsPropertyBlock(first);

        ASSERT_TRUE(client->BeginRecording());
        client->SetShadersMainThread(bindings, bindings.globalProperties);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client->EndRecording(&list, &first));
        list->Replay(&second);
        list->Replay(&third);
        client->FinishRendering();
        EXPECT_TRUE(client->IsShaderActive(kShaderStageVertex));
        list->Release();
        // Destroyed before device.received is read, so that the checks come after everything the
        // client sent.
        client.reset();

        // Three bindings: the recorded one with the first store's values, then one for each
        // replay, in call order.
        ASSERT_EQ(device.received.size(), 3u);
        EXPECT_EQ(device.received[0], prepared);
        EXPECT_EQ(device.received[1], Recorded(layout, local, second));
        EXPECT_EQ(device.received[2], Recorded(layout, local, third));
        // Without this the test could pass on replays that ignore their store, if both stores
        // happened to give the same bytes.
        EXPECT_NE(device.received[1], device.received[2]);
    }
    // The threading mode and the owner thread are global too, and are put back for the tests that
    // follow.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    SetBackendGfxDeviceOwnerThread(previousOwner);
    if (installed)
        RemoveShaderPropertyBlockHooks();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
