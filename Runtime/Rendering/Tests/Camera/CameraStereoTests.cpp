// Stereo cameras with the tests' XR device: the eyes rendered by target eye and in order, one
// shared cull against one per eye, the script matrices' tolerance, the device's notifications,
// and the camera's matrices, viewport and aspect as they were afterwards; the camera manager
// rendering stereo cameras through the device.
#include "Runtime/Rendering/Camera/Camera.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Plugins/RenderingExtensionPlugins.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Tools/TestSupport/TestXRDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Used as a world-to-camera matrix, so the eye it describes stands at the negated offset:
// Translation(0.032f, 0, 0) is an eye at x = -0.032.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// The aspect and both clip planes are fixed, so two of these matrices differ only when their
// fields of view do. The angle alone tells whose projection a camera carries.
Matrix4x4f Perspective(float fieldOfView)
{
    Matrix4x4f m;
    m.SetPerspective(fieldOfView, 1.0f, 0.1f, 100.0f);
    return m;
}

// What the callback saw of each eye's render.
struct EyeRender
{
    // Copies, because the camera carries other matrices for the next eye and its own again after
    // the render.
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    // Compared by address, to tell one shared set of results from two; the tests never read
    // through it after the render.
    const CullResults* results;
    int32_t stereoCull;
    CameraRenderFlags flags;
};

// Keeps one entry per call in call order, so an index in renders is a position in the sequence and
// not an eye: when just the right eye is targeted, eye 1 is at index 0.
class RecordingEyes : public CameraRenderCallback
{
public:
    bool RenderCamera(Camera& camera, CullResults& results, CameraRenderFlags renderFlags) override
    {
        renders.push_back({camera.GetWorldToCameraMatrix(), camera.GetProjectionMatrix(), &results, results.parameters.stereo, renderFlags});
        return answer;
    }
    std::vector<EyeRender> renders;
    // Returned for every eye. The device's log shows it as "end eye 1 rendered" for true and plain
    // "end eye 1" for false.
    bool answer = true;
};

// The world-to-camera matrix each cull started with.
std::vector<Matrix4x4f> s_CullViews;

// The device's two eyes and its combined culling pair all have different matrices, so a matrix
// found on the camera or in a cull names its source. The hook records the culls and RecordingEyes
// the renders; the tests compare the two.
class CameraStereoTest : public test::CameraTestWorld
{
protected:
    void SetUp() override
    {
        CameraTestWorld::SetUp();
        // The vector outlives the fixture, so entries of an earlier test would otherwise count as
        // culls of this one.
        s_CullViews.clear();
        // Other delegate kinds are ignored, which leaves one entry per cull: a stereo render that
        // adds one entry shared its cull, one that adds two culled per eye. The lambda captures
        // nothing, so the entries go to a vector at namespace scope.
        m_Hooks.invokeCameraDelegate = [](CameraDelegateKind kind, Camera& camera) {
            if (kind == kCameraDelegatePreCull)
                s_CullViews.push_back(camera.GetWorldToCameraMatrix());
        };
        SetCameraScriptingHooks(&m_Hooks);
        // The eyes lie 0.032 to either side of the centre, just under the 0.033 that a script's
        // eye is allowed.
        xr.view[0] = Translation(0.032f, 0, 0);
        xr.view[1] = Translation(-0.032f, 0, 0);
        xr.view[2] = Matrix4x4f::identity;
        xr.projection[0] = Perspective(80.0f);
        xr.projection[1] = Perspective(85.0f);
        // Moved 0.5 along z and given a wider field of view than either eye, so that neither eye's
        // matrices can pass for the combined ones.
        xr.cullingView = Translation(0, 0, 0.5f);
        xr.cullingProjection = Perspective(100.0f);
    }
    void TearDown() override
    {
        // SetUp handed over the address of a member, so it is withdrawn before the fixture and the
        // hooks in it are destroyed.
        SetCameraScriptingHooks(nullptr);
        CameraTestWorld::TearDown();
    }

    test::TestXRDevice xr;
    CameraScriptingHooks m_Hooks;
};

