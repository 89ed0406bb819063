// Playing a command buffer on a spy device: global state changes outlive the run, device state
// is put back unless kept, the temporaries' pairs, the interpreter's refusals of unknown codes
// and of records that run past the stream, and the async-queue report.
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds a spy device, a shader context and one command buffer for each test. A test records into
// the buffer, adjusts the parameters and calls Run, then looks at the device's calls, the
// context's properties and the log. All of them persist between runs, so a second Run shows what
// was carried over, what was restored and which messages appear only once.
class CommandBufferExecutionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.SetExpectOwnerThread(false);
        // Temporaries are made for real: a device that renders to every format.
        m_SavedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        // The spy becomes current before the pool is created and stays current until TearDown has
        // destroyed an owned pool, so textures are made and released on the same device.
        m_SavedDevice = CurrentGfxDevice();
        SetCurrentGfxDevice(&device);
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        // Messages that are logged once are remembered in a set that outlives a test. Emptying it
        // lets each test count its own first occurrence.
        ClearLogMessageOnceSet();
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
        parameters.context = &context;
    }
    void TearDown() override
    {
        // Temporaries that a run left with the buffer go back while both the buffer and the pool
        // still exist; the release of the buffer and the end of the pool follow in that order.
        buffer->ReleaseTemporaries();
        buffer->Release();
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        SetCurrentGfxDevice(m_SavedDevice);
        GraphicsCapabilitiesInstance() = m_SavedCaps;
    }
    // Plays whatever the buffer pointer and the parameters hold at the moment of the call; tests
    // change the flags or the queue between runs, and one swaps the buffer itself.
    void Run() { ExecuteCommandBuffer(*buffer, parameters); }
    // A raw record: the code, then words, at the stream's end.
    void AppendRaw(std::initializer_list<uint32_t> words)
    {
        AlignedByteBuffer& stream = buffer->GetStreamForWriting();
        for (uint32_t word : words)
        {
            // Each word is reserved and filled before the next is requested, so no pointer into
            // the stream is kept while it grows. A failed assertion here leaves only this helper,
            // not the test that called it.
            uint8_t* bytes = stream.ReserveBytes(4);
            ASSERT_NE(bytes, nullptr);
            std::memcpy(bytes, &word, 4);
        }
    }
    float GlobalFloat(int32_t name) const
    {
        const int32_t index = context.properties.FindEntry(name, kShaderPropertyFloat);
        // -999 means that the context has no float of this name. No test stores that value, so it
        // cannot be confused with a command's result.
        return index < 0 ? -999.0f : context.properties.GetFloatAt(index);
    }

    test::SpyGfxDevice device;
    ShaderPassContext context{kMemTempAlloc};
    RenderingCommandBuffer* buffer = nullptr;
    CommandBufferExecutionParameters parameters;

private:
    // These three hold what SetUp found, so that TearDown can leave the process-wide device,
    // capabilities and pool as they were.
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCapabilities m_SavedCaps;
    bool m_OwnsPool = false;
};

TEST_F(CommandBufferExecutionTest, AnEmptyBufferTouchesNothing)
{
    // Drops the calls that SetUp may have caused, so that the list holds only those of the run.
    device.ClearCalls();
    // 5 differs from the 0 and 1 that the next tests see in this flag, so a run that wrote either
    // of them would be noticed.
    context.stateFlag = 5;
    Run();
    EXPECT_TRUE(device.Names().empty());
    EXPECT_EQ(context.stateFlag, 5);
}

TEST_F(CommandBufferExecutionTest, GlobalsOutliveTheRunWhileDepthBiasAndFlagAreRestored)
{
    const int32_t name = ShaderPropertyNameToID("_CommandBufferFloat");
    device.SetGlobalDepthBias(1.0f, 2.0f);
    context.stateFlag = 0;
    buffer->AddSetGlobalFloat(name, 0.75f);
    buffer->AddSetGlobalDepthBias(5.0f, 6.0f);
    buffer->AddSetShaderKeyword(70, true);
    Run();
    // The float and the keyword are stored in the context and stay. The depth bias is stored on
    // the device, so the run puts the earlier 1 and 2 back over the buffer's 5 and 6.
    EXPECT_EQ(GlobalFloat(name), 0.75f);
    EXPECT_TRUE(context.keywords.IsEnabled(70));
    float bias = 0, slope = 0;
    device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.0f);
    EXPECT_EQ(slope, 2.0f);
    EXPECT_EQ(context.stateFlag, 0);
}

TEST_F(CommandBufferExecutionTest, KeepStateLeavesTheDeviceAsTheCommandsLeftIt)
{
    device.SetGlobalDepthBias(1.0f, 2.0f);
    buffer->AddSetGlobalDepthBias(5.0f, 6.0f);
    parameters.flags = kCommandBufferExecuteKeepState;
    Run();
    float bias = 0, slope = 0;
    device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 5.0f);
    EXPECT_EQ(slope, 6.0f);
    // With keep-state the flag stays at 1 after the run, where the default run of the previous
    // test returns it to 0.
    EXPECT_EQ(context.stateFlag, 1);
}

