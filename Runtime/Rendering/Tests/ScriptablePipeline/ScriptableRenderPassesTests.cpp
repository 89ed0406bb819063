// Render passes of the scriptable render context on a spy device standing for OpenGL core
// without native passes: what reaches the device's pass (attachment order, sub-pass indices,
// packed selectors, clear values), transient surfaces, the refusals and their messages, and the
// back-buffer substitutes of passes that mix the back buffer with textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPassAttachment.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The spy with back-buffer surfaces of its own and the renderer kind of OpenGL core.
class BackBufferSpyDevice : public test::SpyGfxDevice
{
public:
    // Registers the two surfaces by address, so they are members and live as long as the device. A
    // colorSurface of 0 marks the second one as a depth surface, the same test that is applied to
    // pool surfaces further down.
    BackBufferSpyDevice() : SpyGfxDevice(GfxDeviceRenderer::OpenGLCore)
    {
        backColor.backBuffer = 1;
        backDepth.backBuffer = 1;
        backDepth.colorSurface = 0;
        SetBackBufferSurfaces(&backColor, &backDepth);
    }
    // Each override counts the call and then runs the GfxDevice implementation by name, so the
    // real emulation of passes still happens. That emulation enters the first sub-pass through the
    // virtual NextSubPassImpl, which is why beginning a pass also raises subPassesEntered.
    void BeginRenderPassImpl(const RenderPassSetup& pass) override
    {
        ++passesBegun;
        GfxDevice::BeginRenderPassImpl(pass);
    }
    void NextSubPassImpl() override
    {
        ++subPassesEntered;
        GfxDevice::NextSubPassImpl();
    }
    void EndRenderPassImpl() override
    {
        ++passesEnded;
        GfxDevice::EndRenderPassImpl();
    }
    // Running totals for the whole test. Tests that loop over rows set them back to zero with
    // ForgetDevicePass.
    int passesBegun = 0;
    int subPassesEntered = 0;
    int passesEnded = 0;
    RenderSurfaceBase backColor;
    RenderSurfaceBase backDepth;
};

