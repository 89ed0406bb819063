// The forwarding client's own answers and records: mirrored state, the active-target cache,
// the state-object maps, the shared declaration cache, creation and its failures.
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The creation test compares this with the whole console output when the back end fails, and as a
// prefix when it succeeds, so the wording and the newline both count.
constexpr const char* kClientLine = "GfxDevice: creating device client; threaded=0\n";

// A back end with surfaces of its own and a state stamp, logging what reaches it.
class ClientBackendSpy final : public test::SpyGfxDevice
{
public:
    // Marks both records as back buffers and gives them textures 76 and 77, so that a logged
    // target shows which of them was used. The depth record is told from the colour one by
    // colorSurface 0.
    ClientBackendSpy()
    {
        m_BackBufferColor.backBuffer = 1;
        m_BackBufferDepth.backBuffer = 1;
        m_BackBufferDepth.colorSurface = 0;
        m_BackBufferColor.textureID = 76;
        m_BackBufferDepth.textureID = 77;
        SetBackBufferSurfaces(&m_BackBufferColor, &m_BackBufferDepth);
    }
    // The base record, numbered from 501 and sized as told.
    RenderSurfaceHandle AllocRenderSurface(bool color) override
    {
        RenderSurfaceHandle surface = SpyGfxDevice::AllocRenderSurface(color);
        // Counts up across colour and depth alike: the first surface a test allocates is 501 and
        // the second 502, the numbers the target log is compared with.
        surface->textureID = static_cast<TextureID>(501 + m_Made++);
        // Width and height both take nextWidth, so a test that wants another size has to set it
        // before the allocation.
        surface->width = nextWidth;
        surface->height = nextWidth;
        return surface;
    }
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, uint32_t format) override
    {
        // The base call is made for the log only; its result is dropped and the format alone
        // decides, so a refused creation is still counted as a call.
        SpyGfxDevice::CreateColorSurfacePlatform(surface, format);
        return format != kRefusedFormat;
    }
    uint64_t GetDeviceStateStamp() override { return stamp; }
    bool IsValidState() override
    {
        SpyGfxDevice::IsValidState();
        return valid;
    }
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey& key) override
    {
        // Logs the request, then answers with the address of a plain integer member. That pointer
        // serves as an identity only and must not be read through as a declaration.
        SpyGfxDevice::GetVertexDeclaration(key);
        return reinterpret_cast<VertexDeclaration*>(&m_Declaration);
    }
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        // Every descriptor gets the same back-end object. When two client states compare unequal,
        // the difference therefore comes from the client's own objects and not from this answer.
        SpyGfxDevice::CreateBlendState(state);
        return &m_Blend;
    }

    // Counts the calls of exactly this name among those the spy holds, which start afresh at each
    // ClearCalls.
    int Count(const std::string& name)
    {
        int count = 0;
        for (const std::string& called : Names())
            count += called == name ? 1 : 0;
        return count;
    }

    static constexpr uint32_t kRefusedFormat = 99;
    // The high word is all ones and bit 31 of the low word is set. Sign-extending the low word
    // would give this very value again, while zero-extending gives 0x80000001, so the stamp test
    // can tell the two apart.
    uint64_t stamp = 0xFFFFFFFF80000001ull;
    int nextWidth = 100;
    bool valid = true;

private:
    RenderSurfaceBase m_BackBufferColor;
    RenderSurfaceBase m_BackBufferDepth;
    DeviceBlendState m_Blend;
    int m_Made = 0;
    uint64_t m_Declaration = 0;
};

// Puts a non-threaded client in front of the spy on the test's own thread, so a forwarded call is
// in the spy's log as soon as the client's method returns. The threading mode and the shader
// capabilities are process-wide, so they are saved before each test and put back after it.
class ClientDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Mode = GetGfxThreadingMode();
        m_Caps = GraphicsCapabilitiesInstance().shaderCaps;
        SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        // Made after the mode and the owner thread are set, so that the client is built and
        // attached under the settings the test runs with.
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 0u);
        client->AttachBackend(&backend);
        // Drops whatever attaching logged, so that a test can compare the complete list of names
        // with the calls it made itself.
        backend.ClearCalls();
    }
    void TearDown() override
    {
        // The client goes first, while its back end is still alive and the mode it was made under
        // is still set.
        client.reset();
        SetGfxThreadingMode(m_Mode);
        GraphicsCapabilitiesInstance().shaderCaps = m_Caps;
    }

    // The size goes into the client's record only; the back end's surface keeps the size it got
    // from nextWidth. Passing 0 by 0 thus gives a surface whose size only the back end knows.
    RenderSurfaceHandle Surface(bool color, int width, int height)
    {
        RenderSurfaceHandle surface = client->AllocRenderSurface(color);
        surface->width = width;
        surface->height = height;
        m_Surfaces.push_back(surface);
        return surface;
    }
    // TearDown does not call this, so a test that uses Surface calls it before it ends, while the
    // client that allocated the surfaces still exists.
    void FreeSurfaces()
    {
        for (RenderSurfaceHandle surface : m_Surfaces)
            client->DeallocRenderSurface(surface);
        m_Surfaces.clear();
    }

    // Declared before the client so that it is destroyed after it: the client holds a plain
    // pointer to this object.
    ClientBackendSpy backend;
    std::unique_ptr<GfxDeviceClient> client;