TEST_F(CameraStereoTest, TheTargetEyeChoosesTheEyesRenderedInOrder)
{
    struct Case
    {
        // A mask: 1 selects eye 0, 2 selects eye 1, and 3 = 1 | 2 selects both, eye 0 first.
        int32_t targetEye;
        std::vector<int> eyes;
    };
    const Case cases[] = {{1, {0}}, {2, {1}}, {3, {0, 1}}};
    Camera& camera = MakeCamera("Camera");
    for (const Case& c : cases)
    {
        camera.SetStereoTargetEye(c.targetEye);
        // The camera and the device serve all the cases, so the log would otherwise begin with the
        // previous case's entries.
        xr.log.clear();
        RecordingEyes eyes;
        camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
        // Fatal on a mismatch, because the loop below indexes renders by the expected eyes.
        ASSERT_EQ(eyes.renders.size(), c.eyes.size()) << "target eye " << c.targetEye;
        // The opening entry depends on the mask. For 2 the whole log is "begin camera", "begin eye
        // 1", "end eye 1 rendered"; for 3 it is "begin camera single" followed by the begin and
        // end of eye 0 and then of eye 1.
        std::vector<std::string> expectedLog{c.targetEye == 3 ? "begin camera single" : "begin camera"};
        for (size_t i = 0; i < c.eyes.size(); ++i)
        {
            const int eye = c.eyes[i];
            EXPECT_EQ(eyes.renders[i].worldToCamera, xr.view[eye]) << "target eye " << c.targetEye << " render " << i;
            EXPECT_EQ(eyes.renders[i].projection, xr.projection[eye]) << "target eye " << c.targetEye << " render " << i;
            EXPECT_EQ(eyes.renders[i].flags, kRenderFlagSetRenderTarget);
            expectedLog.push_back("begin eye " + std::to_string(eye));
            expectedLog.push_back("end eye " + std::to_string(eye) + " rendered");
        }
        EXPECT_EQ(xr.log, expectedLog);
    }
}

// A camera from MakeCamera already targets both eyes, so no target eye is set here. The cull must
// start from the device's combined view, which is neither eye's, while the two renders still
// happen separately.
TEST_F(CameraStereoTest, BothEyesFromTheDeviceShareOneStereoCullWithTheCombinedMatrices)
{
    Camera& camera = MakeCamera("Camera");
    RecordingEyes eyes;
    camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
    ASSERT_EQ(s_CullViews.size(), 1u);
    EXPECT_EQ(s_CullViews[0], xr.cullingView);
    ASSERT_EQ(eyes.renders.size(), 2u);
    EXPECT_EQ(eyes.renders[0].results, eyes.renders[1].results) << "one set of results for both eyes";
    // The results carry the stereo setting they were culled with: 1 for the shared cull, against 0
    // where each eye culls for itself.
    EXPECT_EQ(eyes.renders[0].stereoCull, 1);
}

TEST_F(CameraStereoTest, ScriptEyesShareTheCullOnlyWithinTheTolerance)
{
    // The device's eyes are 0.064 apart: a script's eye may sit up to 0.033 from the centre
    // (divided by the camera's scale, here 2) and turn its axes by less than 0.001.
    struct Case
    {
        const char* what;
        Matrix4x4f left, right;
        // One eye outside the limits is enough to lose the shared cull: in both refused cases the
        // right eye is within them.
        bool shared;
    };
    // At scale 2 the offset of 0.02 counts as 0.01, well inside the limit, so the off-diagonal
    // element alone decides: 0.0011 exceeds 0.001, 0.0009 does not.
    Matrix4x4f turned = Translation(0.02f, 0, 0);
    turned.Get(0, 1) = 0.0011f;
    Matrix4x4f slightlyTurned = Translation(0.02f, 0, 0);
    slightlyTurned.Get(0, 1) = 0.0009f;
    // With the scale, 0.06 / 2 = 0.03 stays under 0.033 and 0.07 / 2 = 0.035 goes over it. Without
    // the division even the "close" pair would be refused.
    const Case cases[] = {
        {"close", Translation(0.06f, 0, 0), Translation(-0.06f, 0, 0), true},
        {"too far", Translation(0.07f, 0, 0), Translation(-0.02f, 0, 0), false},
        {"turned too much", turned, Translation(-0.02f, 0, 0), false},
        {"turned a little", slightlyTurned, Translation(-0.02f, 0, 0), true},
    };
    Camera& camera = MakeCamera("Camera");
    camera.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
    for (const Case& c : cases)
    {
        camera.SetStereoViewMatrix(kStereoscopicEyeLeft, c.left);
        camera.SetStereoViewMatrix(kStereoscopicEyeRight, c.right);
        s_CullViews.clear();
        RecordingEyes eyes;
        camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
        EXPECT_EQ(camera.GetStereoViewMatricesMode(), c.shared ? kStereoViewSharedCull : kStereoViewFromScript) << c.what;
        ASSERT_EQ(eyes.renders.size(), 2u) << c.what;
        if (c.shared)
        {
            // Sharing changes the culling view and nothing else: the cull starts from the device's
            // combined view although both eyes are the script's.
            EXPECT_EQ(s_CullViews, std::vector<Matrix4x4f>{xr.cullingView}) << c.what;
            EXPECT_EQ(eyes.renders[0].results, eyes.renders[1].results) << c.what;
        }
        else
        {
            // Refused eyes are culled one at a time, left before right, each from the script's own
            // view.
            EXPECT_EQ(s_CullViews, (std::vector<Matrix4x4f>{c.left, c.right})) << c.what;
            EXPECT_NE(eyes.renders[0].results, eyes.renders[1].results) << c.what;
            EXPECT_EQ(eyes.renders[0].stereoCull, 0) << c.what;
        }
        EXPECT_EQ(eyes.renders[0].worldToCamera, c.left) << "the script's eyes render as set: " << c.what;
        EXPECT_EQ(eyes.renders[1].worldToCamera, c.right) << c.what;
        // Hands the eyes back to the device, so the next case does not start from this pair.
        camera.ResetStereoViewMatrices();
    }
}