// Set-up for the pass tests: the spy replaces the current device, native passes are switched off
// so the base device emulates them, and a texture pool exists for transient surfaces and
// substitutes. The helpers make attachments and textures that the fixture destroys in TearDown. A
// test usually records a pass on a context, submits it while the pass is still open, inspects the
// device's current pass, and then records and submits the end.
class RenderPassesTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        device.SetExpectOwnerThread(false);
        m_SavedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        // With native passes off, a back buffer mixed with textures has to be emulated, which the
        // substitute tests rely on. One row there turns this on, and TearDown restores the saved
        // value.
        caps.hasNativeRenderPass = false;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        m_SavedDevice = CurrentGfxDevice();
        SetCurrentGfxDevice(&device);
        // Only a pool made here is destroyed in TearDown. One that was already there is left
        // alone.
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        ClearLogMessageOnceSet();
    }
    // The objects are destroyed while the spy is still the current device, then the pool goes, and
    // only then do the previous device and capabilities return.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectImmediate(object);
        m_Objects.clear();
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        SetCurrentGfxDevice(m_SavedDevice);
        GraphicsCapabilitiesInstance() = m_SavedCaps;
        RendererTestWorld::TearDown();
    }

    // The defaults describe a transient colour attachment that is cleared on load and not stored.
    // Format 1 is used by the tests for depth.
    RenderPassAttachment& MakeAttachment(RenderPassTargetKind kind = kRenderPassTargetTransient, int32_t load = kLoadActionClear,
                                         int32_t store = kStoreActionDontCare, int32_t format = 0)
    {
        // Produced in registered mode so that the attachment has an instance ID, by which a test
        // can find it again later.
        auto* attachment = static_cast<RenderPassAttachment*>(ProduceObject(
            &RenderPassAttachment::s_TypeRecord, &RenderPassAttachment::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // Reset comes before the assignments, so that the arguments are what remains in the
        // fields.
        attachment->Reset();
        attachment->loadAction = load;
        attachment->storeAction = store;
        attachment->format = format;
        attachment->loadStoreTarget.kind = kind;
        m_Objects.push_back(attachment);
        return *attachment;
    }
    // Makes and creates a real render texture. A depth texture gets the depth colour format with
    // 24 bits, while a colour texture gets no depth buffer, so each has just the one kind of
    // surface its tests ask for.
    RenderTexture& MakeTexture(int32_t width, int32_t height, bool depth = false)
    {
        auto* texture = static_cast<RenderTexture*>(
            ProduceObject(&RenderTexture::s_TypeRecord, &RenderTexture::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        texture->SetWidth(width);
        texture->SetHeight(height);
        if (depth)
        {
            texture->SetColorFormat(kRTFormatDepth);
            texture->SetDepthFormat(kDepthFormat24);
        }
        else
            texture->SetDepthFormat(kDepthFormatNone);
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns something.
        EXPECT_TRUE(texture->Create());
        m_Objects.push_back(texture);
        return *texture;
    }
    // An attachment whose target is the texture's surface itself.
    RenderPassAttachment& TextureAttachment(RenderTexture& texture)
    {
        RenderPassAttachment& attachment = MakeAttachment(kRenderPassTargetSurface, kLoadActionClear, kStoreActionKeep);
        // A depth texture gives its depth handle and any other its colour handle. The attachment
        // holds a bare surface pointer, so the texture must stay alive as long as passes use the
        // attachment.
        attachment.loadStoreTarget.surface = texture.IsDepthFormat() ? texture.GetDepthSurfaceHandle() : texture.GetColorSurfaceHandle();
        return attachment;
    }
    // Turns a braced list into an array whose data pointer can be passed to the context. A null
    // item stays in as an element, which is different from passing no array: the refusal test
    // depends on that.
    static std::vector<const RenderPassAttachment*> List(std::initializer_list<const RenderPassAttachment*> items) { return items; }
    // Counts messages equal to the whole text, so a longer message that merely contains it does
    // not count.
    static int Count(const test::LogCapture& log, const std::string& text)
    {
        int count = 0;
        for (const std::string& message : log.Messages())
            count += message == text;
        return count;
    }
    // Takes the object off the list before destroying it, so TearDown does not meet it again. The
    // object must come from one of the Make helpers, since erasing an entry that was not found is
    // undefined.
    void DestroyNow(Object* object)
    {
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object));
        DestroyObjectImmediate(object);
    }
    void ForgetDevicePass() { device.passesBegun = device.subPassesEntered = device.passesEnded = 0; }

    BackBufferSpyDevice device;

private:
    std::vector<Object*> m_Objects;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCapabilities m_SavedCaps;
    bool m_OwnsPool = false;
};

// The attachments are a, b and a depth texture. Depth is moved to the front, so in the device's
// pass depth is 0, a is 1 and b is 2, and the sub-pass entries must use those shifted numbers.
TEST_F(RenderPassesTest, ThePassReachesTheDeviceWithDepthFirstSubPassIndicesSelectorsAndClearValues)
{
    RenderTexture& color0 = MakeTexture(64, 32);
    RenderTexture& color1 = MakeTexture(64, 32);
    RenderTexture& depthTexture = MakeTexture(64, 32, true);
    RenderPassAttachment& a = TextureAttachment(color0);
    a.clearColor = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    // Mip level, cube face and depth slice get three different values, so that a mix-up between
    // the packed fields shows in the checks below.
    a.loadStoreTarget.mipLevel = 3;
    a.loadStoreTarget.cubeFace = 2;
    a.loadStoreTarget.depthSlice = 5;
    RenderPassAttachment& b = TextureAttachment(color1);
    RenderPassAttachment& depth = TextureAttachment(depthTexture);
    depth.clearDepth = 0.5f;
    depth.clearStencil = 7;

    test::LogCapture log;
    ScriptableRenderContext context;
    const auto colors = List({&a, &b});
    ASSERT_TRUE(context.BeginRenderPass(64, 32, 1, colors.data(), 2, &depth));
    const auto first = List({&b});
    ASSERT_TRUE(context.BeginSubPass(first.data(), 1, nullptr, 0, false));
    const auto second = List({&a});
    // The second sub-pass reads b, which the first one wrote, and draws to a with the read-only
    // depth flag set.
    ASSERT_TRUE(context.BeginSubPass(second.data(), 1, first.data(), 1, true));
    context.Submit();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    EXPECT_TRUE(context.IsInRenderPass()) << "the pass stays open across Submit until its end is played";

    // Read before the end of the pass is recorded and played, while this pass is still the
    // device's current one.
    const RenderPassSetup& pass = device.GetCurrentRenderPass();
    ASSERT_EQ(pass.attachments.size(), 3u);
    EXPECT_EQ(pass.depthAttachment, 0);
    EXPECT_EQ(pass.attachments[0].surface, depthTexture.GetDepthSurfaceHandle());
    EXPECT_EQ(pass.attachments[1].surface, color0.GetColorSurfaceHandle());
    EXPECT_EQ(pass.attachments[2].surface, color1.GetColorSurfaceHandle());
    EXPECT_EQ(pass.attachments[1].ClearColor().g, 0.5f);
    EXPECT_EQ(pass.attachments[1].MipLevel(), 3);
    EXPECT_EQ(pass.attachments[1].CubeFace(), 2);
    EXPECT_EQ(pass.attachments[1].DepthSlice(), 5);
    // Slice 5 sits in the low bits, mip 3 starts at bit 20 and face 2 at bit 28, which together
    // make 0x20300005.
    EXPECT_EQ(pass.attachments[1].targetSelector, 5u | (3u << 20) | (2u << 28));
    EXPECT_EQ(pass.attachments[0].ClearDepth(), 0.5f);
    EXPECT_EQ(pass.attachments[0].ClearStencil(), 7u);
    ASSERT_EQ(pass.subPasses.size(), 2u);
    ASSERT_EQ(pass.subPasses[0].colors.size(), 1u);
    // b is the second colour, index 1, and the depth attachment in front shifts it to 2.
    EXPECT_EQ(pass.subPasses[0].colors[0], 2);
    EXPECT_FALSE(pass.subPasses[0].flag);
    ASSERT_EQ(pass.subPasses[1].inputs.size(), 1u);
    EXPECT_EQ(pass.subPasses[1].inputs[0], 2);
    EXPECT_EQ(pass.subPasses[1].colors[0], 1);
    EXPECT_TRUE(pass.subPasses[1].flag) << "read-only depth";

    EXPECT_EQ(device.passesBegun, 1);
    // The base runs the first sub-pass when the pass begins; the second BeginSubPass moved on.
    EXPECT_EQ(device.subPassesEntered, 2);

    context.EndRenderPass();
    context.Submit();
    EXPECT_EQ(device.passesEnded, 1);
    EXPECT_FALSE(context.IsInRenderPass());
    EXPECT_EQ(context.GetBackBufferColorSubstitute(), nullptr) << "only textures: nothing emulated";
    EXPECT_EQ(context.GetBackBufferDepthSubstitute(), nullptr);
}

// A transient attachment has no surface of its own, so playing the pass must take a 16 by 8
// texture from the pool and hold it until the pass ends. Storing into one is reported but does not
// stop the pass, since the surface checks below run for the reported rows too.
TEST_F(RenderPassesTest, TransientAttachmentsGetAPoolTextureAndStoringIntoOneIsReported)
{
    struct Row
    {
        int32_t storeAction;
        int32_t format;
        bool reported;
    };
    // Store actions 0 and 2 must be reported and the don't-care action must not. The last row
    // repeats the quiet case with a depth format.
    const Row rows[] = {{kStoreActionDontCare, 0, false}, {0, 0, true}, {2, 0, true}, {kStoreActionDontCare, 1, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "store " << row.storeAction << " format " << row.format);
        ForgetDevicePass();
        test::LogCapture log;
        RenderPassAttachment& attachment = MakeAttachment(kRenderPassTargetTransient, kLoadActionClear, row.storeAction, row.format);
        ScriptableRenderContext context;
        const auto colors = List({&attachment});
        const bool depth = row.format == 1;
        // For the depth format the attachment goes in as the depth argument with no colours at
        // all, so the pass has one attachment in either case.
        context.BeginRenderPass(16, 8, 1, depth ? nullptr : colors.data(), depth ? 0 : 1, depth ? &attachment : nullptr);
        context.BeginSubPass(depth ? nullptr : colors.data(), depth ? 0 : 1, nullptr, 0, false);
        context.Submit();
        EXPECT_EQ(Count(log, "RenderPass: Cannot store an attachment into a transient resource"), row.reported ? 1 : 0);
        ASSERT_EQ(context.GetTransientTextureCount(), 1u);
        const RenderPassSetup& pass = device.GetCurrentRenderPass();
        ASSERT_EQ(pass.attachments.size(), 1u);
        const RenderSurfaceBase* surface = pass.attachments[0].surface;
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->width, 16);
        EXPECT_EQ(surface->height, 8);
        EXPECT_EQ(surface->colorSurface != 0, !depth) << "a depth format gives the texture's depth surface";
        // With a depth attachment the index is 0, the front of the list. Without one it is -1.
        EXPECT_EQ(pass.depthAttachment, depth ? 0 : -1);

        context.EndRenderPass();
        context.Submit();
        EXPECT_EQ(context.GetTransientTextureCount(), 0u) << "released at the pass end";
    }
}

