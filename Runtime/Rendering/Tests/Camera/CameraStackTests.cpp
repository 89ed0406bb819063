// Camera stacks: where a new stack starts, the stack flags and their restrictions, the target
// type chosen (plain and stereo), the textures each camera draws into and delivers to, the
// intermediate descriptors, the hand-over at the end of a stereo stack, the one-camera scope,
// and the stacks the manager renders.
#include "Runtime/Rendering/Camera/CameraStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTargetTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An XR device whose answers the test sets; it records the end-of-stack hand-over.
struct FakeVRDevice
{
    // Mode 2 is the default for the tests. The stereo cases treat 2 as multi-pass and 5 as
    // single-pass, and use 3 as a mode that is neither.
    static inline int32_t mode = 2;
    static inline RenderTextureDesc eyeDesc;
    static inline RenderTexture* eyeTextures[2] = {};
    static inline bool boundDepth = false;
    // Calls are logged in the order they arrive, so a test can compare the whole sequence and
    // catch a missing, extra or misplaced call.
    static inline std::vector<std::string> calls;
    static inline bool copyFromIntermediate = false;
    // Kept only to compare addresses with the intermediate the test saw. The texture may already
    // be back in the pool when this is read, so it must not be dereferenced.
    static inline RenderTexture* handedLeft = nullptr;

    static int32_t Mode() { return mode; }
    static RenderTextureDesc EyeDesc() { return eyeDesc; }
    // Only the right eye maps to slot 1; any other value falls to slot 0, the left eye.
    static RenderTexture* EyeTexture(StereoscopicEye eye) { return eyeTextures[eye == kStereoscopicEyeRight ? 1 : 0]; }
    static bool BoundDepth() { return boundDepth; }
    static void ScaleAllowed(bool allowed) { calls.push_back(allowed ? "scale allowed" : "scale refused"); }
    // Notes that the hand-over happened, whether a copy was asked for, and the left texture. It
    // copies nothing itself, so the eye textures stay untouched in these tests.
    static void Intermediate(const StereoRenderTexture& intermediate, bool copy)
    {
        calls.push_back("intermediate");
        copyFromIntermediate = copy;
        handedLeft = intermediate.Get(kStereoscopicEyeLeft);
    }
    static void Current(Camera*) { calls.push_back("camera"); }
    static void End() { calls.push_back("end"); }
    // The entries are filled in by position, so their order must follow the member order of
    // CameraStackVRDevice. They are plain function pointers without a context argument, which is
    // why all the state above is static.
    static constexpr CameraStackVRDevice kRecord = {&Mode,         &EyeDesc,      &EyeTexture, &BoundDepth,
                                                    &ScaleAllowed, &Intermediate, &Current,    &End};
};

class CameraStackTest : public test::CameraTargetTestWorld
{
protected:
    // Puts every input of the stack decision into a known state: quality level, HDR tier, device
    // capabilities and the fake device. A test then changes only what it is about.
    void SetUp() override
    {
        CameraTargetTestWorld::SetUp();
        m_Quality = m_Managers.Make<QualitySettings>();
        SetGameManagerByIndex(kManagerSlotQualitySettings, m_Quality);
        // Reset comes before SetAntiAliasing, which indexes the list of quality levels with the
        // current level and so needs that level to be there.
        m_Quality->Reset();
        SetAntiAliasing(0);
        SetTierHDR(false);
        // Deferred support is switched on so that a camera asking for the deferred path really
        // gets a deferred stack; the flag cases compare that flag.
        GraphicsCapabilitiesInstance().hasDeferredShading = true;
        GraphicsCapabilitiesInstance().hasDeferredLighting = true;
        // The device's fields are static and outlive the fixture, so values left by one test would
        // leak into the next without this reset.
        FakeVRDevice::mode = 2;
        FakeVRDevice::eyeDesc = RenderTextureDesc();
        FakeVRDevice::eyeDesc.width = 1000;
        FakeVRDevice::eyeDesc.height = 800;
        FakeVRDevice::eyeTextures[0] = FakeVRDevice::eyeTextures[1] = nullptr;
        FakeVRDevice::boundDepth = false;
        FakeVRDevice::calls.clear();
        FakeVRDevice::copyFromIntermediate = false;
        FakeVRDevice::handedLeft = nullptr;
    }
    // Undoes the global registrations before the base class tears its world down. The quality
    // settings slot is emptied here because m_Managers is destroyed only after TearDown, and the
    // global pointer must not outlast it.
    void TearDown() override
    {
        SetCameraStackVRDevice(nullptr);
        SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
        screen.stereo = false;
        // Several tests register a state that is a local variable of the test body. It is gone by
        // now, so the manager's pointer to it has to be dropped.
        Manager().SetCurrentCameraAndStack(nullptr, nullptr);
        CameraTargetTestWorld::TearDown();
    }
    // Anti-aliasing belongs to a quality level, so the value is written into the level that is
    // current now. Changing the level afterwards would bring in that level's own value.
    void SetAntiAliasing(int32_t samples)
    {
        m_Quality->GetLevelsForWriting()[static_cast<size_t>(m_Quality->GetQualityLevel())].antiAliasing = samples;
    }
    // A camera that wants nothing beyond its target: no HDR, no MSAA.
    Camera& PlainCamera(const char* name, float depth = 0.0f)
    {
        Camera& camera = MakeCamera(name, depth);
        camera.SetAllowHDR(false);
        camera.SetAllowMSAA(false);
        return camera;
    }
    // Builds stacks from exactly the given cameras in the given order; nothing is sorted by depth
    // here. A null entry becomes ID 0, which stands for a camera that no longer exists.
    std::vector<CameraStack> Build(std::initializer_list<Camera*> cameras)
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        for (Camera* camera : cameras)
            ids.push_back(camera != nullptr ? camera->GetInstanceID() : 0);
        std::vector<CameraStack> stacks;
        BuildCameraStacks(ids, stacks);
        return stacks;
    }