TEST_F(CommandBufferExecutionTest, GlobalArraysAndTexturesReachTheContext)
{
    const int32_t floats = ShaderPropertyNameToID("_CommandBufferFloats");
    const int32_t vectors = ShaderPropertyNameToID("_CommandBufferVectors");
    const int32_t texture = ShaderPropertyNameToID("_CommandBufferTexture");
    const int32_t temporary = ShaderPropertyNameToID("_CommandBufferTemporary");
    const float values[] = {0.5f, 1.5f, 2.5f};
    const Vector4f vector(1.0f, 2.0f, 3.0f, 4.0f);
    buffer->AddSetGlobalFloatArray(floats, values, 3);
    buffer->AddSetGlobalVectorArray(vectors, &vector, 1);
    // The temporary has to be recorded before the command that names it: commands play in order,
    // and the name is looked up among the temporaries taken so far.
    buffer->AddGetTemporaryRT(temporary, 8, 8, 0, kTexFilterNearest, 0, 0, 1, false, kRTMemorylessNone, false);
    buffer->AddSetGlobalTexture(texture, RenderTargetIdentifier{kBuiltinTargetPropertyName, temporary, 0});
    Run();
    const int32_t floatEntry = context.properties.FindEntry(floats, kShaderPropertyFloat);
    ASSERT_GE(floatEntry, 0);
    EXPECT_EQ(context.properties.GetArrayCountAt(floatEntry), 3);
    const float* stored = static_cast<const float*>(context.properties.GetValuePointerAt(floatEntry));
    EXPECT_EQ(stored[2], 2.5f);
    const int32_t vectorEntry = context.properties.FindEntry(vectors, kShaderPropertyVector);
    ASSERT_GE(vectorEntry, 0);
    EXPECT_EQ(context.properties.GetArrayCountAt(vectorEntry), 1);
    // The buffer records no release, so the temporary is still in its own list after the run.
    ASSERT_EQ(buffer->GetOwnTempRTs().size(), 1u);
    const int32_t textureEntry = context.properties.FindEntry(texture, kShaderPropertyTexture);
    ASSERT_GE(textureEntry, 0) << "the temporary under the global name";
}

TEST_F(CommandBufferExecutionTest, ViewAndProjectionAreSetAsGivenAndPutBackAfterTheRun)
{
    Matrix4x4f view = Matrix4x4f::identity, projection = Matrix4x4f::identity;
    // Matrices are indexed column by column, so element 14 is the z translation and element 0 the
    // x scale. Both differ from the identity's 0 and 1, which makes a change and its restoration
    // visible.
    view[14] = -5.0f;
    projection[0] = 3.0f;
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    // A null matrix is left out of the record. Two records are used so that the second carries a
    // projection alone, the case checked further down.
    buffer->AddSetViewProjection(&view, nullptr);
    buffer->AddSetViewProjection(nullptr, &projection);
    // The setup above called SetProjectionMatrix itself; without this the search below would find
    // that call first.
    device.ClearCalls();
    parameters.flags = kCommandBufferExecuteKeepState;
    Run();
    EXPECT_EQ(device.GetViewMatrix()[14], -5.0f);
    EXPECT_EQ(device.GetProjectionMatrix()[0], 3.0f);
    const std::vector<std::string> names = device.Names();
    const size_t projectionAt = std::find(names.begin(), names.end(), "SetProjectionMatrix") - names.begin();
    ASSERT_LT(projectionAt, names.size());
    // The search starts at the projection call, because an earlier refresh could belong to the
    // view record and would prove nothing about the projection.
    EXPECT_NE(std::find(names.begin() + long(projectionAt), names.end(), "UpdateViewProjectionMatrix"), names.end())
        << "a projection alone refreshes the view-dependent state";

    parameters.flags = kCommandBufferExecuteDefault;
    // The keep-state run left -5 and 3 on the device. Starting again from the identity gives the
    // second run known matrices to put back, seen as 0 and 1 after it.
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    Run();
    EXPECT_EQ(device.GetViewMatrix()[14], 0.0f);
    EXPECT_EQ(device.GetProjectionMatrix()[0], 1.0f);
}