private:
    GfxThreadingMode m_Mode = kGfxThreadingModeDirect;
    uint32_t m_Caps = 0;
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

// A new client answers from its construction values; setters are seen by its getters at once.
TEST_F(ClientDevice, MirroredStateAnswersAtOnce)
{
    EXPECT_FALSE(client->IsScissorEnabled()) << "never set";
    EXPECT_EQ(client->GetViewport(), RectInt());
    // A new client counts one target before any were set. This differs from the 0 that copying
    // context data from another device leaves behind.
    EXPECT_EQ(client->GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(client->GetRenderSurfaceRecordSize(), 48u);
    EXPECT_TRUE(client->GetWorldMatrix().IsIdentity());
    EXPECT_TRUE(client->GetProjectionMatrix().IsIdentity());

    client->SetViewport(RectInt{1, 2, 30, 40});
    EXPECT_EQ(client->GetViewport(), (RectInt{1, 2, 30, 40}));
    // Setting the rectangle also turns the scissor on; there is no separate enabling call, and the
    // list of names below shows none.
    client->SetScissorRect(RectInt{3, 4, 5, 6});
    EXPECT_TRUE(client->IsScissorEnabled());
    EXPECT_EQ(client->GetScissorRect(), (RectInt{3, 4, 5, 6}));
    client->DisableScissor();
    EXPECT_FALSE(client->IsScissorEnabled());
    client->SetWireframe(true);
    client->SetSRGBWrite(true);
    EXPECT_TRUE(client->GetWireframe());
    EXPECT_TRUE(client->GetSRGBWrite());
    // The list is compared whole, so it also shows that the getters above added no call: they were
    // answered from the client's own copy.
    EXPECT_EQ(backend.Names(),
              (std::vector<std::string>{"SetViewport", "SetScissorRect", "DisableScissor", "SetWireframe", "SetSRGBWrite"}))
        << "every setter also reached the back end";
}

// Random-write targets count only where the capabilities have them (bit 15).
TEST_F(ClientDevice, RandomWriteTargetsNeedTheCapability)
{
    struct Case
    {
        bool capability;
        int setter; // 0 none, 1 texture, 2 buffer, 3 texture then cleared
        bool expected;
    };
    const Case cases[] = {{true, 0, false},  {true, 1, true},   {true, 2, true},  {true, 3, false},
                          {false, 1, false}, {false, 2, false}, {false, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "capability " << c.capability << " setter " << c.setter);
        // All rows share one client, so each starts by dropping the target the row before it may
        // have left.
        client->ClearRandomWriteTargets();
        // Replaces the whole capability word, leaving bit 15 as the only one that can be set. It
        // is written before the setters run, and TearDown restores the saved word.
        GraphicsCapabilitiesInstance().shaderCaps = c.capability ? (1u << 15) : 0u;
        if (c.setter == 1 || c.setter == 3)
            client->SetRandomWriteTargetTexture(1, 5);
        // A null buffer still counts as a set target: the row {true, 2, true} expects true
        // although no buffer is given.
        if (c.setter == 2)
            client->SetRandomWriteTargetBuffer(1, nullptr);
        if (c.setter == 3)
            client->ClearRandomWriteTargets();
        EXPECT_EQ(client->HasRandomWriteTargets(), c.expected);
    }
}

// The stages with a program answer IsShaderActive at once; a linked program counts for stages
// 1 and 2 whatever slot it is in, a program in another stage's slot for none.
TEST_F(ClientDevice, ShaderStagesAreActiveAsTheirProgramsServe)
{
    struct Case
    {
        int slot;
        int kind;
        bool expected[6];
    };
    // In the first row the linked program sits in slot 0, yet stage 0 is inactive while 1 and 2
    // are active. In the second and third rows kind and slot agree, and just that stage is active.
    // In the last, kind 3 in slot 2 activates neither stage 2 nor stage 3.
    const Case cases[] = {{0, kGpuProgramStageKindLinked, {false, true, true, false, false, false}},
                          {1, 1, {false, true, false, false, false, false}},
                          {4, 4, {false, false, false, false, true, false}},
                          {2, 3, {false, false, false, false, false, false}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " kind " << c.kind);
        GpuProgram program;
        program.SetStageKind(static_cast<GpuProgramStageKind>(c.kind));
        GpuProgramBindings bindings;
        bindings.programs[c.slot] = &program;
        client->SetShadersMainThread(bindings, nullptr);
        for (int stage = 0; stage < 6; ++stage)
            EXPECT_EQ(client->IsShaderActive(static_cast<ShaderStage>(stage)), c.expected[stage]) << "stage " << stage;
    }
    client->SetShadersMainThread(GpuProgramBindings(), nullptr);
    EXPECT_FALSE(client->IsShaderActive(static_cast<ShaderStage>(1))) << "a new binding clears the old";
    // Four rows and the empty binding make five: bindings are forwarded each time.
    EXPECT_EQ(backend.Count("SetShadersMainThread"), 5);
}

// Redundant sets of these two are dropped before they reach the back end.
TEST_F(ClientDevice, RepeatedProjectionInversionAndStereoModeForwardOnce)
{
    client->SetInvertProjectionMatrix(true);
    client->SetInvertProjectionMatrix(true);
    client->SetSinglePassStereo(kSinglePassStereoInstancing);
    client->SetSinglePassStereo(kSinglePassStereoInstancing);
    client->SetInvertProjectionMatrix(false);
    // Of the three sets the second repeats the first and is dropped; true and then false get
    // through.
    EXPECT_EQ(backend.Count("SetInvertProjectionMatrix"), 2);
    EXPECT_EQ(backend.Count("SetSinglePassStereo"), 1);
    EXPECT_EQ(client->GetSinglePassStereo(), 2);
}

// The stamp is the back end's low 32 bits, zero-extended, taken at attachment and each frame.
TEST_F(ClientDevice, TheStateStampIsTheBackEndsLowWordZeroExtended)
{
    EXPECT_EQ(client->GetDeviceStateStamp(), 0x80000001ull);
    backend.stamp = 0x1234567800000002ull;
    EXPECT_EQ(client->GetDeviceStateStamp(), 0x80000001ull) << "until the next frame";
    client->BeginFrame();
    EXPECT_EQ(client->GetDeviceStateStamp(), 2ull);
    client->EndFrame();
}

// A lost device is handled by the back end inside a frame the client closes and opens again.
TEST_F(ClientDevice, AnInvalidStateIsHandledAroundTheOpenFrame)
{
    // With a valid state the client answers true by itself, and the back end's HandleInvalidState
    // is not called.
    EXPECT_TRUE(client->HandleInvalidState());
    EXPECT_EQ(backend.Names(), (std::vector<std::string>{"IsValidState"})) << "a valid state asks nothing more";
    client->BeginFrame();
    backend.valid = false;
    // Removes the BeginFrame just forwarded, so that the one in the list below can only come from
    // HandleInvalidState.
    backend.ClearCalls();
    EXPECT_TRUE(client->HandleInvalidState());
    // The order matters: the open frame is closed before the back end handles the loss and a new
    // one is opened afterwards, so the caller is still inside a frame and its own EndFrame still
    // has a partner.
    EXPECT_EQ(backend.Names(), (std::vector<std::string>{"IsValidState", "EndFrame", "HandleInvalidState", "BeginFrame"}));
    EXPECT_TRUE(client->IsInsideFrame());
    client->EndFrame();
    backend.ClearCalls();
    EXPECT_TRUE(client->HandleInvalidState());
    EXPECT_EQ(backend.Names(), (std::vector<std::string>{"IsValidState", "HandleInvalidState"})) << "outside a frame";
}

// ManagesJobSync follows the threading mode in force when it is asked, not the one the client was
// made under: one client gives both answers as the mode changes. It is true in the two modes
// without graphics jobs and false in the legacy and native job modes.
TEST_F(ClientDevice, JobSyncIsLeftToTheDeviceOnlyWithGraphicsJobs)
{
    const std::pair<GfxThreadingMode, bool> cases[] = {{kGfxThreadingModeNonThreadedClient, true},
                                                       {kGfxThreadingModeThreaded, true},
                                                       {kGfxThreadingModeLegacyJobs, false},
                                                       {kGfxThreadingModeNativeJobs, false}};
    for (const auto& [mode, expected] : cases)
    {
        SetGfxThreadingMode(mode);
        EXPECT_EQ(client->ManagesJobSync(), expected) << "mode " << mode;
    }
}

// Copying context data from itself keeps the active targets; from another device it empties
// them and takes the other's sRGB write.
TEST_F(ClientDevice, CopyContextDataFromItselfDoesNothing)
{
    RenderSurfaceHandle color = Surface(true, 8, 8);
    RenderTargetsDesc targets;
    targets.colors[0] = color;
    client->SetRenderTargets(targets);
    client->SetSRGBWrite(true);
    // Emptying the targets, as a copy from another device does, would here wipe the very state
    // being copied, so the client has to notice that source and destination are the same.
    client->CopyContextDataFrom(*client);
    EXPECT_EQ(client->GetActiveRenderColorSurface(0), color);
    EXPECT_TRUE(client->GetSRGBWrite());

    // A fresh client has sRGB write off while this one has it on, so the false read after the copy
    // must have come from the other device.
    GfxDeviceClient other(kMemGfxDevice, kGfxDeviceClientPrimary, 0u);
    client->CopyContextDataFrom(other);
    EXPECT_EQ(client->GetActiveRenderTargetCount(), 0);
    EXPECT_EQ(client->GetActiveRenderColorSurface(0), nullptr);
    EXPECT_FALSE(client->GetSRGBWrite());
    FreeSurfaces();
}

// The cache holds exactly the slots below the last count; the back end gets its own surfaces,
// and a slot without one becomes the back end's back buffer.
TEST_F(ClientDevice, TheActiveTargetCacheFollowsTheLastSetup)
{
    RenderTargetsDesc four;
    four.colorCount = 4;
    for (int i = 0; i < 4; ++i)
        four.colors[i] = Surface(true, 16, 16);
    client->SetRenderTargets(four);
    EXPECT_EQ(client->GetActiveRenderColorSurface(3), four.colors[3]);
    // The copy still holds surfaces in slots 2 and 3; only colorCount rules them out. The null
    // slots checked below show that the cache goes by the count and not by which pointers are
    // filled in.
    RenderTargetsDesc two = four;
    two.colorCount = 2;
    client->SetRenderTargets(two);
    EXPECT_EQ(client->GetActiveRenderTargetCount(), 2);
    EXPECT_EQ(client->GetActiveRenderColorSurface(1), four.colors[1]);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(client->GetActiveRenderColorSurface(i), nullptr) << "slot " << i;
    // Textures 501 and 502 belong to the back end's surfaces for the first two colours. No depth
    // was given, so the spy's back-buffer depth, texture 77, is named in its place.
    EXPECT_EQ(backend.Log().back(),
              "SetRenderTargetsImpl({colors 2: tex 501 load 0 store 0, tex 502 load 0 store 0; depth tex 77 load 0 store 0; mip 0 face -1 "
              "slice 0 flags 0})")
        << "the back end's surfaces and its back-buffer depth in place of none";
    EXPECT_FALSE(client->IsActiveRenderTargetBackBuffer());

    RenderTargetsDesc backBuffer;
    backBuffer.colors[0] = client->GetBackBufferColorSurface();
    client->SetRenderTargets(backBuffer);
    EXPECT_TRUE(client->IsActiveRenderTargetBackBuffer());
    FreeSurfaces();
}

// The size check logs once per call and only for two surfaces of their own.
TEST_F(ClientDevice, MismatchedColourAndDepthLogOncePerCall)
{
    RenderSurfaceHandle color = Surface(true, 512, 512);
    RenderSurfaceHandle depth = Surface(false, 256, 256);
    test::LogCapture log;
    RenderTargetsDesc targets;
    targets.colors[0] = color;
    targets.depth = depth;
    client->SetRenderTargets(targets);
    client->SetRenderTargets(targets);
    // Two identical calls give two messages: the check is not silenced after its first report, nor
    // by a repeated setup.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>(2, "Dimensions of color surface does not match dimensions of depth surface")));
    EXPECT_EQ(backend.Count("SetRenderTargetsImpl"), 2) << "the targets are set anyway";

    log.Clear();
    // The back buffer paired with the 256 by 256 depth surface, and then a colour surface with no
    // depth at all, are both outside the check.
    targets.colors[0] = client->GetBackBufferColorSurface();
    client->SetRenderTargets(targets);
    targets.colors[0] = color;
    targets.depth = nullptr;
    client->SetRenderTargets(targets);
    EXPECT_TRUE(log.Messages().empty());
    FreeSurfaces();
}

// A width the client's record does not hold comes from the back end's surface.
TEST_F(ClientDevice, AnUnsizedSurfaceIsMeasuredByTheBackEnd)
{
    // Has to come before the allocation, which is when the spy copies the value into its surface.
    backend.nextWidth = 77;
    RenderSurfaceHandle color = Surface(true, 0, 0);
    RenderTargetsDesc targets;
    targets.colors[0] = color;
    client->SetRenderTargets(targets);
    EXPECT_EQ(client->GetActiveRenderSurfaceWidth(), 77);
    EXPECT_EQ(client->GetActiveRenderSurfaceHeight(), 77);
    // The targets are not set again here. The new answer shows that the width is read from the
    // surface record at each call and that a nonzero value there wins over the back end's 77.
    color->width = 40;
    EXPECT_EQ(client->GetActiveRenderSurfaceWidth(), 40);
    FreeSurfaces();
}

// The client's back-buffer record holds no size: whether the viewport covers the target is
// measured on the back end's back buffer.
TEST_F(ClientDevice, AViewportOverTheBackBufferCoversTheWholeTarget)
{
    RenderSurfaceHandle backendColor = backend.GetBackBufferColorSurface();
    backendColor->width = 320;
    backendColor->height = 240;
    RenderTargetsDesc targets;
    targets.colors[0] = client->GetBackBufferColorSurface();
    targets.depth = client->GetBackBufferDepthSurface();
    client->SetRenderTargets(targets);
    // The cases prove something only while the client's own record is unsized; otherwise the
    // viewport might be compared with that record instead of the back end's 320 by 240.
    ASSERT_EQ(client->GetBackBufferColorSurface()->width, 0);
    struct Case
    {
        RectInt viewport;
        bool covers;
    };
    // Covering needs both the origin and the size to match: half the width fails, and so does the
    // full size moved right by one, which would leave the first column out.
    const Case cases[] = {{RectInt(0, 0, 320, 240), true}, {RectInt(0, 0, 160, 240), false}, {RectInt(1, 0, 320, 240), false}};
    for (const Case& c : cases)
    {
        client->SetViewport(c.viewport);
        EXPECT_EQ(client->IsViewportFullTarget(), c.covers) << c.viewport.x << " " << c.viewport.width;
    }
}

// Forwarded, a creation the back end refuses is known at once.
TEST_F(ClientDevice, ARefusedSurfaceCreationIsReportedAtOnce)
{
    RenderSurfaceHandle color = Surface(true, 8, 8);
    EXPECT_TRUE(client->CreateColorSurfacePlatform(color, 1));
    // The outcome is kept on the client's surface record as well as returned. The refused call
    // that follows sets the flag on the same record, even though an earlier creation succeeded.
    EXPECT_EQ(color->flags & kSurfaceCreateFailed, 0u);
    EXPECT_FALSE(client->CreateColorSurfacePlatform(color, ClientBackendSpy::kRefusedFormat));
    EXPECT_NE(color->flags & kSurfaceCreateFailed, 0u);
    FreeSurfaces();
}

// The back-buffer records take new descriptions but keep standing for the back end's.
TEST_F(ClientDevice, BackBufferRecordsKeepTheBackEndsSurfaces)
{
    RenderSurfaceHandle color = client->GetBackBufferColorSurface();
    ASSERT_NE(color, nullptr);
    RenderSurfaceHandle backendColor = backend.GetBackBufferColorSurface();
    EXPECT_EQ(client->GetNativeRenderSurfacePointer(color), backendColor);
    RenderSurfaceHandle other = Surface(true, 320, 200);
    // The call copies the description of the given surface into the standing record and does not
    // adopt the pointer. Handles fetched earlier therefore stay good: color now reads 320 wide, is
    // still marked as a back buffer and still maps to the same back-end surface.
    client->SetBackBufferColorDepthSurfaces(other, client->GetBackBufferDepthSurface());
    EXPECT_EQ(client->GetBackBufferColorSurface(), color);
    EXPECT_EQ(color->width, 320);
    EXPECT_EQ(color->backBuffer, 1);
    EXPECT_EQ(client->GetNativeRenderSurfacePointer(color), backendColor);
    FreeSurfaces();
}

// One client object per descriptor, made once on the back end; depth descriptors differing in
// byte order are two.
TEST_F(ClientDevice, EqualDescriptorsShareOneStateObject)
{
    GfxBlendState blend;
    blend.alphaToMask = 1;
    const DeviceBlendState* first = client->CreateBlendState(blend);
    const DeviceBlendState* second = client->CreateBlendState(blend);
    EXPECT_EQ(first, second);
    EXPECT_EQ(backend.Count("CreateBlendState"), 1);
    blend.renderTargets[0].writeMask = 1;
    EXPECT_NE(client->CreateBlendState(blend), first);
    EXPECT_EQ(backend.Count("CreateBlendState"), 2);

    // The two descriptors hold the same values, 1 and 2, in swapped fields, so a key that ignored
    // which field a value came from would merge them.
    GfxDepthState ab;
    ab.depthWrite = 1;
    ab.depthFunction = 2;
    GfxDepthState ba;
    ba.depthWrite = 2;
    ba.depthFunction = 1;
    const DeviceDepthState* depthAB = client->CreateDepthState(ab);
    const DeviceDepthState* depthBA = client->CreateDepthState(ba);
    EXPECT_NE(depthAB, depthBA);
    EXPECT_EQ(depthAB->sourceState.depthFunction, 2);
    EXPECT_EQ(depthBA->sourceState.depthFunction, 1);
    // Asking for the first descriptor again after the second was added still finds the first
    // object, and the back end's count stays at 2.
    EXPECT_EQ(client->CreateDepthState(ab), depthAB);
    EXPECT_EQ(backend.Count("CreateDepthState"), 2);

    // Raster states equal in every field are one whatever their padding bytes hold.
    alignas(GfxRasterState) unsigned char zeroPadded[sizeof(GfxRasterState)];
    alignas(GfxRasterState) unsigned char filledPadding[sizeof(GfxRasterState)];
    // The storage is filled before the objects are constructed in it, so padding bytes that
    // construction leaves alone hold 0x00 in one and 0xA5 in the other. Comparing or hashing the
    // raw bytes could then see two different states.
    std::memset(zeroPadded, 0x00, sizeof(zeroPadded));
    std::memset(filledPadding, 0xA5, sizeof(filledPadding));
    // Written without parentheses on purpose of the check: GfxRasterState() may zero the whole
    // object first, padding included, and the two objects would no longer differ in their unused
    // bytes.
    GfxRasterState* cullFront = new (zeroPadded) GfxRasterState;
    GfxRasterState* sameCullFront = new (filledPadding) GfxRasterState;
    cullFront->cullMode = sameCullFront->cullMode = kGfxCullFront;
    const DeviceRasterState* raster = client->CreateRasterState(*cullFront);
    EXPECT_EQ(client->CreateRasterState(*sameCullFront), raster);
    EXPECT_EQ(backend.Count("CreateRasterState"), 1);
    GfxRasterState biased;
    biased.depthBias = 2;
    EXPECT_NE(client->CreateRasterState(biased), raster);
    EXPECT_EQ(backend.Count("CreateRasterState"), 2);
}

// The declaration cache belongs to every client: the last one destroyed takes it, the next
// one makes it anew. A declaration reaches the back end at its first draw only.
TEST_F(ClientDevice, TheDeclarationCacheLivesWithItsClients)
{
    EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 1);
    VertexDeclarationKey key;
    key.words[1] = 9;
    VertexDeclaration* declaration = client->GetVertexDeclaration(key);
    {
        // This client has no back end attached and still gets the same declaration, because the
        // cache is shared among clients and not tied to a device.
        GfxDeviceClient second(kMemGfxDevice, kGfxDeviceClientSecondary, 0u);
        EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 2);
        EXPECT_EQ(second.GetVertexDeclaration(key), declaration) << "one cache for both";
        EXPECT_TRUE(second.IsSecondaryClient());
    }
    EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 1);
    // Looking the key up twice made only the client's record; the back end has not been asked yet.
    EXPECT_EQ(backend.Count("GetVertexDeclaration"), 0);
    client->DrawBuffers(nullptr, nullptr, nullptr, 0, nullptr, 0, declaration, 1);
    client->DrawBuffers(nullptr, nullptr, nullptr, 0, nullptr, 0, declaration, 1);
    // The first draw asks the back end for its declaration and the second reuses the answer, while
    // both draws are forwarded.
    EXPECT_EQ(backend.Count("GetVertexDeclaration"), 1);
    EXPECT_EQ(backend.Count("DrawBuffers"), 2);

    // The explicit reset is needed: assigning a new client directly would construct it before the
    // old one is destroyed, and the count would go from 1 to 2 to 1 without reaching 0. The
    // declaration fetched above must not be used after this, since the cache goes with its last
    // client.
    client.reset();
    EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 0);
    client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 0u);
    EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 1);
}