private:
    test::MadeManagers m_Managers;
    QualitySettings* m_Quality = nullptr;
};

// Each case starts from two cameras with the same target, changes one or both, and states whether
// they still share a stack (1) or are split (2).
TEST_F(CameraStackTest, ANewStackStartsWhereTheTargetDiffers)
{
    // NaN compares unequal to everything, itself included, so two cameras given the very same NaN
    // rect still count as having different targets.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RenderTexture* texture = MakeRenderTexture(64, 32);
    RenderTexture* other = MakeRenderTexture(64, 32);
    struct Case
    {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the textures and the
        // NaN are passed in as arguments.
        void (*change)(Camera& first, Camera& second, RenderTexture* texture, RenderTexture* other, float nan);
        size_t stacks;
    };
    const Case cases[] = {
        {"equal rects", [](Camera&, Camera&, RenderTexture*, RenderTexture*, float) {}, 1},
        {"full and quarter rect",
         [](Camera&, Camera& b, RenderTexture*, RenderTexture*, float) { b.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 0.5f)); }, 2},
        {"NaN in both rects",
         [](Camera& a, Camera& b, RenderTexture*, RenderTexture*, float n) {
             // Both rects get identical values, yet the expected count is 2: an x of NaN makes the
             // comparison fail even between equal inputs.
             a.SetNormalizedViewportRect(Rectf(n, 0, 1, 1));
             b.SetNormalizedViewportRect(Rectf(n, 0, 1, 1));
         },
         2},
        {"other display", [](Camera&, Camera& b, RenderTexture*, RenderTexture*, float) { b.SetTargetDisplay(1); }, 2},
        {"same target texture",
         [](Camera& a, Camera& b, RenderTexture* t, RenderTexture*, float) {
             a.SetTargetTexture(t);
             b.SetTargetTexture(t);
         },
         1},
        {"two target textures",
         [](Camera& a, Camera& b, RenderTexture* t, RenderTexture* o, float) {
             a.SetTargetTexture(t);
             b.SetTargetTexture(o);
         },
         2},
        {"script-set buffers on one",
         [](Camera&, Camera& b, RenderTexture* t, RenderTexture*, float) {
             // The texture is created first so that its color and depth surfaces exist when their
             // handles are read for the target buffers.
             t->Create();
             const CameraTargetBuffer color{t->GetColorSurfaceHandle(), t};
             b.SetTargetBuffers(1, &color, {t->GetDepthSurfaceHandle(), t});
         },
         2},
        {"a target texture set and reset",
         [](Camera&, Camera& b, RenderTexture* t, RenderTexture*, float) {
             // After the reset the camera targets the screen again like the other one, so the pair
             // joins one stack. What counts is the current target, not that it was once changed.
             b.SetTargetTexture(t);
             b.SetTargetTexture(nullptr);
         },
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& a = PlainCamera("A");
        Camera& b = PlainCamera("B");
        c.change(a, b, texture, other, nan);
        const std::vector<CameraStack> stacks = Build({&a, &b});
        ASSERT_EQ(stacks.size(), c.stacks);
        // These two checks hold for either count. With one stack, front and back are the same
        // stack, which begins with A and ends with B; with two, each holds one camera.
        EXPECT_EQ(stacks.front().cameraIDs.front(), a.GetInstanceID());
        EXPECT_EQ(stacks.back().cameraIDs.back(), b.GetInstanceID());
        // Nothing in the loop destroys the cameras, so they are switched off to keep a finished
        // pair out of the cases that follow.
        a.SetEnabled(false);
        b.SetEnabled(false);
    }
}