// The world clip planes the shaders read follow the matrices a buffer sets, and the ones put
// back after the run. A view moving x by 0.25 under a projection doubling it keeps
// -1 <= 2 (x + 0.25) <= 1: the left plane x >= -0.75, the right x <= 0.25.
TEST_F(CommandBufferExecutionTest, TheWorldClipPlanesFollowTheMatricesSetAndPutBack)
{
    Matrix4x4f view = Matrix4x4f::identity, projection = Matrix4x4f::identity;
    view[12] = 0.25f;
    projection[0] = 2.0f;
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    buffer->AddSetViewProjection(&view, &projection);
    // The planes occupy consecutive built-in vectors, so a plane index is simply added to the
    // first one.
    const auto plane = [&](int index) {
        return device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(kCameraWorldClipPlanesFirstVector + index));
    };
    const auto expectPlane = [&](int index, const Vector4f& expected, const char* what) {
        const Vector4f got = plane(index);
        EXPECT_NEAR(got.x, expected.x, 1e-6f) << what;
        EXPECT_NEAR(got.y, expected.y, 1e-6f) << what;
        EXPECT_NEAR(got.z, expected.z, 1e-6f) << what;
        EXPECT_NEAR(got.w, expected.w, 1e-6f) << what;
    };
    parameters.flags = kCommandBufferExecuteKeepState;
    Run();
    // A plane is stored as its normal and distance, with points inside where normal * x + w >= 0.
    // The left one reads x + 0.75 >= 0, so x >= -0.75; the right one reads -x + 0.25 >= 0, so x <=
    // 0.25.
    expectPlane(kFrustumPlaneLeft, Vector4f(1.0f, 0.0f, 0.0f, 0.75f), "left, as set");
    expectPlane(kFrustumPlaneRight, Vector4f(-1.0f, 0.0f, 0.0f, 0.25f), "right, as set");

    parameters.flags = kCommandBufferExecuteDefault;
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    Run();
    // Under the identity the visible range is -1 <= x <= 1, so both distances return to 1.
    expectPlane(kFrustumPlaneLeft, Vector4f(1.0f, 0.0f, 0.0f, 1.0f), "left, put back");
    expectPlane(kFrustumPlaneRight, Vector4f(-1.0f, 0.0f, 0.0f, 1.0f), "right, put back");
}

TEST_F(CommandBufferExecutionTest, ComputeBuffersGoneBeforeTheRunSkipTheirCommandWithOneError)
{
    ComputeBuffer* live = MORIX_NEW(ComputeBuffer, kMemGfxDevice, 4, 4, 0u);
    ComputeBuffer* released = MORIX_NEW(ComputeBuffer, kMemGfxDevice, 4, 4, 0u);
    buffer->SetName("Counters");
    // Recorded while both buffers exist; the source is deleted before the run, so playback has to
    // discover by itself that it is gone.
    buffer->AddCopyCounterValue(released, live, 0);
    MORIX_DELETE(released, kMemGfxDevice);
    test::LogCapture log;
    Run();
    // The second run meets the same missing buffer and must add no further message, hence the
    // single error expected below.
    Run();
    int errors = 0;
    // Only the exact text is counted, so an unrelated message would not disturb the result.
    for (const std::string& message : log.Messages())
        errors += message == "CommandBuffer Counters: a compute buffer of CopyCounterValue was released before the buffer ran";
    EXPECT_EQ(errors, 1);
    MORIX_DELETE(live, kMemGfxDevice);
}

TEST_F(CommandBufferExecutionTest, RandomWriteTargetsAreClearedAndGlobalBuffersSet)
{
    const int32_t name = ShaderPropertyNameToID("_CommandBufferGlobalBuffer");
    buffer->AddClearRandomWriteTargets();
    // 17 is just a number to recognise: no buffer is created for it, and the test reads the same
    // integer back from the context.
    buffer->AddSetGlobalBuffer(name, 17);
    device.ClearCalls();
    Run();
    const std::vector<std::string> names = device.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "ClearRandomWriteTargets"), names.end());
    const int32_t entry = context.properties.FindEntry(name, kShaderPropertyBuffer);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(*static_cast<const int32_t*>(context.properties.GetValuePointerAt(entry)), 17);
}