TEST_F(CameraStereoTest, TheCameraIsAsItWasAfterwards)
{
    Camera& camera = MakeCamera("Camera");
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(1, 2, 3));
    // Together with the moved transform this gives the camera a state of its own: had the render
    // reset these values rather than restored them, the comparisons below would fail.
    camera.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.6f));
    const Matrix4x4f implicitView = camera.GetWorldToCameraMatrix();
    const Matrix4x4f implicitProjection = camera.GetProjectionMatrix();
    const float aspect = camera.GetAspect();
    RecordingEyes eyes;
    eyes.answer = false;
    xr.log.clear();
    camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
    EXPECT_EQ(xr.log.back(), "end eye 1") << "the eye's answer reaches the device";
    // The flags matter as much as the values. Setting a matrix makes it explicit, as the second
    // half shows, so a restore that merely set the old values again would pass the value checks
    // and fail here, and the camera would stop following its transform.
    EXPECT_TRUE(camera.IsWorldToCameraImplicit());
    EXPECT_TRUE(camera.IsProjectionImplicit());
    EXPECT_EQ(camera.GetWorldToCameraMatrix(), implicitView);
    EXPECT_EQ(camera.GetProjectionMatrix(), implicitProjection);
    EXPECT_TRUE(camera.IsAspectImplicit());
    EXPECT_EQ(camera.GetAspect(), aspect);
    EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.5f, 0.6f));
    EXPECT_FALSE(camera.IsRenderingStereo());

    // Explicit matrices stay explicit, with their values.
    const Matrix4x4f scriptView = Translation(4, 5, 6), scriptProjection = Perspective(33.0f);
    camera.SetWorldToCameraMatrix(scriptView);
    camera.SetProjectionMatrix(scriptProjection);
    camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
    EXPECT_FALSE(camera.IsWorldToCameraImplicit());
    EXPECT_FALSE(camera.IsProjectionImplicit());
    EXPECT_EQ(camera.GetWorldToCameraMatrix(), scriptView);
    EXPECT_EQ(camera.GetProjectionMatrix(), scriptProjection);
}

TEST_F(CameraStereoTest, EyeMatricesFollowTheDeviceOnlyWhileTheyAreItsAndTheCameraIsStereo)
{
    Camera& camera = MakeCamera("Camera");
    // Nothing has been rendered yet: asking for an eye matrix is enough to get the device's.
    EXPECT_EQ(camera.GetStereoViewMatrix(kStereoscopicEyeRight), xr.view[1]);
    EXPECT_EQ(camera.GetStereoProjectionMatrix(kStereoscopicEyeLeft), xr.projection[0]);
    camera.SetStereoViewMatrix(kStereoscopicEyeRight, Translation(9, 9, 9));
    camera.SetStereoProjectionMatrix(kStereoscopicEyeLeft, Perspective(20.0f));
    EXPECT_EQ(camera.GetStereoViewMatrix(kStereoscopicEyeRight), Translation(9, 9, 9));
    EXPECT_EQ(camera.GetStereoProjectionMatrix(kStereoscopicEyeLeft), Perspective(20.0f));
    camera.ResetStereoViewMatrices();
    camera.ResetStereoProjectionMatrices();
    EXPECT_EQ(camera.GetStereoViewMatrix(kStereoscopicEyeRight), xr.view[1]);

    // A camera targeting no eye is not stereo: the stored matrices stay.
    camera.SetStereoTargetEye(0);
    // The device moves on to 7, yet the answer below is the -0.032 of the earlier reads. A read
    // therefore stores what the device gave, and with no target eye nothing refreshes the stored
    // value.
    xr.view[1] = Translation(7, 0, 0);
    EXPECT_EQ(camera.GetStereoViewMatrix(kStereoscopicEyeRight), Translation(-0.032f, 0, 0));
}