TEST_F(CameraStackTest, DisabledAndVanishedCamerasJoinNoStack)
{
    Camera& a = PlainCamera("A");
    Camera& off = PlainCamera("Off");
    Camera& b = PlainCamera("B");
    // The different rect gives the test its force: if the disabled camera were looked at, the list
    // would break into A, Off and B, three stacks instead of one.
    off.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 0.5f));
    off.SetEnabled(false);
    const std::vector<CameraStack> stacks = Build({&a, nullptr, &off, &b});
    ASSERT_EQ(stacks.size(), 1u) << "the disabled camera in between does not split the stack";
    EXPECT_EQ(stacks[0].cameraIDs.size(), 2u);
    // With no usable camera the result is an empty list, not a stack without cameras, so front()
    // must not be called on it.
    EXPECT_TRUE(Build({nullptr, &off}).empty());
}

// The flags of a one-camera stack and the target type it gets.
TEST_F(CameraStackTest, FlagsAreRestrictedAndChooseTheTargetType)
{
    // The defaults describe a camera that wants nothing on a device with MSAA but no dynamic
    // resolution. Designated initializers must follow the declaration order, so a new field has to
    // be placed with the cases below in mind.
    struct Case
    {
        const char* name;
        bool cameraHDR = false, tierHDR = false, msaa = false, forceIntoRT = false, deferred = false, dynamicResolution = false;
        int32_t antiAliasing = 0;
        bool deviceMultisample = true, deviceDynamicResolution = false;
        int32_t textureFormat = -1; // -1: no target texture
        int32_t textureSamples = 1;
        // The expected target type, which every case names. The two flags after it are what the
        // stack keeps once tier, device and rendering path have had their say.
        int32_t type;
        bool stackHDR = false, stackMSAA = false;
    };
    // HDR needs both the camera and the tier. MSAA needs the camera, device support and more than
    // one sample: 4 gives an intermediate, 1 the back buffer. In deferred the MSAA flag is
    // dropped, yet the stack still gets an intermediate. With a target texture, HDR goes through
    // an intermediate for format 0 but straight into formats 1, 2 and 9. Forcing has no effect on
    // the type when a texture is set.
    const Case cases[] = {
        {.name = "nothing wanted", .type = kCameraStackTargetBackBuffer},
        {.name = "HDR off in the tier", .cameraHDR = true, .type = kCameraStackTargetBackBuffer},
        {.name = "HDR on in the tier", .cameraHDR = true, .tierHDR = true, .type = kCameraStackTargetIntermediate, .stackHDR = true},
        {.name = "forced into a texture", .forceIntoRT = true, .type = kCameraStackTargetIntermediate},
        {.name = "MSAA wanted and enabled", .msaa = true, .antiAliasing = 4, .type = kCameraStackTargetIntermediate, .stackMSAA = true},
        {.name = "MSAA with anti-aliasing 1", .msaa = true, .antiAliasing = 1, .type = kCameraStackTargetBackBuffer},
        {.name = "MSAA without device support",
         .msaa = true,
         .antiAliasing = 4,
         .deviceMultisample = false,
         .type = kCameraStackTargetBackBuffer},
        {.name = "MSAA in deferred", .msaa = true, .deferred = true, .antiAliasing = 4, .type = kCameraStackTargetIntermediate},
        {.name = "dynamic resolution supported",
         .dynamicResolution = true,
         .deviceDynamicResolution = true,
         .type = kCameraStackTargetIntermediate},
        {.name = "dynamic resolution unsupported", .dynamicResolution = true, .type = kCameraStackTargetBackBuffer},
        {.name = "LDR texture, HDR wanted",
         .cameraHDR = true,
         .tierHDR = true,
         .textureFormat = 0,
         .type = kCameraStackTargetIntermediate,
         .stackHDR = true},
        {.name = "half texture, HDR wanted",
         .cameraHDR = true,
         .tierHDR = true,
         .textureFormat = 2,
         .type = kCameraStackTargetTexture,
         .stackHDR = true},
        {.name = "default HDR texture",
         .cameraHDR = true,
         .tierHDR = true,
         .textureFormat = 9,
         .type = kCameraStackTargetTexture,
         .stackHDR = true},
        {.name = "depth texture, HDR wanted",
         .cameraHDR = true,
         .tierHDR = true,
         .textureFormat = 1,
         .type = kCameraStackTargetTexture,
         .stackHDR = true},
        {.name = "LDR texture, no HDR", .textureFormat = 0, .type = kCameraStackTargetTexture},
        {.name = "forced, with a texture", .forceIntoRT = true, .textureFormat = 0, .type = kCameraStackTargetTexture},
        {.name = "multisampled texture, deferred",
         .deferred = true,
         .textureFormat = 0,
         .textureSamples = 4,
         .type = kCameraStackTargetIntermediate},
        {.name = "multisampled texture, forward", .textureFormat = 0, .textureSamples = 4, .type = kCameraStackTargetTexture},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetTierHDR(c.tierHDR);
        SetAntiAliasing(c.antiAliasing);
        // The capabilities are global, so both are written in every case; a value left by the case
        // before would otherwise decide this one.
        GraphicsCapabilitiesInstance().hasMultiSample = c.deviceMultisample;
        GraphicsCapabilitiesInstance().hasDynamicResolution = c.deviceDynamicResolution;
        Camera& camera = PlainCamera(c.name);
        camera.SetAllowHDR(c.cameraHDR);
        camera.SetAllowMSAA(c.msaa);
        camera.SetForceIntoRT(c.forceIntoRT);
        camera.SetAllowDynamicResolution(c.dynamicResolution);
        if (c.deferred)
            camera.SetRenderingPath(kCameraRenderingPathDeferredShading);
        if (c.textureFormat >= 0)
        {
            // A new texture for each case, because format and sample count are changed on it, and
            // both are set before the camera receives it.
            RenderTexture* texture = MakeRenderTexture(64, 32);
            texture->SetColorFormat(c.textureFormat);
            texture->SetAntiAliasing(c.textureSamples);
            camera.SetTargetTexture(texture);
        }
        const std::vector<CameraStack> stacks = Build({&camera});
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(stacks[0].hdr, c.stackHDR);
        EXPECT_EQ(stacks[0].msaa, c.stackMSAA);
        EXPECT_EQ(stacks[0].deferred, c.deferred);
        // This flag records only the explicit request. The dynamic resolution case, for example,
        // ends with an intermediate target while needsIntermediate stays false.
        EXPECT_EQ(stacks[0].needsIntermediate, c.forceIntoRT);
        CameraStackRenderingState state;
        state.BeginStack(stacks[0], true);
        EXPECT_EQ(state.GetTargetType(), c.type);

        // A camera rendered on its own gets the same decision.
        CameraStackRenderingState single;
        // The camera is made the manager's current one before the single-camera path begins, so
        // both are set up for the same camera. That path skips BuildCameraStacks, and the checks
        // below keep the two routes in agreement.
        Manager().SetCurrentCamera(&camera);
        single.BeginSingleCamera(camera);
        EXPECT_EQ(single.GetTargetType(), c.type);
        EXPECT_EQ(single.GetHDR(), c.stackHDR);
        EXPECT_EQ(single.GetMSAA(), c.stackMSAA);
        camera.SetEnabled(false);
    }
}

