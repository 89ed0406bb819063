// The built-in temporaries of a camera stack: the first request fixes a slot for the stack,
// type 1 is the active render texture, stereo stacks size and layer their requests from the
// eye textures, a failed request warns with the sizes asked for and is tried again, and the
// stack's end gives everything back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTargetTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The device record for the stereo test. Its eye texture is a 2D array of two layers, 1000 x 800
// each, and the sizes expected from stereo stacks below are worked out from these numbers, so
// changing one means changing the other.
struct EyeArrayDevice
{
    static RenderTextureDesc EyeDesc()
    {
        RenderTextureDesc desc;
        desc.width = 1000;
        desc.height = 800;
        desc.dimension = kTexDim2DArray;
        desc.volumeDepth = 2;
        return desc;
    }
    static int32_t Mode() { return 5; }
    static constexpr CameraStackVRDevice kRecord = {.GetStereoRenderingMode = &Mode, .GetEyeTextureDesc = &EyeDesc};
};

class CameraTemporariesTest : public test::CameraTargetTestWorld
{
protected:
    // The device, the stereo flag and the current camera and stack are cleared before the base
    // teardown runs, so that it does not start with the manager still pointing at what a test left
    // there.
    void TearDown() override
    {
        SetCameraStackVRDevice(nullptr);
        screen.stereo = false;
        Manager().SetCurrentCameraAndStack(nullptr, nullptr);
        CameraTargetTestWorld::TearDown();
    }
    // A new camera allows both HDR and MSAA. With both switched off, neither setting has a say in
    // which target a stack gets here.
    Camera& PlainCamera(const char* name)
    {
        Camera& camera = MakeCamera(name);
        camera.SetAllowHDR(false);
        camera.SetAllowMSAA(false);
        return camera;
    }
    TempRenderTexturePool& Pool() { return *TempRenderTexturePool::Instance(); }
};

TEST_F(CameraTemporariesTest, TheFirstRequestOfAStackFixesTheSlot)
{
    Camera& camera = PlainCamera("A");
    ScopedCameraStackRendering scope(camera);
    CameraStackRenderingState& state = scope.GetState();
    EXPECT_EQ(state.GetBuiltin(4), nullptr) << "asking never creates";
    // The arguments begin with type, width, height, depth format and colour format. The order of
    // the two formats can be read from the failure test, where passing 2, 3 is reported as colour
    // format 3 and depth format 2.
    RenderTexture* first = state.GetTemporaryBuiltin(4, 32, 16, 2, 0, kTempRequestNone, 0, 0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 32);
    EXPECT_EQ(first->GetHeight(), 16);
    // Width, height and both formats differ from the first call, yet the same pointer comes back:
    // a filled slot is returned without comparing the request to it. Code that needs another size
    // within the same stack has to use another type.
    EXPECT_EQ(state.GetTemporaryBuiltin(4, 64, 64, 0, 2, kTempRequestNone, 0, 0, 1), first)
        << "size and format stay those of the first request";
    EXPECT_EQ(state.GetBuiltin(4), first);
    RenderTexture* other = state.GetTemporaryBuiltin(5, -1, -1, 2, 0, kTempRequestNone, 0, 0, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first) << "each type its own slot";
    EXPECT_EQ(other->GetWidth(), screen.width) << "-1 is the camera's pixel size";
    // Three requests were made but only two textures are in use, because the repeated type 4
    // request took nothing from the pool.
    EXPECT_EQ(Pool().GetUsedCount(), 2);
    // Releasing has to empty the slots as well as return the textures. A slot that kept its
    // pointer would hand out a texture the pool may already have lent to someone else.
    state.ReleaseTemporaries();
    EXPECT_EQ(Pool().GetUsedCount(), 0);
    EXPECT_EQ(state.GetBuiltin(4), nullptr);
    EXPECT_EQ(state.GetBuiltin(5), nullptr);
}

TEST_F(CameraTemporariesTest, TypeOneIsWhateverRenderTextureIsActive)
{
    Camera& camera = PlainCamera("A");
    ScopedCameraStackRendering scope(camera);
    CameraStackRenderingState& state = scope.GetState();
    RenderTexture* texture = MakeRenderTexture(16, 16);
    RenderTexture::SetActive(texture);
    // The request says 8 x 8 while the active texture is 16 x 16, and the active one is returned:
    // for this type the sizes play no part.
    EXPECT_EQ(state.GetTemporaryBuiltin(kBuiltinTemporaryActiveTarget, 8, 8, 0, 0, kTempRequestNone, 0, 0, 1), texture);
    EXPECT_EQ(state.GetBuiltin(kBuiltinTemporaryActiveTarget), texture);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(state.GetBuiltin(kBuiltinTemporaryActiveTarget), nullptr) << "the back buffer";
    EXPECT_EQ(state.GetTemporaryBuiltin(kBuiltinTemporaryActiveTarget, 8, 8, 0, 0, kTempRequestNone, 0, 0, 1), nullptr)
        << "and no slot filled";
    EXPECT_EQ(Pool().GetUsedCount(), 0);
}