// More compute constant buffers than the forwarding table holds are refused whole.
TEST_F(ClientDevice, TooManyComputeConstantBuffersAreRefused)
{
    // One more than the table holds: 17 against a limit of 16.
    constexpr int kCount = GfxDeviceClient::kMaxForwardedConstantBuffers + 1;
    uint32_t sizes[kCount] = {};
    ConstantBufferHandle buffers[kCount];
    // A marker value, so that a handle written by a refused call would show.
    for (ConstantBufferHandle& buffer : buffers)
        buffer.object = 0x51;
    test::LogCapture log;
    client->CreateComputeConstantBuffers(kCount, sizes, buffers);
    client->UpdateComputeConstantBuffers(kCount, buffers, 1u, nullptr, sizes, sizes, nullptr);
    client->DestroyComputeConstantBuffers(kCount, buffers);
    // Creating, updating and destroying each log one message for the whole call, not one per
    // buffer.
    EXPECT_EQ(log.Messages().size(), 3u);
    EXPECT_TRUE(backend.Names().empty());
    for (const ConstantBufferHandle& buffer : buffers)
        EXPECT_EQ(buffer.object, 0x51u) << "nothing written";

    // Sixteen pass, made and freed as client records.
    client->CreateComputeConstantBuffers(kCount - 1, sizes, buffers);
    EXPECT_NE(buffers[0].object, 0x51u);
    client->DestroyComputeConstantBuffers(kCount - 1, buffers);
    EXPECT_EQ(buffers[0].object, 0u);
    // Sixteen buffers travel in a single call each way. The handles the caller sees change from
    // the marker to a client record and become 0 once destroyed.
    EXPECT_EQ(backend.Names(), (std::vector<std::string>{"CreateComputeConstantBuffers", "DestroyComputeConstantBuffers"}));
}