// Follows a two-camera stack from building to release. A camera with others after it finishes in
// the shared texture, and the last one finishes in the stack's real target.
TEST_F(CameraStackTest, AnIntermediateStackSharesOneTextureAndOnlyTheLastCameraDeliversToTheTarget)
{
    SetTierHDR(true);
    Camera& first = PlainCamera("First");
    Camera& second = PlainCamera("Second", 1.0f);
    // The wishes are spread over the two cameras on purpose: the first forces a texture but
    // refuses HDR, the second allows HDR. The stack ends up with both flags, so one camera wanting
    // something is enough.
    first.SetForceIntoRT(true);
    second.SetAllowHDR(true);
    first.SetClearFlags(kCameraClearDepth);
    const std::vector<CameraStack> stacks = Build({&first, &second});
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_TRUE(stacks[0].needsIntermediate);
    EXPECT_TRUE(stacks[0].hdr);

    CameraStackRenderingState state;
    // The manager must know the current camera as well as the state, since the intermediate gets
    // its size from that camera.
    Manager().SetCurrentCameraAndStack(&first, &state);
    state.BeginStack(stacks[0], true);
    ASSERT_EQ(state.GetTargetType(), kCameraStackTargetIntermediate);
    EXPECT_EQ(state.GetFirstCamera(), &first);
    EXPECT_EQ(state.GetLastCamera(), &second);
    const RenderTextureDesc desc = state.GetIntermediateDesc();
    // A size of -1 means that no size is fixed yet. It is filled in when the texture is taken,
    // here with the screen's width and height.
    EXPECT_EQ(desc.width, -1);
    EXPECT_EQ(desc.height, -1);
    // The whole mask is compared, so a flag added by mistake fails the test just as a missing one
    // does.
    EXPECT_EQ(desc.flags, 0x86u);
    EXPECT_EQ(desc.antiAliasing, 1);
    EXPECT_EQ(desc.colorFormat, 2) << "half floats for HDR";

    state.SetCurrentCamera(&first);
    EXPECT_TRUE(state.FirstCameraKeepsTarget()) << "a depth-only clear starts from the target's contents";
    RenderTexture* intermediate = state.GetOrCreateIntermediate();
    ASSERT_NE(intermediate, nullptr);
    EXPECT_EQ(intermediate->GetWidth(), screen.width) << "sized from the current camera";
    EXPECT_EQ(intermediate->GetHeight(), screen.height);
    EXPECT_EQ(state.GetSceneTarget(), intermediate);
    // Another camera follows, so even the finished image of the first one stays in the
    // intermediate for the second to draw over.
    EXPECT_EQ(state.GetFinalTarget(), intermediate);

    // Both the state and the manager move on to the second camera, keeping the two views of the
    // current camera in step.
    state.SetCurrentCamera(&second);
    Manager().SetCurrentCamera(&second);
    EXPECT_FALSE(state.FirstCameraKeepsTarget());
    EXPECT_EQ(state.GetOrCreateIntermediate(), intermediate) << "shared by the stack";
    EXPECT_EQ(state.GetSceneTarget(), intermediate);
    EXPECT_EQ(state.GetFinalTarget(), nullptr) << "the last camera delivers to the back buffer";
    EXPECT_EQ(state.GetStackDestination(), nullptr);

    // One texture for two cameras: the repeated GetOrCreateIntermediate calls handed out the same
    // one instead of taking another from the pool.
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 1);
    state.EndStack();
    state.ReleaseTemporaries();
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0) << "back in the pool";
    // The capture starts only now, so it sees nothing but the release that follows. The
    // intermediate is already gone at this point, and releasing it again must be silent.
    test::LogCapture log;
    state.ReleaseIntermediateQuiet();
    EXPECT_TRUE(log.Records().empty());
}