TEST_F(CameraStereoTest, WithoutADeviceOrACallbackNothingRenders)
{
    Camera& camera = MakeCamera("Camera");
    // Without a callback the render ends before the device hears of the camera, so not even a
    // begin entry is logged.
    camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, nullptr);
    EXPECT_TRUE(xr.log.empty());
    xr.active = false;
    RecordingEyes eyes;
    camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
    EXPECT_TRUE(eyes.renders.empty());
    EXPECT_TRUE(xr.log.empty());
    // Covers both attempts: neither got as far as a cull.
    EXPECT_TRUE(s_CullViews.empty());
    // Without a device the stored matrices are returned as they are.
    EXPECT_EQ(camera.GetStereoViewMatrix(kStereoscopicEyeLeft), Matrix4x4f::identity);
}

TEST_F(CameraStereoTest, OnlyAStereoRenderIntoATextureWithoutTheEyeFlagTakesTheDevicesEyeViewport)
{
    Camera& camera = MakeCamera("Camera");
    const Rectf own(0.25f, 0.0f, 0.5f, 1.0f);
    camera.SetNormalizedViewportRect(own);
    // Differs from the camera's rectangle in origin and height, so the result shows which of the
    // two was taken.
    xr.eyeViewport = Rectf(0.0f, 0.0f, 0.5f, 0.75f);
    auto makeTexture = [](bool eyeFlag) {
        RenderTexture* texture = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(),
                                                                           0, kMemBaseObject, CreationMode::kRegister));
        texture->SetIsEyeTexture(eyeFlag);
        return texture;
    };
    RenderTexture* plain = makeTexture(false);
    RenderTexture* flagged = makeTexture(true);
    struct Case
    {
        const RenderTexture* texture;
        bool forStereo;
        bool deviceViewport;
    };
    // A plain texture rendered for stereo is the one row that meets every condition; each of the
    // others breaks at least one.
    const Case cases[] = {
        {nullptr, true, false}, {plain, false, false}, {plain, true, true}, {flagged, true, false}, {flagged, false, false},
    };
    for (const Case& c : cases)
    {
        const Rectf expected = c.deviceViewport ? xr.eyeViewport : own;
        EXPECT_EQ(camera.GetViewportRectForTarget(c.texture, c.forStereo), expected)
            << (c.texture == plain ? "plain" : c.texture == flagged ? "flagged" : "none") << " stereo " << c.forStereo;
    }
    {
        // Without a device there is no eye viewport to take.
        const VRDeviceModuleInterface* device = GetVRDeviceInterface();
        // The call below is the one that gave the device's viewport in the table. The interface is
        // global state, so it is put back before the test goes on.
        SetVRDeviceInterface(nullptr);
        EXPECT_EQ(camera.GetViewportRectForTarget(plain, true), own);
        SetVRDeviceInterface(device);
    }
    Object::Delete(plain);
    Object::Delete(flagged);
}

TEST_F(CameraStereoTest, TheManagerRendersStereoCamerasThroughTheDeviceOnFramesItRenders)
{
    MakeCamera("Camera");
    RenderCameras(Manager(), 0, nullptr, &loop);
    EXPECT_EQ(loop.rendered, (std::vector<std::string>{"Camera", "Camera"})) << "one render per eye";
    EXPECT_EQ(xr.log, (std::vector<std::string>{"begin camera single", "begin eye 0", "end eye 0 rendered", "begin eye 1", "end eye 1 rendered"}));
    loop.rendered.clear();
    xr.log.clear();
    // When the device declines the frame the camera is skipped altogether; it is not drawn once as
    // an ordinary camera instead.
    xr.rendersThisFrame = false;
    RenderCameras(Manager(), 0, nullptr, &loop);
    EXPECT_TRUE(loop.rendered.empty());
    EXPECT_TRUE(xr.log.empty());
}
// A rendering extension of the test's, registered once per process (entries stay): its events
// go to the log of the test that set it, its answer to the target-rectangle query is the test's.
std::vector<std::string>* s_ExtensionLog = nullptr;
// Keeps its value from test to test, so a test that changes it sets it back to 1.
uint32_t s_ExtensionAnswer = 1;
std::vector<uint32_t> s_ExtensionQueries;
// The pointer itself holds the eye's index and is never dereferenced: eye 1 arrives as the address
// 1.
void ExtensionEvent(int32_t code, void* data)
{
    // The extension stays registered after its test, so events can arrive while no test is
    // listening.
    if (s_ExtensionLog != nullptr)
        s_ExtensionLog->push_back("extension " + std::to_string(code) + " eye " + std::to_string(reinterpret_cast<intptr_t>(data)));
}
uint32_t ExtensionQuery(uint32_t query)
{
    s_ExtensionQueries.push_back(query);
    return s_ExtensionAnswer;
}
void RegisterTestExtension()
{
    // The initialiser of a static local runs on the first call alone, so both tests can ask for
    // the extension and still leave a single entry.
    static const bool registered = [] {
        RegisterRenderingExtension(nullptr, &ExtensionEvent, &ExtensionQuery);
        return true;
    }();
    (void)registered;
}