// The spy's surfaces are placeholders: what is activated shows in the device's calls.
TEST_F(CommandBufferExecutionTest, SeveralTargetsBecomeActiveOnlyWhenEveryOneResolves)
{
    const int32_t first = ShaderPropertyNameToID("_CommandBufferFirst");
    const int32_t second = ShaderPropertyNameToID("_CommandBufferSecond");
    const int32_t missing = ShaderPropertyNameToID("_CommandBufferMissing");
    const auto activations = [this] {
        const std::vector<std::string> names = device.Names();
        return std::count(names.begin(), names.end(), "SetRenderTargetsImpl");
    };
    buffer->SetName("Targets");
    buffer->AddGetTemporaryRT(first, 8, 8, 0, kTexFilterNearest, 0, 0, 1, false, kRTMemorylessNone, false);
    buffer->AddGetTemporaryRT(second, 8, 8, 0, kTexFilterNearest, 0, 0, 1, false, kRTMemorylessNone, false);
    // The first identifier resolves and the second does not, so activating targets one by one as
    // they resolve would show up here as a call.
    const RenderTargetIdentifier refused[] = {{kBuiltinTargetPropertyName, first, 0}, {kBuiltinTargetPropertyName, missing, 0}};
    buffer->AddSetRenderTargets(refused, 2, {2, -1, 0}, 0, -1, 0);
    test::LogCapture log;
    // Under keep-state nothing is put back after the commands, so the count covers what the buffer
    // itself activates.
    parameters.flags = kCommandBufferExecuteKeepState;
    device.ClearCalls();
    Run();
    EXPECT_EQ(activations(), 0) << "one colour missing: nothing activated";
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"CommandBuffer: temporary render texture _CommandBufferMissing not found while executing "
                                        "Targets (SetRenderTarget color buffer)"}));
    // The refused run still took its two temporaries. They go back now so that the refilled buffer
    // starts with none under these names.
    buffer->ReleaseTemporaries();

    buffer->Clear();
    buffer->AddGetTemporaryRT(first, 8, 8, 0, kTexFilterNearest, 0, 0, 1, false, kRTMemorylessNone, false);
    buffer->AddGetTemporaryRT(second, 8, 8, 0, kTexFilterNearest, 0, 0, 1, false, kRTMemorylessNone, false);
    const RenderTargetIdentifier both[] = {{kBuiltinTargetPropertyName, first, 0}, {kBuiltinTargetPropertyName, second, 0}};
    buffer->AddSetRenderTargets(both, 2, {2, -1, 0}, 0, -1, 0);
    device.ClearCalls();
    Run();
    EXPECT_EQ(activations(), 1);
    // Keep-state left the two temporaries as the active targets; they are deactivated before
    // TearDown returns them to the pool.
    RenderTexture::SetActive(nullptr);
}

TEST_F(CommandBufferExecutionTest, RandomWriteTexturesNeedRandomWriteAndCopiesResolveBothSides)
{
    RenderTextureDesc desc;
    desc.width = desc.height = 8;
    desc.depthFormat = 0;
    RenderTexture* plain = TempRenderTexturePool::Instance()->Get(desc);
    // The first texture is still held, so the same description yields a second, distinct texture
    // for the copy's other side.
    RenderTexture* other = TempRenderTexturePool::Instance()->Get(desc);
    // The flag is added only after the first two textures were taken, so the third alone allows
    // random writes.
    desc.flags |= kRTFlagRandomWrite;
    RenderTexture* writable = TempRenderTexturePool::Instance()->Get(desc);
    ASSERT_TRUE(plain != nullptr && other != nullptr && writable != nullptr);
    plain->SetName("Plain");
    buffer->SetName("Copies");
    buffer->AddSetRandomWriteTexture(1, {20, -1, plain->GetInstanceID()});
    buffer->AddSetRandomWriteTexture(2, {20, -1, writable->GetInstanceID()});
    buffer->AddCopyTexture({20, -1, plain->GetInstanceID()}, -1, -1, -1, -1, -1, -1, {20, -1, other->GetInstanceID()}, -1, -1, -1, -1,
                           kCommandBufferCopyWhole);
    buffer->AddCopyTexture({kBuiltinTargetPropertyName, ShaderPropertyNameToID("_CommandBufferNoCopy"), 0}, -1, -1, -1, -1, -1, -1,
                           {20, -1, other->GetInstanceID()}, -1, -1, -1, -1, kCommandBufferCopyWhole);
    // The cast carries a mode through recording that playback does not handle, to show that the
    // command then copies nothing.
    buffer->AddCopyTexture({20, -1, plain->GetInstanceID()}, -1, -1, -1, -1, -1, -1, {20, -1, other->GetInstanceID()}, -1, -1, -1, -1,
                           static_cast<CommandBufferCopyMode>(9));
    test::LogCapture log;
    device.ClearCalls();
    Run();
    // Two runs separate the messages logged once from the one that the copy service repeats, which
    // is expected twice.
    Run();
    std::vector<std::string> bindings;
    int copies = 0;
    for (const test::SpyCall& call : device.Calls())
    {
        if (call.name == "SetRandomWriteTargetTexture")
            bindings.push_back(call.arguments);
        copies += call.name == "CopyTexture";
    }
    // Each run makes two bindings, so two runs give 4, and the first two entries belong to the
    // first run.
    ASSERT_EQ(bindings.size(), 4u);
    // The refused texture does not leave its slot untouched: slot 1 is bound to 0, so whatever was
    // bound there earlier does not stay.
    EXPECT_EQ(bindings[0], "1, 0") << "no random write: slot bound to 0";
    EXPECT_EQ(bindings[1], "2, " + std::to_string(writable->GetTextureID()));
    const std::vector<std::string> messages = log.Messages();
    // The spy's textures all have device id 0: the whole copy reaches the copy service, which
    // refuses it as a copy onto itself, once per run; the missing source and mode 9 copy nothing.
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."),
              2);
    EXPECT_EQ(
        std::count(
            messages.begin(), messages.end(),
            "CommandBuffer: RenderTexture 'Plain' cannot be used with SetRandomWriteTarget because it does not have random write enabled"),
        1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "CommandBuffer: temporary render texture _CommandBufferNoCopy not found while executing Copies (Copy source)"),
              1);
    // The test took these directly from the pool, so they are not among the buffer's own
    // temporaries and TearDown would not return them.
    for (RenderTexture* texture : {plain, other, writable})
        TempRenderTexturePool::Instance()->Release(texture);
}