// A pool client without a back end reads as the null device and calls nothing.
TEST_F(ClientDevice, AClientWithoutABackEndForwardsNothing)
{
    // Shows what still works with a null back end: state is mirrored, and buffers and surfaces are
    // allocated and freed as client records. Only what needs a device fails, such as creating the
    // platform surface, which returns false.
    GfxDeviceClient lone(kMemGfxDevice, kGfxDeviceClientSecondary, 0u);
    lone.AttachBackend(nullptr);
    EXPECT_EQ(lone.GetRenderer(), GfxDeviceRenderer::Null);
    EXPECT_EQ(lone.GetMaxBufferedFrames(), 1);
    EXPECT_EQ(lone.GetFeatureLevel(), 0);
    EXPECT_TRUE(lone.IsValidState());
    EXPECT_TRUE(lone.HandleInvalidState());
    lone.SetViewport(RectInt{0, 0, 4, 4});
    lone.Clear(kGfxClearAll, ColorRGBA(), 1.0f, 0);
    GfxBuffer* buffer = lone.CreateBuffer(GfxBufferDesc(), nullptr);
    ASSERT_NE(buffer, nullptr);
    lone.DrawBuffers(nullptr, &buffer, nullptr, 1, nullptr, 0, nullptr, 1);
    lone.DeleteBuffer(buffer);
    RenderSurfaceHandle surface = lone.AllocRenderSurface(true);
    EXPECT_FALSE(lone.CreateColorSurfacePlatform(surface, 1));
    lone.DeallocRenderSurface(surface);
    EXPECT_EQ(lone.GetViewport(), (RectInt{0, 0, 4, 4}));
}