// When the target can be drawn into directly, all the getters name that target itself. For the
// back buffer this is a null pointer, so null is a valid answer here and not a failure.
TEST_F(CameraStackTest, TextureAndBackBufferStacksDrawStraightIntoTheirTarget)
{
    RenderTexture* texture = MakeRenderTexture(64, 32);
    Camera& onTexture = PlainCamera("OnTexture");
    onTexture.SetTargetTexture(texture);
    Camera& onScreen = PlainCamera("OnScreen");
    const std::vector<CameraStack> stacks = Build({&onTexture, &onScreen});
    ASSERT_EQ(stacks.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        CameraStackRenderingState state;
        state.BeginStack(stacks[i], i == 0);
        Camera* camera = i == 0 ? &onTexture : &onScreen;
        state.SetCurrentCamera(camera);
        // Clearing nothing would, with an intermediate, call for the target's old contents first.
        // Drawing directly, those contents are already in place, so the next check expects false.
        camera->SetClearFlags(kCameraClearNothing);
        EXPECT_FALSE(state.FirstCameraKeepsTarget()) << "nothing to copy when drawing into the target";
        EXPECT_EQ(state.GetOrCreateIntermediate(), i == 0 ? texture : nullptr);
        EXPECT_EQ(state.GetSceneTarget(), i == 0 ? texture : nullptr);
        EXPECT_EQ(state.GetFinalTarget(), i == 0 ? texture : nullptr);
        EXPECT_EQ(state.GetStackDestination(), i == 0 ? texture : nullptr);
    }
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0) << "no intermediate taken";
}

// Stereo stacks: the screen renders stereo, so every camera does.
TEST_F(CameraStackTest, StereoStacksChooseTheirTargetType)
{
    // Both switches are needed: the screen flag makes the cameras stereo, and the registered
    // device supplies the mode and the eye description.
    screen.stereo = true;
    SetCameraStackVRDevice(&FakeVRDevice::kRecord);
    struct Case
    {
        const char* name;
        // The defaults are the plainest stereo stack: first, full width, no HDR, no MSAA,
        // multi-pass. Each case departs from that.
        bool firstStack = true, msaa = false, hdr = false;
        float width = 1.0f;
        int32_t mode = 2;
        bool autoResolve = false, multiview = false;
        int32_t type;
    };
    // A later stack, a partial viewport or HDR leads to the stereo intermediate. Otherwise a stack
    // without MSAA draws into the eye texture. With MSAA, mode 2 does so if the device resolves by
    // itself, mode 5 is shown doing so with auto resolve plus multiview but not with auto resolve
    // alone, and mode 3 does so without either.
    const Case cases[] = {
        {.name = "not the first stack", .firstStack = false, .type = kCameraStackTargetStereoIntermediate},
        {.name = "half viewport", .width = 0.5f, .type = kCameraStackTargetStereoIntermediate},
        {.name = "HDR", .hdr = true, .type = kCameraStackTargetStereoIntermediate},
        {.name = "no MSAA", .type = kCameraStackTargetStereoEyeTexture},
        {.name = "multi-pass MSAA without resolve", .msaa = true, .type = kCameraStackTargetStereoResolve},
        {.name = "multi-pass MSAA with resolve", .msaa = true, .autoResolve = true, .type = kCameraStackTargetStereoEyeTexture},
        {.name = "single-pass MSAA without multiview",
         .msaa = true,
         .mode = 5,
         .autoResolve = true,
         .type = kCameraStackTargetStereoResolve},
        {.name = "single-pass MSAA with multiview",
         .msaa = true,
         .mode = 5,
         .autoResolve = true,
         .multiview = true,
         .type = kCameraStackTargetStereoEyeTexture},
        {.name = "another mode", .msaa = true, .mode = 3, .type = kCameraStackTargetStereoEyeTexture},
    };
    // Four samples for the whole loop, so that the camera's own MSAA switch alone decides whether
    // a case is multisampled.
    SetAntiAliasing(4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetTierHDR(c.hdr);
        FakeVRDevice::mode = c.mode;
        GraphicsCapabilitiesInstance().hasMultiSampleAutoResolve = c.autoResolve;
        GraphicsCapabilitiesInstance().hasMultiview = c.multiview;
        Camera& camera = PlainCamera(c.name);
        camera.SetAllowMSAA(c.msaa);
        camera.SetAllowHDR(c.hdr);
        camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, c.width, 1.0f));
        const std::vector<CameraStack> stacks = Build({&camera});
        ASSERT_EQ(stacks.size(), 1u);
        // Checked before the target type: a stack that was not stereo would take the plain
        // decision, and its result would say nothing about these cases.
        ASSERT_TRUE(stacks[0].description.stereo);
        CameraStackRenderingState state;
        state.BeginStack(stacks[0], c.firstStack);
        EXPECT_EQ(state.GetTargetType(), c.type);
        camera.SetEnabled(false);
    }
}