TEST_F(CommandBufferExecutionTest, AShadowMapTakesItsSamplingModeForTheRunOnly)
{
    RenderTextureDesc desc;
    desc.width = desc.height = 8;
    desc.colorFormat = kRTFormatShadowmap;
    RenderTexture* shadowmap = TempRenderTexturePool::Instance()->Get(desc);
    // The same description is reused with another colour format, so the second texture differs
    // from the first only in not being a shadow map.
    desc.colorFormat = 0;
    RenderTexture* colour = TempRenderTexturePool::Instance()->Get(desc);
    ASSERT_TRUE(shadowmap != nullptr && colour != nullptr);
    shadowmap->SetFilterMode(kTexFilterBilinear);
    shadowmap->SetShadowSamplingMode(0);
    // The command would set mode 1, so a start value of 2 makes any change to the colour texture
    // visible.
    colour->SetShadowSamplingMode(2);
    buffer->AddSetShadowSamplingMode({20, -1, shadowmap->GetInstanceID()}, kCommandBufferShadowRawDepth);
    buffer->AddSetShadowSamplingMode({20, -1, colour->GetInstanceID()}, kCommandBufferShadowRawDepth);
    // A default run would undo the settings before the test could read them; keep-state leaves
    // them in place for inspection.
    parameters.flags = kCommandBufferExecuteKeepState;
    Run();
    EXPECT_EQ(shadowmap->GetShadowSamplingMode(), 1);
    EXPECT_EQ(shadowmap->GetSettings().filterMode, kTexFilterNearest) << "raw depth is read point-filtered";
    EXPECT_EQ(colour->GetShadowSamplingMode(), 2) << "not a shadow map: left alone";
    parameters.flags = kCommandBufferExecuteDefault;
    // The first run left the filter at nearest. Bilinear is set again so that the value put back
    // can be told from the one used during the run.
    shadowmap->SetFilterMode(kTexFilterBilinear);
    Run();
    // The mode was still 1 from the keep-state run when this run began, so the expected 0 is not
    // simply the value the run found.
    EXPECT_EQ(shadowmap->GetShadowSamplingMode(), 0);
    EXPECT_EQ(shadowmap->GetSettings().filterMode, kTexFilterBilinear) << "put back after the run";
    TempRenderTexturePool::Instance()->Release(shadowmap);
    TempRenderTexturePool::Instance()->Release(colour);
}

// Native callbacks are plain function pointers and cannot capture anything, so they report through
// this global. The tests that read it clear it first, since it keeps its content between tests.
std::vector<std::string> g_PluginCalls;
void RecordedPluginEvent(int eventId) { g_PluginCalls.push_back("event " + std::to_string(eventId)); }
void RecordedPluginEventAndData(int eventId, void* data)
{
    g_PluginCalls.push_back("data " + std::to_string(eventId) + " " + std::to_string(reinterpret_cast<uintptr_t>(data)));
}
// Reports like the others, so that a call which should not have happened appears as an extra entry
// in the list.
void UnrecordedPluginEvent(int eventId) { g_PluginCalls.push_back("unrecorded " + std::to_string(eventId)); }

TEST_F(CommandBufferExecutionTest, PluginCallbacksRunOnlyWhenTheBufferRecordedThem)
{
    g_PluginCalls.clear();
    buffer->AddIssuePluginEvent(reinterpret_cast<void*>(&RecordedPluginEvent), 5);
    // The address is never dereferenced; the callback only prints it as a number. 0x990 is 2448,
    // so the expected entry is "data 6 2448".
    buffer->AddIssuePluginEventAndData(reinterpret_cast<void*>(&RecordedPluginEventAndData), 6, reinterpret_cast<void*>(0x990));
    // A raw record naming a callback no recording call gave: the stream is not trusted with it.
    const uintptr_t unrecorded = reinterpret_cast<uintptr_t>(&UnrecordedPluginEvent);
    // The record is the code, a zero word that places the pointer at byte 8, the pointer's low and
    // high halves, the event id and a closing zero word. Splitting the address this way needs
    // 64-bit pointers.
    AppendRaw({34, 0, uint32_t(unrecorded), uint32_t(unrecorded >> 32), 7, 0});
    Run();
    EXPECT_EQ(g_PluginCalls, (std::vector<std::string>{"event 5", "data 6 " + std::to_string(0x990)}));
}

std::vector<PluginCustomBlitParams> g_BlitCalls;
void RecordedPluginBlit(int eventId, void* data)
{
    g_PluginCalls.push_back("blit " + std::to_string(eventId));
    // The parameters are copied during the call, so the checks do not depend on how long the
    // pointer stays valid afterwards.
    g_BlitCalls.push_back(*static_cast<const PluginCustomBlitParams*>(data));
}