// Registered as a creator, it makes the creation of the back end fail without needing a real
// device that refuses.
GfxDevice* FailingBackEnd(const GfxDeviceCreationParams&) { return nullptr; }

// A back end whose buffers map into memory of its own, noting which buffer each mapping named.
class MappingBackend final : public test::SpyGfxDevice
{
public:
    // Every creation returns the one member buffer, so the test can recognise the back end's
    // buffer by its address; more than one buffer at a time could not be told apart.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data) override
    {
        SpyGfxDevice::CreateBuffer(desc, data);
        return &buffer;
    }
    // Hands out a pointer straight into the array with no bounds check, so offset plus size must
    // stay within 256 bytes. The test's range ends at 16 + 32 = 48.
    void* BeginBufferWrite(GfxBuffer* mapped, size_t offset, size_t size) override
    {
        SpyGfxDevice::BeginBufferWrite(mapped, offset, size);
        mappedBuffers.push_back(mapped);
        return memory + offset;
    }
    void EndBufferWrite(GfxBuffer* mapped, size_t bytes) override
    {
        SpyGfxDevice::EndBufferWrite(mapped, bytes);
        endedBuffers.push_back(mapped);
    }

    GfxBuffer buffer;
    uint8_t memory[256] = {};
    std::vector<GfxBuffer*> mappedBuffers;
    std::vector<GfxBuffer*> endedBuffers;
};