TEST_F(CameraTemporariesTest, AFailedRequestWarnsWithTheRequestedSizesAndIsTriedAgain)
{
    Camera& camera = PlainCamera("A");
    ScopedCameraStackRendering scope(camera);
    CameraStackRenderingState& state = scope.GetState();
    // Without a current camera the pool cannot size a -1 request.
    Manager().SetCurrentCamera(nullptr);
    {
        // This capture lives only in the inner block, so its single record belongs to this one
        // request. The capture further down starts counting from zero.
        test::LogCapture log;
        EXPECT_EQ(state.GetTemporaryBuiltin(7, -1, -1, 2, 3, kTempRequestNone, 0, 0, 1), nullptr);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, kLogTypeWarning);
        EXPECT_EQ(records[0].message,
                  "Failed to create temporary builtin render texture (type 7 size -1x-1 color format 3 depth format 2)");
    }
    EXPECT_EQ(state.GetBuiltin(7), nullptr);
    // The arguments are the same as in the failed attempt and only the current camera has changed,
    // so a failure must not be remembered in the slot.
    Manager().SetCurrentCamera(&camera);
    EXPECT_NE(state.GetTemporaryBuiltin(7, -1, -1, 2, 3, kTempRequestNone, 0, 0, 1), nullptr) << "the slot stayed empty";

    test::LogCapture log;
    // The two values just outside the valid range, one past the last slot and one before the
    // first, are tried with a size that is fine, so the type alone causes the refusal. Each
    // refusal logs one record.
    EXPECT_EQ(state.GetTemporaryBuiltin(kBuiltinTemporaryCount, 8, 8, 0, 0, kTempRequestNone, 0, 0, 1), nullptr);
    EXPECT_EQ(state.GetTemporaryBuiltin(-1, 8, 8, 0, 0, kTempRequestNone, 0, 0, 1), nullptr);
    EXPECT_EQ(log.Records().size(), 2u) << "types outside the slots are refused";
}

TEST_F(CameraTemporariesTest, StereoIntermediateStacksAskForEyeSizedArrays)
{
    screen.stereo = true;
    SetCameraStackVRDevice(&EyeArrayDevice::kRecord);
    Camera& camera = PlainCamera("Eyes");
    // Half the width and a quarter of the height of an eye: 1000 * 0.5 = 500 and 800 * 0.25 = 200,
    // the sizes expected below. Covering only part of the target is also what makes this an
    // intermediate stack.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.25f));
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.push_back(camera.GetInstanceID());
    std::vector<CameraStack> stacks;
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(stacks.size(), 1u);

    CameraStackRenderingState intermediate;
    // The state is driven by hand here instead of through ScopedCameraStackRendering, so the test
    // releases the temporaries itself before the pool is counted at the end.
    intermediate.BeginStack(stacks[0], true);
    ASSERT_EQ(intermediate.GetTargetType(), kCameraStackTargetStereoIntermediate) << "a part viewport";
    RenderTexture* layered = intermediate.GetTemporaryBuiltin(4, -1, -1, 2, 0, kTempRequestNone, 0, 0, 1);
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(layered->GetWidth(), 500);
    EXPECT_EQ(layered->GetHeight(), 200);
    EXPECT_EQ(layered->GetDesc().dimension, kTexDim2DArray);
    EXPECT_EQ(layered->GetVolumeDepth(), 2);
    // Width and height are resolved separately: 16 is taken as given, while -1 becomes 800 * 0.25
    // = 200.
    RenderTexture* fixed = intermediate.GetTemporaryBuiltin(8, 16, -1, 2, 0, kTempRequestNone, 0, 0, 1);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->GetWidth(), 16) << "only -1 takes the eye size";
    EXPECT_EQ(fixed->GetHeight(), 200);
    intermediate.ReleaseTemporaries();

    // An eye-texture stack asks for the size passed in.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // The stacks are built again because the viewport has changed. The same camera, now covering
    // the whole target, gets the eye-texture target type.
    BuildCameraStacks(ids, stacks);
    CameraStackRenderingState eyeTexture;
    eyeTexture.BeginStack(stacks[0], true);
    ASSERT_EQ(eyeTexture.GetTargetType(), kCameraStackTargetStereoEyeTexture);
    // Neither the eye size nor the array layout is applied for this target type: 24 x 12 stays as
    // passed and the texture is plain 2D.
    RenderTexture* plain = eyeTexture.GetTemporaryBuiltin(4, 24, 12, 2, 0, kTempRequestNone, 0, 0, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetWidth(), 24);
    EXPECT_EQ(plain->GetDesc().dimension, kTexDim2D);
    eyeTexture.ReleaseTemporaries();
    EXPECT_EQ(Pool().GetUsedCount(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