// Each row is refused when Submit plays the pass, not when it is recorded. The return values of
// recording are therefore not checked, and the reason is looked for in the log after Submit.
TEST_F(RenderPassesTest, RefusedPassesLogTheirReasonAndBeginNothing)
{
    RenderTexture& small = MakeTexture(512, 512);
    RenderPassAttachment& mismatched = TextureAttachment(small);
    // The instance ID is taken while the attachment exists, so the loop can fetch the object for
    // destruction after the pass has been recorded.
    RenderPassAttachment& destroyed = MakeAttachment();
    const InstanceID destroyedID = destroyed.GetInstanceID();
    RenderPassAttachment& unknownKind = MakeAttachment(static_cast<RenderPassTargetKind>(7));
    RenderPassAttachment& missingTemporary = MakeAttachment(kRenderPassTargetTemporary);
    missingTemporary.loadStoreTarget.nameId = 4242;
    struct Row
    {
        const char* name;
        const RenderPassAttachment* color;
        int32_t size;
        const char* message;
    };
    // The first row offers a 512 by 512 texture to a 1024 by 1024 pass. The others are attachments
    // whose surface cannot be found, each for a different reason; the null element and the
    // destroyed object share one message.
    const Row rows[] = {
        {"dimensions", &mismatched, 1024,
         "RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (512 x 512 1AA) vs (1024 x 1024 1AA)."},
        {"null element", nullptr, 64, "RenderPass: Unable to find attachment surface"},
        {"destroyed", &destroyed, 64, "RenderPass: Unable to find attachment surface"},
        {"unsupported kind", &unknownKind, 64, "Attempting to render to an unsupported RenderTargetIdentifier type 7"},
        {"missing temporary", &missingTemporary, 64, "Could not find temp RT for name 4242"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ForgetDevicePass();
        test::LogCapture log;
        ScriptableRenderContext context;
        const auto colors = List({row.color});
        context.BeginRenderPass(row.size, row.size, 1, colors.data(), 1, nullptr);
        context.BeginSubPass(colors.data(), 1, nullptr, 0, false);
        // Destroyed between recording and Submit, so the attachment was valid when recorded and is
        // found missing at playback.
        if (row.color == &destroyed)
            DestroyNow(DereferenceInstanceID(destroyedID));
        context.Submit();
        EXPECT_EQ(Count(log, row.message), 1);
        EXPECT_FALSE(context.IsInRenderPass());
        EXPECT_EQ(device.passesBegun, 0) << "the device saw no pass";
    }
}

// The blocks have room for eight colour attachments: eight, with a depth attachment and
// without, reach the device in order, the sub-pass naming every one of them.
TEST_F(RenderPassesTest, EightColourAttachmentsReachTheDeviceWithAndWithoutDepth)
{
    std::vector<RenderTexture*> textures;
    std::vector<const RenderPassAttachment*> colors;
    for (int i = 0; i < 8; ++i)
    {
        textures.push_back(&MakeTexture(16, 16));
        colors.push_back(&TextureAttachment(*textures.back()));
    }
    RenderTexture& depthTexture = MakeTexture(16, 16, true);
    RenderPassAttachment& depth = TextureAttachment(depthTexture);
    // The cast gives both list items the same pointer type, which the braced list needs to deduce
    // its element type.
    for (const RenderPassAttachment* depthAttachment : {&depth, static_cast<RenderPassAttachment*>(nullptr)})
    {
        const bool withDepth = depthAttachment != nullptr;
        SCOPED_TRACE(withDepth ? "with depth" : "without depth");
        ForgetDevicePass();
        test::LogCapture log;
        ScriptableRenderContext context;
        ASSERT_TRUE(context.BeginRenderPass(16, 16, 1, colors.data(), 8, depthAttachment));
        ASSERT_TRUE(context.BeginSubPass(colors.data(), 8, nullptr, 0, false));
        context.Submit();
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        EXPECT_EQ(device.passesBegun, 1);
        const RenderPassSetup& pass = device.GetCurrentRenderPass();
        // The colours start behind the depth attachment when there is one. With depth, colour 0 is
        // attachment 1 and colour 7 is attachment 8; without it they are 0 and 7.
        const size_t first = withDepth ? 1 : 0;
        ASSERT_EQ(pass.attachments.size(), first + 8);
        EXPECT_EQ(pass.depthAttachment, withDepth ? 0 : -1);
        if (withDepth)
        {
            EXPECT_EQ(pass.attachments[0].surface, depthTexture.GetDepthSurfaceHandle());
        }
        ASSERT_EQ(pass.subPasses.size(), 1u);
        ASSERT_EQ(pass.subPasses[0].colors.size(), 8u);
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(pass.attachments[first + i].surface, textures[i]->GetColorSurfaceHandle()) << i;
            EXPECT_EQ(pass.subPasses[0].colors[i], int32_t(first + i)) << i;
        }
        context.EndRenderPass();
        context.Submit();
        EXPECT_EQ(device.passesEnded, 1);
    }
}