struct ClientRangeJob
{
    GeometryJobOutput output; // first: the fill function receives this address
};

// The pointer received is the one given as GeometryJobData::output. The cast back to the whole job
// holds only while output is its first member. A job without vertex memory writes nothing.
void FillClientRange(void* data)
{
    ClientRangeJob& job = *static_cast<ClientRangeJob*>(data);
    if (job.output.vertexData != nullptr)
        std::memset(job.output.vertexData, 0x5A, job.output.vertexBytes);
}

// A geometry job given to the client runs on the back end's runner and maps the back end's
// buffer behind the client's record; the client's fence ends it.
TEST(ClientGeometryJobs, ForwardedJobsFillTheBackEndsBuffer)
{
    // The override covers InitializeJobSystem alone, so the job system starts as on three
    // processors whatever the machine has; it is set to 0 directly afterwards.
    SetOnlineProcessorCountOverride(3);
    InitializeJobSystem();
    SetOnlineProcessorCountOverride(0);
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    const GfxThreadingMode before = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
    {
        // The inner scope ends the client and then the back end while the job system is still
        // running; the workers are stopped only after both are gone.
        MappingBackend backend;
        GfxDeviceClient client(kMemGfxDevice, kGfxDeviceClientPrimary, 0u);
        client.AttachBackend(&backend);
        GfxBufferDesc desc;
        desc.size = 256;
        desc.target = 1;
        GfxBuffer* record = client.CreateBuffer(desc, nullptr);
        ClientRangeJob job;
        GeometryJobData data;
        // The fence is created before scheduling because its index is part of the job's data; the
        // same index later ends the job.
        data.jobIndex = client.CreateGeometryJobFence();
        data.output = &job.output;
        data.vertexBuffer = record;
        data.vertexOffset = 16;
        data.vertexBytes = 32;
        client.ScheduleGeometryJobs(&FillClientRange, &data, 1);
        // The mapping is already noted when scheduling returns, and it names the back end's buffer
        // although the job was given the client's record.
        EXPECT_EQ(backend.mappedBuffers, (std::vector<GfxBuffer*>{&backend.buffer}));
        // Ends the mapping too, as the list below shows. The bytes are checked only after this,
        // since until then the job may still be writing them.
        client.EndGeometryJob(data.jobIndex);
        EXPECT_EQ(backend.endedBuffers, (std::vector<GfxBuffer*>{&backend.buffer}));
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(backend.memory[16 + i], 0x5A) << "byte " << i;
        // The byte just before the range is still zero, so the offset of 16 was applied: bytes 16
        // to 47 were filled and the fill did not start early.
        EXPECT_EQ(backend.memory[15], 0);
        EXPECT_FALSE(client.IsGeometryJobFenceValid(data.jobIndex));
        client.DeleteBuffer(record);
    }
    SetGfxThreadingMode(before);
    StopJobWorkers();
    ShutdownJobSystem();
}