// The plug-in's custom blit: each identifier resolved at the run (a temporary by name, a render
// texture by its object, none, the camera target, which is the back buffer here) and handed
// to the callback as event 6 with the three numbers; one that does not resolve skips the call.
TEST_F(CommandBufferExecutionTest, APluginCustomBlitHandsTheCallbackItsResolvedTexturesAndNumbers)
{
    g_PluginCalls.clear();
    g_BlitCalls.clear();
    void* callback = reinterpret_cast<void*>(&RecordedPluginBlit);
    // Textures take their ids from the back-end device.
    struct BackendScope
    {
        GfxDevice* saved = BackendGfxDevice();
        // Restoring in a destructor also covers an assertion that returns from the test early.
        ~BackendScope() { SetBackendGfxDevice(saved); }
    } backend;
    SetBackendGfxDevice(&device);
    RenderTextureDesc desc;
    desc.width = desc.height = 8;
    RenderTexture* destination = TempRenderTexturePool::Instance()->Get(desc);
    ASSERT_NE(destination, nullptr);
    const int32_t source = ShaderPropertyNameToID("_BlitSource");
    buffer->AddGetTemporaryRT(source, 8, 8, 0, kTexFilterNearest, 0, 1, 1, false, kRTMemorylessNone, false);
    // An identifier is tried here in three forms: a property name for the temporary, -1 and an
    // instance id for a texture object, and -1 with 0 for none. The last two numbers come back as
    // commandParam and commandFlags, and the 7 as command.
    buffer->AddIssuePluginCustomBlit(callback, 7, {20, source, 0}, {20, -1, destination->GetInstanceID()}, 8, 9);
    buffer->AddIssuePluginCustomBlit(callback, 1, {20, -1, 0}, {kBuiltinTargetCameraTarget, -1, 0}, 2, 3);
    // Nothing takes a temporary of this name, so this call is dropped: three blits are recorded,
    // but the callback is expected only twice.
    buffer->AddIssuePluginCustomBlit(callback, 5, {20, ShaderPropertyNameToID("_NeverTaken"), 0}, {20, -1, destination->GetInstanceID()}, 0,
                                     0);
    test::LogCapture log;
    // The second blit writes to the camera target, so the run is told that there is one.
    parameters.hasCameraTarget = true;
    Run();
    // The buffer keeps its temporary after the run, so the texture handed to the callback can
    // still be looked up and compared.
    ASSERT_EQ(buffer->GetOwnTempRTs().size(), 1u);
    const RenderTexture* temporary = buffer->GetOwnTempRTs()[0].texture;
    EXPECT_EQ(g_PluginCalls, (std::vector<std::string>{"blit 6", "blit 6"}));
    ASSERT_EQ(g_BlitCalls.size(), 2u);
    EXPECT_EQ(g_BlitCalls[0].command, 7u);
    EXPECT_EQ(g_BlitCalls[0].source, temporary->GetTextureID());
    // Gives the comparison above its meaning: if both ids were 0 it would hold without showing
    // that the temporary was resolved.
    EXPECT_NE(g_BlitCalls[0].source, 0u);
    // The two sides are passed differently: the source as a texture id, the destination as a
    // colour surface handle. That is why none is 0 for one and the back buffer is null for the
    // other.
    EXPECT_EQ(g_BlitCalls[0].destination, destination->GetColorSurfaceHandle());
    EXPECT_EQ(g_BlitCalls[0].commandParam, 8u);
    EXPECT_EQ(g_BlitCalls[0].commandFlags, 9u);
    EXPECT_EQ(g_BlitCalls[1].command, 1u);
    EXPECT_EQ(g_BlitCalls[1].source, 0u);
    EXPECT_EQ(g_BlitCalls[1].destination, nullptr);
    EXPECT_EQ(g_BlitCalls[1].commandParam, 2u);
    EXPECT_EQ(g_BlitCalls[1].commandFlags, 3u);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(
        log.Messages()[0],
        "CommandBuffer: temporary render texture _NeverTaken not found while executing Unnamed command buffer (Plugin Custom Blit Source)");
    TempRenderTexturePool::Instance()->Release(destination);
}

TEST_F(CommandBufferExecutionTest, UnknownCodeLogsWithThePreviousCodeAndEndsTheRun)
{
    const int32_t name = ShaderPropertyNameToID("_AfterUnknown");
    // No command before: the previous code is 43.
    test::LogCapture log;
    // The unknown code stands in front of a valid command. The length of its record cannot be
    // known, so nothing after it can be located, and the float stays unset.
    AppendRaw({50});
    buffer->AddSetGlobalFloat(name, 1.0f);
    Run();
    EXPECT_EQ(GlobalFloat(name), -999.0f);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Unknown RenderingCommandBuffer command: 50 (previous command: 43) in Unnamed command buffer");
    Run();
    EXPECT_EQ(log.Messages().size(), 1u) << "logged once";

    buffer->Clear();
    buffer->AddSetGlobalFloat(name, 2.0f);
    // This time the valid command comes first and takes effect. The code is read as a signed
    // 32-bit number, so 0xFFFFFFFF is reported as -1, with 22, the float command, as the previous
    // one.
    AppendRaw({0xFFFFFFFFu});
    Run();
    EXPECT_EQ(GlobalFloat(name), 2.0f);
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[1], "Unknown RenderingCommandBuffer command: -1 (previous command: 22) in Unnamed command buffer");
}