// The limit holds separately for a pass's colours, and for a sub-pass's colours and inputs. Eight
// colours with nine inputs are refused, eight with eight are taken, and a refused call logs one
// message and adds no command, which gives 1 command and 2 messages.
TEST_F(RenderPassesTest, MoreThanEightAttachmentsAreRefusedAtRecording)
{
    std::vector<const RenderPassAttachment*> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(&MakeAttachment());
    test::LogCapture log;
    ScriptableRenderContext context;
    EXPECT_FALSE(context.BeginRenderPass(16, 16, 1, nine.data(), 9, nullptr));
    EXPECT_FALSE(context.BeginSubPass(nine.data(), 8, nine.data(), 9, false));
    EXPECT_TRUE(context.BeginSubPass(nine.data(), 8, nine.data(), 8, false));
    EXPECT_EQ(context.GetCommandCount(), 1u);
    EXPECT_EQ(log.Messages().size(), 2u);
}

// One list breaks several rules in turn, and each is reported without ending playback. The skybox
// and the multi-eye command come before any sub-pass and give 2 messages, the stranger is reported
// once as colour and once as input, and the second begin is reported because the first pass is
// still open.
TEST_F(RenderPassesTest, ScanReportsCommandsBeforeTheFirstSubPassUnboundAttachmentsAndANestedPass)
{
    RenderPassAttachment& bound = MakeAttachment();
    RenderPassAttachment& stranger = MakeAttachment();
    test::LogCapture log;
    ScriptableRenderContext context;
    const auto colors = List({&bound});
    const auto strangers = List({&stranger});
    context.BeginRenderPass(16, 16, 1, colors.data(), 1, nullptr);
    context.DrawSkybox(0);
    context.StopMultiEye(0);
    context.BeginSubPass(strangers.data(), 1, strangers.data(), 1, false);
    context.BeginSubPass(colors.data(), 1, nullptr, 0, false);
    context.BeginRenderPass(16, 16, 1, colors.data(), 1, nullptr);
    context.BeginSubPass(colors.data(), 1, nullptr, 0, false);
    context.EndRenderPass();
    context.Submit();
    EXPECT_EQ(Count(log, "RenderPass: No subpass started."), 2) << "once per command before the first sub-pass";
    EXPECT_EQ(Count(log, "Attempting to start a subpass with color attachment not bound to the RenderPass!"), 1);
    EXPECT_EQ(Count(log, "Attempting to start a subpass with input attachment not bound to the RenderPass!"), 1);
    EXPECT_EQ(Count(log, "Attempting to start a new RenderPass without disposing the previously active one first!"), 1);
    EXPECT_FALSE(context.IsInRenderPass());
    // Two passes were begun but only one end was recorded. The count still reaches 0 because
    // starting the second pass gives back the first one's texture.
    EXPECT_EQ(context.GetTransientTextureCount(), 0u) << "the second pass released the first's, its end its own";
}