TEST_F(CameraStackTest, PerEyeIntermediatesTakeTheEyeSizeTimesTheViewportAndTheirFlags)
{
    screen.stereo = true;
    SetCameraStackVRDevice(&FakeVRDevice::kRecord);
    SetAntiAliasing(4);
    // An array of two slices with VR usage 2 is set on the eye description so the test can see
    // these fields arrive unchanged in the intermediate's description.
    FakeVRDevice::eyeDesc.dimension = kTexDim2DArray;
    FakeVRDevice::eyeDesc.volumeDepth = 2;
    FakeVRDevice::eyeDesc.vrUsage = 2;
    struct Case
    {
        const char* name;
        float width;
        bool msaa;
        uint32_t eyeFlags;
        bool openGLCoords, boundDepth;
        int32_t type;
        int32_t expectedWidth;
        uint32_t flags;
    };
    // Width is the eye width times the viewport width: 1000 * 0.5 = 500, and 1000 * 1 = 1000. For
    // the resolve type, bit 0x80 in the eye flags turns 0x106 into 0x186, GL coordinates set the
    // same bit even when the eye flags lack it, and a bound depth adds 0x800, giving 0x986.
    const Case cases[] = {
        {"half-width intermediate", 0.5f, false, 0x82, false, false, kCameraStackTargetStereoIntermediate, 500, 0x86},
        {"resolve, eye flags without 0x80", 1.0f, true, 0x02, false, false, kCameraStackTargetStereoResolve, 1000, 0x106},
        {"resolve, eye flags with 0x80", 1.0f, true, 0x82, false, false, kCameraStackTargetStereoResolve, 1000, 0x186},
        {"resolve, GL coordinates", 1.0f, true, 0x02, true, false, kCameraStackTargetStereoResolve, 1000, 0x186},
        {"resolve, bound depth asked", 1.0f, true, 0x82, false, true, kCameraStackTargetStereoResolve, 1000, 0x986},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeVRDevice::eyeDesc.flags = c.eyeFlags;
        FakeVRDevice::boundDepth = c.boundDepth;
        GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = c.openGLCoords;
        Camera& camera = PlainCamera(c.name);
        camera.SetAllowMSAA(c.msaa);
        camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, c.width, 1.0f));
        const std::vector<CameraStack> stacks = Build({&camera});
        CameraStackRenderingState state;
        // Each stack is begun as the first one, because a later stack would get the intermediate
        // type whatever its viewport or MSAA setting.
        state.BeginStack(stacks[0], true);
        ASSERT_EQ(state.GetTargetType(), c.type);
        const RenderTextureDesc desc = state.GetStereoIntermediateDesc();
        EXPECT_EQ(desc.width, c.expectedWidth);
        EXPECT_EQ(desc.height, 800);
        EXPECT_EQ(desc.dimension, kTexDim2DArray);
        EXPECT_EQ(desc.volumeDepth, 2);
        EXPECT_EQ(desc.vrUsage, 2);
        EXPECT_EQ(desc.flags, c.flags);
        // The sample count comes from the quality level, 4 here, but only for a camera that allows
        // MSAA; otherwise it is 1.
        EXPECT_EQ(desc.antiAliasing, c.msaa ? 4 : 1);
        camera.SetEnabled(false);
    }
}