TEST_F(CommandBufferExecutionTest, RecordsThatEndPastTheStreamAreNotRead)
{
    const int32_t name = ShaderPropertyNameToID("_Truncated");
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
    };
    // Code 22 needs a name and a value but gets only the name. Code 27 needs a name, a count and
    // one word per element: the third case claims 0xFFFFFFFF elements, so its size must not wrap
    // around, and the fourth claims 2 but supplies only 0x3F800000, which is 1.0f.
    const Case cases[] = {
        {"fixed payload cut short", {22, static_cast<uint32_t>(name)}},
        {"code without payload", {24}},
        {"array count past the end", {27, static_cast<uint32_t>(name), 0xFFFFFFFFu, 0}},
        {"array count one too many", {27, static_cast<uint32_t>(name), 2, 0x3F800000u}},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case makes the count of one message apply to that case alone.
        test::LogCapture log;
        buffer->Clear();
        for (uint32_t word : c.words)
            AppendRaw({word});
        Run();
        EXPECT_EQ(GlobalFloat(name), -999.0f) << c.what;
        ASSERT_EQ(log.Messages().size(), 1u) << c.what;
        EXPECT_NE(log.Messages()[0].find("runs past the end of its stream"), std::string::npos) << c.what;
    }
}

// Counts calls of the callback below, which has no other way to report to the test.
int s_PluginEvents = 0;
void CountPluginEvent(int) { ++s_PluginEvents; }

// A recorded plug-in event runs its callback; the same record written raw into a buffer that
// recorded no callback is skipped with an error once.
TEST_F(CommandBufferExecutionTest, PointersRunOnlyFromRecordedStreams)
{
    s_PluginEvents = 0;
    buffer->AddIssuePluginEvent(reinterpret_cast<void*>(&CountPluginEvent), 3);
    Run();
    EXPECT_EQ(s_PluginEvents, 1);

    RenderingCommandBuffer* raw = RenderingCommandBuffer::Create(kMemRenderer);
    raw->SetName("Raw");
    // AppendRaw and Run work on the fixture's buffer pointer, so the second buffer takes its place
    // for these steps.
    std::swap(buffer, raw);
    // The same function was recorded by the first buffer. Its refusal here shows that the
    // permission belongs to the buffer that recorded the callback, not to the address.
    const uintptr_t address = reinterpret_cast<uintptr_t>(&CountPluginEvent);
    AppendRaw({kRenderCommandIssuePluginEvent, 0, uint32_t(address), uint32_t(address >> 32), 3, 0});
    test::LogCapture log;
    Run();
    Run();
    // The original buffer returns to the fixture for TearDown to release, and the second is
    // released here. Without the swap back, each would be released through the wrong pointer.
    std::swap(buffer, raw);
    raw->Release();
    // Still 1 from the recorded run; neither raw run added to it.
    EXPECT_EQ(s_PluginEvents, 1);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Command buffer Raw: command 34 names a native callback the buffer did not record; skipped");
}

TEST_F(CommandBufferExecutionTest, AsyncQueueReportsTheFirstUnsuitableCommandOnceAndStillRunsIt)
{
    const int32_t name = ShaderPropertyNameToID("_AsyncFloat");
    buffer->SetName("Async");
    buffer->AddSetGlobalFloat(name, 3.0f);
    // A second command of the same kind shows that one message covers the whole buffer, while the
    // final value 4 shows that both commands were played.
    buffer->AddSetGlobalFloat(name, 4.0f);
    parameters.queueType = 0;
    test::LogCapture log;
    Run();
    EXPECT_EQ(GlobalFloat(name), 4.0f);
    ASSERT_EQ(log.Messages().size(), 1u);
    // 43 is what stands for the previous command before anything has played, so this text can only
    // concern the first of the two.
    EXPECT_EQ(log.Messages()[0],
              "Command buffer Async contains at least one command (command type: 22) that is not suitable to be executed in "
              "async compute: (previous command: 43)");
    parameters.queueType = kCommandBufferGraphicsQueue;
    Run();
    EXPECT_EQ(log.Messages().size(), 1u);
}