// Mode 1 prints the client's line and stands in front of the back end; a back end that cannot
// be made leaves nothing behind (the leak check sees the rest); modes 0 and 4 make no client.
TEST(ClientDeviceCreation, TheModeDecidesWhetherAClientStandsInFront)
{
    const GfxThreadingMode before = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
    {
        test::ConsoleCapture printed(true);
        GfxDevice* device = CreateClientDevice(GfxDeviceRenderer::Null, kGfxDeviceClientPrimary);
        ASSERT_NE(device, nullptr);
        // Only the beginning is compared, which leaves room for anything printed after the
        // client's line.
        EXPECT_EQ(printed.Take().rfind(kClientLine, 0), 0u);
        GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
        EXPECT_EQ(BackendGfxDevice(), client->GetRealDevice());
        EXPECT_FALSE(client->IsSerializing());
        EXPECT_FALSE(client->IsThreaded()) << "asked of the null device";
        // Deleting the client does not destroy the device behind it, so the back end is destroyed
        // separately, and after the client that points to it.
        MORIX_DELETE(device, kMemGfxDevice);
        DestroyBackendGfxDevice();
    }
    {
        RegisterGfxDeviceCreator(GfxDeviceRenderer::OpenGLCore, &FailingBackEnd);
        test::ConsoleCapture printed(true);
        EXPECT_EQ(CreateClientDevice(GfxDeviceRenderer::OpenGLCore, kGfxDeviceClientPrimary), nullptr);
        // The line is the whole output here, so it is printed even when creating the back end
        // fails. The user count of 0 below shows that no client is left holding the declaration
        // cache.
        EXPECT_EQ(printed.Take(), kClientLine);
        EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 0);
        // The creator table outlives this test, so the failing entry is cleared for whatever runs
        // next.
        RegisterGfxDeviceCreator(GfxDeviceRenderer::OpenGLCore, nullptr);
    }
    for (const GfxThreadingMode mode : {kGfxThreadingModeDirect, kGfxThreadingModeNativeJobs})
    {
        SetGfxThreadingMode(mode);
        test::ConsoleCapture printed(true);
        GfxDevice* device = CreateClientDevice(GfxDeviceRenderer::Null, kGfxDeviceClientPrimary);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(printed.Take().find(kClientLine), std::string::npos);
        EXPECT_EQ(BackendGfxDevice(), device) << "the back end itself";
        // Here the returned device and the global back end are one object. The global pointer is
        // cleared before the deletion, so that it does not keep naming a destroyed device.
        SetBackendGfxDevice(nullptr);
        MORIX_DELETE(device, kMemGfxDevice);
    }
    SetGfxThreadingMode(before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