// Follows a three-camera stereo stack through both eyes. The final target depends on two things,
// the current camera and the current eye, while the intermediate depends on the eye alone.
TEST_F(CameraStackTest, StereoTargetsFollowTheEyeCamerasAndTheStackEndHandsOverTheIntermediate)
{
    screen.stereo = true;
    SetCameraStackVRDevice(&FakeVRDevice::kRecord);
    RenderTexture* leftEye = MakeRenderTexture(100, 80);
    RenderTexture* rightEye = MakeRenderTexture(100, 80);
    FakeVRDevice::eyeTextures[0] = leftEye;
    FakeVRDevice::eyeTextures[1] = rightEye;
    FakeVRDevice::eyeDesc.width = 100;
    FakeVRDevice::eyeDesc.height = 80;
    // VR usage 1 gives each eye a texture of its own, so the left and right intermediates can be
    // told apart by address below.
    FakeVRDevice::eyeDesc.vrUsage = 1;

    // Not the first stack: type 3. The last camera targets the left eye, the one before it
    // renders stereo and so takes the right eye.
    Camera& overlay = PlainCamera("Overlay");
    Camera& right = PlainCamera("Right");
    Camera& left = PlainCamera("Left");
    left.SetStereoTargetEye(1);
    // The order matters: the eye cameras are looked for from the end of the stack, which leaves
    // the overlay in front as a camera that belongs to neither eye.
    const std::vector<CameraStack> stacks = Build({&overlay, &right, &left});
    ASSERT_EQ(stacks.size(), 1u);
    CameraStackRenderingState state;
    Manager().SetCurrentCameraAndStack(&overlay, &state);
    state.BeginStack(stacks[0], false);
    ASSERT_EQ(state.GetTargetType(), kCameraStackTargetStereoIntermediate);
    EXPECT_EQ(state.GetLeftEyeCamera(), &left);
    EXPECT_EQ(state.GetRightEyeCamera(), &right);
    // Beginning the stack makes a single call to the device, the one about scaling. The log is not
    // cleared afterwards, so this entry shows up again in the comparison at the end.
    EXPECT_EQ(FakeVRDevice::calls, (std::vector<std::string>{"scale allowed"}));

    state.SetCurrentCamera(&overlay);
    RenderTexture* leftIntermediate = state.GetOrCreateIntermediate();
    ASSERT_NE(leftIntermediate, nullptr);
    // The eye width of 100 times a full viewport gives 100, which is independent of the screen's
    // own width.
    EXPECT_EQ(leftIntermediate->GetWidth(), 100);
    state.SetEye(kStereoscopicEyeRight);
    RenderTexture* rightIntermediate = state.GetSceneTarget();
    EXPECT_NE(rightIntermediate, leftIntermediate) << "VR usage 1: one texture per eye";
    EXPECT_EQ(state.GetFinalTarget(), rightIntermediate) << "an overlay camera delivers to the intermediate";
    // The eye is still the right one here; only the camera changes, and that alone moves the final
    // target from the intermediate to the eye texture.
    state.SetCurrentCamera(&right);
    EXPECT_EQ(state.GetFinalTarget(), rightEye) << "an eye camera delivers to the eye texture";
    EXPECT_EQ(state.GetStereoTarget(true), rightIntermediate) << "unless the intermediate is forced";
    EXPECT_EQ(state.GetStackDestination(), rightEye);
    state.SetEye(kStereoscopicEyeLeft);
    state.SetCurrentCamera(&left);
    EXPECT_EQ(state.GetFinalTarget(), leftEye);

    state.EndStack();
    // The order is part of the contract being tested: the device receives the intermediate first,
    // then the camera notice, and the end call comes last.
    EXPECT_EQ(FakeVRDevice::calls, (std::vector<std::string>{"scale allowed", "intermediate", "camera", "end"}));
    EXPECT_FALSE(FakeVRDevice::copyFromIntermediate) << "copied only for the resolve type";
    // The device must receive the very texture the cameras drew into, so the address is compared
    // and not just the size.
    EXPECT_EQ(FakeVRDevice::handedLeft, leftIntermediate);
    state.ReleaseTemporaries();
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0);
}

TEST_F(CameraStackTest, AnUnknownStereoTargetTypeLogsAndDrawsToTheBackBuffer)
{
    // No stack is begun on this state, so its target type is still 0, which the stereo lookup does
    // not know. It must answer with null and exactly one message.
    CameraStackRenderingState state;
    test::LogCapture log;
    EXPECT_EQ(state.GetStereoTarget(false), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Unknown camera stack stereo target type: 0.");
}

TEST_F(CameraStackTest, AScopedSingleCameraStackIsCurrentWhileItLivesAndPutsEverythingBack)
{
    RenderTexture* texture = MakeRenderTexture(64, 32);
    Camera& outer = PlainCamera("Outer");
    Camera& camera = PlainCamera("Alone");
    camera.SetTargetTexture(texture);
    // Stands in for an outer stack state. The manager only stores and returns the address, so any
    // distinct object will do, but it must not be used as a state while it is registered.
    int marker = 0;
    Manager().SetCurrentCameraAndStack(&outer, &marker);
    {
        // The constructor makes the camera and its stack current, and the end of the block
        // restores what was there before, so the checks on the outer values have to come after it.
        ScopedCameraStackRendering scope(camera);
        EXPECT_EQ(Manager().GetCurrentCamera(), &camera);
        EXPECT_EQ(GetCurrentCameraStackState(), &scope.GetState());
        EXPECT_TRUE(scope.GetState().IsFirstStack());
        EXPECT_EQ(scope.GetState().GetTargetType(), kCameraStackTargetTexture);
        EXPECT_EQ(camera.GetCurrentTargetTexture(), texture) << "the scene target of the one-camera stack";
        // Takes a temporary through the stack state. The used count of 1 after it also shows that
        // the stack took no intermediate, since it draws straight into its texture.
        EXPECT_NE(scope.GetState().GetTemporaryBuiltin(4, 16, 16, 2, 0, kTempRequestNone, 0, 0, 1), nullptr);
        EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 1);
    }
    EXPECT_EQ(Manager().GetCurrentCamera(), &outer);
    EXPECT_EQ(Manager().GetCurrentCameraStack(), &marker);
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0) << "its temporaries went back";
}