TEST_F(CameraStereoTest, RenderingExtensionsHearOfEachEyeAroundTheDevice)
{
    RegisterTestExtension();
    Camera& camera = MakeCamera("Camera");
    camera.SetStereoTargetEye(3);
    xr.log.clear();
    // The device and the extension write to one log, so their interleaving can be checked: for
    // each eye event 1, the device's begin, event 0, the device's end.
    s_ExtensionLog = &xr.log;
    RecordingEyes eyes;
    camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
    // The log belongs to the fixture's device, and this pointer must not outlive it.
    s_ExtensionLog = nullptr;
    EXPECT_EQ(xr.log, (std::vector<std::string>{"begin camera single", "extension 1 eye 0", "begin eye 0", "extension 0 eye 0",
                                                "end eye 0 rendered", "extension 1 eye 1", "begin eye 1", "extension 0 eye 1",
                                                "end eye 1 rendered"}));
}

// Asks the camera's target rectangle while its eye renders into an intermediate texture.
class TargetRectEyes : public CameraRenderCallback
{
public:
    explicit TargetRectEyes(RenderTexture* texture) : m_Texture(texture) {}
    // The rectangle is asked for in here because the plug-ins' answer counts only while the camera
    // renders in stereo, which is over once RenderStereo returns.
    bool RenderCamera(Camera& camera, CullResults&, CameraRenderFlags) override
    {
        camera.SetCurrentTargetTexture(m_Texture);
        rects.push_back(camera.GetTargetRect());
        return true;
    }
    std::vector<Rectf> rects;

private:
    // Borrowed from the test, which deletes it after the last render.
    RenderTexture* m_Texture;
};

// With a target texture the plug-ins are asked query 8; a stereo texture answered 0 while the
// camera renders in stereo keeps the camera's own rectangle, any other answer the texture's.
TEST_F(CameraStereoTest, TheTargetRectangleAsksTheRenderingExtensions)
{
    RegisterTestExtension();
    // Both eyes from the device: one shared cull, the camera renders in stereo.
    Camera& camera = MakeCamera("Camera");
    camera.SetStereoTargetEye(3);
    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(texture, nullptr);
    texture->SetWidth(16);
    texture->SetHeight(8);
    texture->SetVRUsage(1);

    s_ExtensionQueries.clear();
    camera.SetCurrentTargetTexture(nullptr);
    camera.GetTargetRect();
    EXPECT_TRUE(s_ExtensionQueries.empty()) << "no target texture, no question";

    const Rectf whole(0.0f, 0.0f, 16.0f, 8.0f);
    for (const uint32_t answer : {0u, 1u})
    {
        s_ExtensionAnswer = answer;
        s_ExtensionQueries.clear();
        TargetRectEyes eyes(texture);
        camera.RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
        ASSERT_EQ(eyes.rects.size(), 2u);
        // Two queries, one for each eye's GetTargetRect; the second one is asked again and not
        // answered from the first.
        EXPECT_EQ(s_ExtensionQueries, std::vector<uint32_t>(2, kRenderingExtQueryStereoTargetRect));
        for (const Rectf& rect : eyes.rects)
            EXPECT_EQ(rect, answer == 0 ? camera.GetPixelRect(true) : whole) << answer;
    }
    s_ExtensionAnswer = 1;
    // Detached before the deletion, so the camera does not hold the texture as its current target
    // when it goes.
    camera.SetCurrentTargetTexture(nullptr);
    Object::Delete(texture);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