// The pass commands must tolerate a list with no pass in it: both are played without a message and
// without opening a pass.
TEST_F(RenderPassesTest, EndWithoutAPassAndSubPassesOutsideOneDoNothing)
{
    test::LogCapture log;
    ScriptableRenderContext context;
    context.BeginSubPass(nullptr, 0, nullptr, 0, false);
    context.EndRenderPass();
    context.Submit();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(context.IsInRenderPass());
}

// The device cannot draw to its back buffer and to textures in one emulated pass, so the context
// draws the back-buffer attachments into textures of its own and resolves them at the end. The
// rows fix when this happens for colour and for depth.
TEST_F(RenderPassesTest, BackBufferMixedWithTexturesIsDrawnIntoSubstitutes)
{
    RenderTexture& texture0 = MakeTexture(32, 32);
    RenderTexture& texture1 = MakeTexture(32, 32);
    struct Row
    {
        const char* name;
        bool depthOnBackBuffer;
        // Colour attachments: true for the back buffer, false for a texture.
        std::vector<bool> colorsOnBackBuffer;
        bool nativePasses;
        bool colorSubstitute;
        bool depthSubstitute;
    };
    // Depth and a single colour both on the back buffer need no substitute, but adding a second
    // back-buffer colour makes three entries and replaces both. Where only one side is on the back
    // buffer, only that side is replaced. The last row repeats the first with native passes on,
    // and nothing is replaced.
    const Row rows[] = {
        {"back-buffer depth, two textures", true, {false, false}, false, false, true},
        {"back-buffer depth and colour", true, {true}, false, false, false},
        {"back-buffer depth, three entries", true, {true, true}, false, true, true},
        {"texture depth, back-buffer colour", false, {true}, false, true, false},
        {"native passes emulate nothing", true, {false, false}, true, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ForgetDevicePass();
        // The load warning is logged once only, so without this a later row would find no message
        // although it had triggered the condition.
        ClearLogMessageOnceSet();
        GraphicsCapabilitiesInstance().hasNativeRenderPass = row.nativePasses;
        RenderTexture& depthTexture = MakeTexture(32, 32, true);
        RenderPassAttachment& depth =
            row.depthOnBackBuffer ? MakeAttachment(kRenderPassTargetBackBufferDepth, kLoadActionClear) : TextureAttachment(depthTexture);
        std::vector<const RenderPassAttachment*> colors;
        int textures = 0;
        // Back-buffer colours use the keep load action, which is what brings out the load warning
        // checked below. Texture colours take texture0 first and texture1 after it.
        for (bool onBackBuffer : row.colorsOnBackBuffer)
            colors.push_back(onBackBuffer ? &MakeAttachment(kRenderPassTargetBackBufferColor, kLoadActionKeep)
                                          : &TextureAttachment(textures++ == 0 ? texture0 : texture1));
        test::LogCapture log;
        ScriptableRenderContext context;
        context.BeginRenderPass(32, 32, 1, colors.data(), int32_t(colors.size()), &depth);
        context.BeginSubPass(colors.data(), int32_t(colors.size()), nullptr, 0, false);
        context.Submit();
        EXPECT_EQ(context.GetBackBufferColorSubstitute() != nullptr, row.colorSubstitute);
        EXPECT_EQ(context.GetBackBufferDepthSubstitute() != nullptr, row.depthSubstitute);
        const RenderPassSetup& pass = device.GetCurrentRenderPass();
        // One more than the colours, because every row also has a depth attachment.
        ASSERT_EQ(pass.attachments.size(), colors.size() + 1);
        if (row.depthSubstitute)
        {
            EXPECT_EQ(pass.attachments[0].surface, context.GetBackBufferDepthSubstitute()->GetDepthSurfaceHandle());
        }
        if (row.colorSubstitute)
        {
            // Taken from the end of the list because of the row with two back-buffer colours: they
            // are attachments 1 and 2, and the substitute is expected at 2.
            EXPECT_EQ(pass.attachments.back().surface, context.GetBackBufferColorSubstitute()->GetColorSurfaceHandle())
                << "the later selection wins";
            EXPECT_EQ(Count(log, "Trying to load color backbuffer into a complex renderpasssetup, results undefined."), 1);
        }
        context.EndRenderPass();
        context.Submit();
        EXPECT_EQ(context.GetBackBufferColorSubstitute(), nullptr) << "resolved at the pass end";
        EXPECT_EQ(context.GetBackBufferDepthSubstitute(), nullptr);
    }
}

// The back buffer is bound to the pass but the sub-pass draws only to the texture and reads the
// back buffer as an input. With the keep store action that needs a colour substitute; with
// don't-care no substitute is made.
TEST_F(RenderPassesTest, ABackBufferInputIsEmulatedUnlessItsStoreActionExemptsIt)
{
    RenderTexture& texture = MakeTexture(32, 32);
    for (int32_t store : {kStoreActionKeep, kStoreActionDontCare})
    {
        SCOPED_TRACE(store);
        ForgetDevicePass();
        RenderPassAttachment& target = TextureAttachment(texture);
        RenderPassAttachment& backBuffer = MakeAttachment(kRenderPassTargetBackBufferColor, kLoadActionClear, store);
        ScriptableRenderContext context;
        const auto colors = List({&target, &backBuffer});
        const auto inputs = List({&backBuffer});
        context.BeginRenderPass(32, 32, 1, colors.data(), 2, nullptr);
        // The count of 1 limits the colours to the texture, leaving the back buffer out although
        // it is in the same array.
        context.BeginSubPass(colors.data(), 1, inputs.data(), 1, false);
        context.Submit();
        EXPECT_EQ(context.GetBackBufferColorSubstitute() != nullptr, store != kStoreActionDontCare);
        context.EndRenderPass();
        context.Submit();
    }
}

TEST_F(RenderPassesTest, IdentifiersResolveByKind)
{
    ScriptableRenderContext context;
    RenderTexture& temporary = MakeTexture(8, 8);
    // Puts a fixture-owned texture straight into the context's table, as if a played command had
    // asked for name 77. It must be taken out again before the context is destroyed.
    context.GetTemporaries().push_back(TempRTPair{77, &temporary});
    RenderPassTargetIdentifier identifier;
    identifier.kind = kRenderPassTargetBackBufferColor;
    EXPECT_EQ(context.ResolveRenderTargetIdentifier(identifier), &device.backColor);
    identifier.kind = kRenderPassTargetBackBufferDepth;
    EXPECT_EQ(context.ResolveRenderTargetIdentifier(identifier), &device.backDepth);
    identifier.kind = kRenderPassTargetTemporary;
    identifier.nameId = 77;
    EXPECT_EQ(context.ResolveRenderTargetIdentifier(identifier), temporary.GetColorSurfaceHandle());
    identifier.kind = kRenderPassTargetSurface;
    // The surface kind returns the pointer it is given, whatever surface that is, so the device's
    // depth surface serves as a recognisable value.
    identifier.surface = &device.backDepth;
    EXPECT_EQ(context.ResolveRenderTargetIdentifier(identifier), &device.backDepth);
    // Not the context's to release.
    context.GetTemporaries().clear();
}

// Random command lists, submitted in pieces: whatever the order, every Submit empties the list
// and the context's end gives every pass texture back to the pool.
TEST_F(RenderPassesTest, RandomCommandListsPlayWithoutLeavingAnythingBehind)
{
    RenderTexture& texture = MakeTexture(16, 16);
    std::vector<RenderPassAttachment*> attachments = {
        &MakeAttachment(), &MakeAttachment(kRenderPassTargetBackBufferColor), &MakeAttachment(kRenderPassTargetBackBufferDepth),
        &TextureAttachment(texture), &MakeAttachment(kRenderPassTargetTransient, kLoadActionClear, kStoreActionDontCare, 1)};
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->AddSetGlobalFloat(ShaderPropertyNameToID("_RandomContextFloat"), 1.0f);
    uint32_t state = 12345u;
    // A small linear generator whose unsigned arithmetic wraps, with a fixed start value instead
    // of a seed taken from the clock. The low eight bits are dropped before the remainder is
    // taken. From 12345 the first state is 87628868, which shifts to 342300 and gives 12 for a
    // range of 24, so round 0 records 12 commands.
    auto next = [&](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    test::LogCapture log;
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        // Counted before the context exists and compared after it is gone, so the check does not
        // depend on how many textures the pool had in use beforehand.
        const int32_t poolBefore = TempRenderTexturePool::Instance()->GetUsedCount();
        {
            ScriptableRenderContext context;
            const int commands = int(next(24));
            for (int i = 0; i < commands; ++i)
            {
                const RenderPassAttachment* picked[3] = {attachments[next(5)], attachments[next(5)],
                                                         next(4) == 0 ? nullptr : attachments[next(5)]};
                // Draws 0 to 8, so the default branch is one case of nine and appends a kind from
                // 13 to 15.
                switch (next(9))
                {
                    // The colour count runs from 0 to 2, so empty passes occur too, and depth is
                    // given in about half of them.
                    case 0: context.BeginRenderPass(16, 16, 1, picked, int32_t(next(3)), next(2) ? attachments[next(5)] : nullptr); break;
                    case 1: context.BeginSubPass(picked, int32_t(next(3)), picked + 1, int32_t(next(2)), next(2) != 0); break;
                    case 2: context.EndRenderPass(); break;
                    case 3: context.ExecuteCommandBuffer(*buffer); break;
                    case 4: context.DrawRenderers(nullptr, DrawRendererSettings(), DrawRenderersFilter()); break;
                    case 5:
                    {
                        DrawShadowsSettings shadows;
                        shadows.lightIndex = int32_t(next(3));
                        context.DrawShadows(shadows);
                        break;
                    }
                    case 6: context.SetupCameraProperties(InstanceID(next(3)), next(2) != 0); break;
                    case 7: context.DrawSkybox(InstanceID(next(3))); break;
                    default: context.AppendCommandForTests(static_cast<RenderLoopCommand>(13 + next(3)), -1); break;
                }
                // About one command in six is followed by a Submit. The list is thus often cut in
                // the middle of a pass, and the open pass has to carry over to the next piece.
                if (next(6) == 0)
                {
                    context.Submit();
                    EXPECT_EQ(context.GetCommandCount(), 0u);
                }
            }
            // Plays what is left, which may still leave a pass open. The closing brace then
            // destroys the context, and its destructor has to give back whatever that pass holds.
            context.Submit();
        }
        EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), poolBefore) << "every texture went back to the pool";
    }
    buffer->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