// A render loop that notes, per camera, the stack state the manager points at.
class StackRecordingLoop : public RenderLoopCallback
{
public:
    struct Seen
    {
        std::string camera;
        // For comparing addresses only. The test reads it after the pass, when the state may no
        // longer exist, so whatever else is needed is copied into the fields below during the
        // render.
        const CameraStackRenderingState* state;
        bool firstStack;
        Camera* stateCamera;
    };
    void Render(Camera& camera, CameraRenderFlags, CullResults&) override
    {
        const CameraStackRenderingState* state = GetCurrentCameraStackState();
        // Without a current state the entry is still recorded, with false and null, so a missing
        // state shows up as a failed check and not as a crash inside the callback.
        seen.push_back({camera.GetGameObject().GetName(), state, state != nullptr && state->IsFirstStack(),
                        state != nullptr ? state->GetCurrentCamera() : nullptr});
    }
    std::vector<Seen> seen;
};

// Goes through the manager's full render pass instead of building stacks by hand. Depths 0, 1 and
// 2 fix the order A, B, C, and the smaller rect of C puts it in a stack of its own.
TEST_F(CameraStackTest, TheManagerRendersEachDisplaysCamerasStackByStack)
{
    StackRecordingLoop recording;
    Camera& a = PlainCamera("A", 0.0f);
    Camera& b = PlainCamera("B", 1.0f);
    Camera& c = PlainCamera("C", 2.0f);
    c.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    RenderCameras(Manager(), 0, nullptr, &recording);
    // One entry per camera, asserted first because the checks below index the list directly.
    ASSERT_EQ(recording.seen.size(), 3u);
    EXPECT_NE(recording.seen[0].state, nullptr);
    EXPECT_EQ(recording.seen[0].state, recording.seen[1].state) << "A and B share a stack";
    EXPECT_TRUE(recording.seen[0].firstStack);
    EXPECT_FALSE(recording.seen[2].firstStack) << "C starts the second stack";
    EXPECT_EQ(recording.seen[0].stateCamera, &a);
    EXPECT_EQ(recording.seen[1].stateCamera, &b);
    EXPECT_EQ(recording.seen[2].stateCamera, &c);
    EXPECT_EQ(Manager().GetCurrentCameraStack(), nullptr) << "cleared after the pass";
}
// Changes a camera's target texture from inside its own render, as a script would.
class RetargetingLoop : public RenderLoopCallback
{
public:
    void Render(Camera& camera, CameraRenderFlags, CullResults&) override
    {
        // The target is changed before the stack's description is read, so stackTarget shows what
        // the change did to the running stack.
        camera.SetTargetTexture(next);
        const CameraStackRenderingState* state = GetCurrentCameraStackState();
        stackTarget = state != nullptr ? state->GetDescription().targetTexture : nullptr;
        // The sizes of both lists are taken in the middle of the pass, since a queued move is no
        // longer visible once the pass has ended.
        offscreenDuring = GetCameraManager().GetOffscreenCameras().size();
        pendingDuring = GetCameraManager().GetPendingAdditions().size();
    }
    // Null sends the camera to the back buffer, which turns an offscreen camera into an onscreen
    // one.
    RenderTexture* next = nullptr;
    RenderTexture* stackTarget = nullptr;
    size_t offscreenDuring = 0;
    size_t pendingDuring = 0;
};

// Changing from one texture to another leaves the camera offscreen, so it keeps its place in the
// lists. Changing to the back buffer does not, and the second half of the test checks that the
// move waits for the end of the pass.
TEST_F(CameraStackTest, ATargetTextureChangedWhileTheCameraRendersStaysInItsStack)
{
    RenderTexture* first = MakeRenderTexture(64, 32);
    RenderTexture* second = MakeRenderTexture(32, 32);
    Camera& camera = PlainCamera("A");
    camera.SetTargetTexture(first);
    RetargetingLoop retarget;
    retarget.next = second;
    RenderOffscreenCameras(Manager(), &retarget);
    EXPECT_EQ(retarget.stackTarget, second) << "the stack now draws into the new texture";
    EXPECT_EQ(retarget.offscreenDuring, 1u);
    EXPECT_EQ(retarget.pendingDuring, 0u) << "the camera was not moved in the lists";
    EXPECT_EQ(camera.GetTargetTexture(), second);

    // From a texture to the back buffer the camera does move, once the pass is over.
    retarget.next = nullptr;
    RenderOffscreenCameras(Manager(), &retarget);
    // During the pass the camera is only queued, giving a count of 1. The two checks after it,
    // made once the pass is over, find it in the onscreen list and the offscreen list empty.
    EXPECT_EQ(retarget.pendingDuring, 1u);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(Manager().GetOffscreenCameras().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