// A run on a compute queue tells the device its queue before the commands and the graphics
// queue after them, also under keep-state; a run on the graphics queue tells it nothing.
TEST_F(CommandBufferExecutionTest, AComputeQueueRunSelectsItsQueueAndEndsOnTheGraphicsQueue)
{
    buffer->AddSetGlobalDepthBias(1.0f, 2.0f);
    const auto queueCalls = [&] {
        std::vector<std::string> calls;
        // Keeps the queue changes and the buffer's own bias call. The call that puts the bias back
        // starts with "SetGlobalDepthBias(0" and is left out, so the same filter fits the default
        // and the keep-state cases.
        for (const std::string& call : device.Log())
            if (call.rfind("SetCommandQueueMode", 0) == 0 || call.rfind("SetGlobalDepthBias(1", 0) == 0)
                calls.push_back(call);
        return calls;
    };
    struct Case
    {
        int32_t queueType;
        CommandBufferExecutionFlags flags;
        std::vector<std::string> expected;
    };
    // Queue type n reaches the device as mode n + 1, so 0, 1 and 2 become 1, 2 and 3. Mode 0 is
    // the graphics queue, which each compute run selects again at its end.
    const Case cases[] = {
        {kCommandBufferGraphicsQueue, kCommandBufferExecuteDefault, {"SetGlobalDepthBias(1.000000, 2.000000)"}},
        {0, kCommandBufferExecuteDefault, {"SetCommandQueueMode(1)", "SetGlobalDepthBias(1.000000, 2.000000)", "SetCommandQueueMode(0)"}},
        {1, kCommandBufferExecuteKeepState, {"SetCommandQueueMode(2)", "SetGlobalDepthBias(1.000000, 2.000000)", "SetCommandQueueMode(0)"}},
        {2, kCommandBufferExecuteDefault, {"SetCommandQueueMode(3)", "SetGlobalDepthBias(1.000000, 2.000000)", "SetCommandQueueMode(0)"}},
    };
    for (const Case& c : cases)
    {
        // The keep-state case leaves 1 and 2 behind, so each case starts from 0 again. This
        // precedes ClearCalls to keep it out of the recorded calls.
        device.SetGlobalDepthBias(0.0f, 0.0f);
        device.ClearCalls();
        parameters.queueType = c.queueType;
        parameters.flags = c.flags;
        Run();
        EXPECT_EQ(queueCalls(), c.expected) << "queue " << c.queueType;
    }
}

TEST_F(CommandBufferExecutionTest, TemporariesPairByNameAndTheReleaseStepReturnsWhatIsLeft)
{
    TempRenderTexturePool& pool = *TempRenderTexturePool::Instance();
    // A pool from elsewhere may already have textures in use, so the test compares with this
    // starting count.
    const int32_t used = pool.GetUsedCount();
    const int32_t name = ShaderPropertyNameToID("_TempA");
    buffer->AddGetTemporaryRT(name, 16, 16, 0, kTexFilterNearest, 0, 1, 1, false, kRTMemorylessNone, false);
    // The same name may be taken twice. Each request adds a pair and a release by name removes
    // one, so 2 - 1 = 1 is left after the run.
    buffer->AddGetTemporaryRT(name, 16, 16, 0, kTexFilterNearest, 0, 1, 1, false, kRTMemorylessNone, false);
    buffer->AddReleaseTemporaryRT(name);
    // Never taken: nothing happens and nothing is logged.
    buffer->AddReleaseTemporaryRT(ShaderPropertyNameToID("_NeverTaken"));
    test::LogCapture log;
    Run();
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_EQ(buffer->GetOwnTempRTs().size(), 1u);
    EXPECT_EQ(pool.GetUsedCount(), used + 1);
    // Returns the pair that no recorded release matched, which brings the pool's used count back
    // to its start.
    buffer->ReleaseTemporaries();
    EXPECT_EQ(pool.GetUsedCount(), used);
    EXPECT_TRUE(buffer->GetOwnTempRTs().empty());
}

TEST_F(CommandBufferExecutionTest, BlitFromAnUntakenTemporaryWarnsOnceAndDrawsNothing)
{
    buffer->SetName("Blitter");
    buffer->AddBlit({20, ShaderPropertyNameToID("_Missing"), 0}, {kBuiltinTargetCameraTarget, -1, 0}, Vector2f(1, 1), Vector2f(0, 0));
    test::LogCapture log;
    // The list is emptied just before the run, so a call with "Blit" in its name could come only
    // from the command.
    device.ClearCalls();
    Run();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "CommandBuffer: temporary render texture _Missing not found while executing Blitter (Blit source)");
    for (const std::string& call : device.Names())
        EXPECT_EQ(call.find("Blit"), std::string::npos) << call;
    buffer->ReleaseTemporaries();
    // The name is still missing on the second run, but the warning is not repeated.
    Run();
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(CommandBufferExecutionTest, FindingATemporaryOutsideARunLogs)
{
    test::LogCapture log;
    buffer->SetName("Idle");
    // This buffer has not been run, so it has no active list to search. The answer is null
    // together with a message, whereas releasing an untaken name during a run is silent.
    EXPECT_EQ(buffer->FindTempRTPair(ShaderPropertyNameToID("_Idle")), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "CommandBuffer Idle FindTempRTPair _Idle called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
