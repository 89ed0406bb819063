// Canvases handed to the screen without a real device: the frame hooks the canvas manager
// installs, the batch renderers emitted into cameras (world canvases to every active camera,
// camera canvases to their own, inactive cameras only when forced), their sorting keys, the
// overlay set-up once per display that has an overlay canvas and the projection each batch draws
// under, the clip-rectangle test over sub-batch sheets, the default UI materials and the
// scripts' will-render event on the real scripting runtime.

#include "Modules/UI/Rendering/CanvasRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Rendering/UIMaterials.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{

// Runs the canvas frame steps by hand against spy devices and checks what each step leaves behind:
// batches on the canvas, nodes in a camera's own list, or calls recorded by the device. A drawing
// test makes a canvas and a graphic, calls WillRenderCanvases to build the batches, then emits to
// cameras or draws the overlays. GiveFormat belongs between building and emitting, since emission
// skips batches without a vertex format. The scene cache, the canvas manager with its hooks and
// the material query are shared by the whole process, so the fixture or the test that changes them
// puts them back.
class CanvasRendering : public test::UIAssetTest
{
protected:
    // The canvases' vertex format comes from the predefined layouts.
    void SetUp() override
    {
        test::UIAssetTest::SetUp();
        CreatePredefinedVertexLayouts();
    }
    void TearDown() override
    {
        // Emitted nodes stay in the cache until it is cleared, so they are dropped before the base
        // tear-down runs, and none carries over into the next test's counts.
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        test::UIAssetTest::TearDown();
    }
    Camera& MakeCamera(const char* name)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "Camera", static_cast<const char*>(nullptr));
        // The instance id is kept, not the pointer, so a test may destroy the camera itself before
        // the tear-down.
        m_Objects.push_back(gameObject->GetInstanceID());
        return *gameObject->QueryComponent<Camera>();
    }
    // The batch renderers the camera's own list holds.
    static size_t EmittedTo(const Camera& camera)
    {
        // A missing cache and a camera without a list both count as 0. Tests that expect 0
        // therefore assert first that the cache exists, or the check would pass for the wrong
        // reason.
        CameraScopedSceneCache* cache = GetCameraScopedSceneCache();
        CameraScopedNodeList* list = cache != nullptr ? cache->Find(camera.GetInstanceID()) : nullptr;
        return list != nullptr ? list->size() : 0;
    }
    // A spy device makes no vertex declarations (and the layouts keep its null answer), while
    // a canvas hands batches without a format to no camera: the canvas's batches get a stand-in
    // the spy never reads.
    void GiveFormat(Canvas& canvas)
    {
        if (canvas.GetBatchData().vertexDeclaration == nullptr)
            canvas.GetBatchData().vertexDeclaration = reinterpret_cast<VertexDeclaration*>(&m_StandInDeclaration);
    }
    static size_t CallsNamed(test::SpyGfxDevice& device, const char* name)
    {
        const std::vector<std::string> names = device.Names();
        // Whole names are compared, so counting "Clear" does not pick up longer names that start
        // with it.
        return static_cast<size_t>(std::count(names.begin(), names.end(), std::string(name)));
    }

    alignas(16) uint8_t m_StandInDeclaration[64] = {};
};

// Bits 0 to 15 hold the order plus 32768 and bits 16 to 31 the layer plus 32768, so negative
// values sort below positive ones in an unsigned compare. Order -3 gives 32765, which is 0x7FFD,
// and order 5 gives 0x8005. The layer sits above the order, so it decides first.
TEST(CanvasBatchSortingKey, OrderAndLayerSitInTheLowWordsAboveTwelveZeroBitsAndTwentySetOnes)
{
    const struct
    {
        int32_t layerValue;
        int32_t order;
        uint64_t expected;
    } rows[] = {
        {0, 0, 0xFFFFF00080008000ull},
        {0, 5, 0xFFFFF00080008005ull},
        {0, -3, 0xFFFFF00080007FFDull},
        {-32768, -32768, 0xFFFFF00000000000ull},
        {32767, 32767, 0xFFFFF000FFFFFFFFull},
        // (layer + 32768) mod 65536: one past the top wraps to 0.
        {32768, 0, 0xFFFFF00000008000ull},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MakeCanvasBatchSortingKey(row.layerValue, row.order), row.expected) << row.layerValue << " " << row.order;
}

// The answer comes from the sub-batches in the batch's own range, cut off at the used count. With
// values 0 and 1, a range of one from index 0 sees only the 0 and gives false, while a range of
// five stops after index 1 and gives true. The value 2 shows that the test is for non-zero, not
// for exactly 1.
TEST(CanvasBatchClipRect, AnySubBatchOfTheBatchWithANonZeroUseClipRectCounts)
{
    const FastPropertyName useClipRect("_UseClipRect");
    const struct
    {
        std::vector<float> values; // -1: a sheet without the property
        int32_t first;
        int32_t count;
        bool expected;
    } rows[] = {
        {{0.0f, 0.0f}, 0, 2, false},
        {{0.0f, 1.0f}, 0, 2, true},
        {{-1.0f}, 0, 1, false},
        {{2.0f}, 0, 1, true},
        // The clipping sub-batch belongs to another batch.
        {{0.0f, 1.0f}, 0, 1, false},
        // A range past the used sub-batches stops at their end.
        {{0.0f, 1.0f}, 0, 5, true},
    };
    for (const auto& row : rows)
    {
        CanvasBatchOutput output;
        for (float value : row.values)
        {
            CanvasSubBatch sub;
            sub.properties = ShaderPropertyStore::Create(kMemShader);
            // A negative value leaves the property unset, which must read as no clipping.
            if (value >= 0.0f)
                sub.properties->SetFloat(useClipRect.GetId(), kShaderPropertyFlagsNone, value);
            output.subBatches.push_back(sub);
        }
        // The used count is a separate field that filling the list does not set, and it is the
        // limit for a range that runs too far.
        output.usedSubBatches = static_cast<int32_t>(row.values.size());
        CanvasDrawBatch batch;
        batch.firstSubBatch = row.first;
        batch.subBatchCount = row.count;
        EXPECT_EQ(CanvasBatchUsesClipRect(output, batch), row.expected) << row.values.size() << " " << row.count;
    }
}

TEST_F(CanvasRendering, TheCanvasManagerInstallsTheEmitDisplayAndScriptedRenderHooks)
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    ASSERT_NE(frame, nullptr);
    // The slots are function pointers that the checks below call, so a null one has to end the
    // test here.
    ASSERT_NE(frame->GetCanvasHook, nullptr);
    ASSERT_NE(frame->GetCanvasDisplayHook, nullptr);
    // The pass numbers run against the frame order: pass 2 holds the offscreen emission, which
    // comes before the onscreen one in pass 1.
    EXPECT_EQ(frame->GetCanvasHook(kCanvasHookRenderPass2), &EmitCanvasesToOffscreenCameras) << "position 93 runs pass 2 first";
    EXPECT_EQ(frame->GetCanvasHook(kCanvasHookRenderPass1), &EmitCanvasesToOnscreenCameras);
    EXPECT_EQ(frame->GetCanvasDisplayHook(), &RenderOverlayCanvases);
    EXPECT_TRUE(GetEngineCallbacks().cameraStandaloneRender.Contains(&EmitCanvasesForCamera));
}

// The drawing reaches the manager through its record: a manager made without it installs only
// its own pair, and a manager's clean-up clears what it installed even after the record went.
TEST_F(CanvasRendering, TheManagerInstallsTheDrawingHooksOfTheRecordItWasMadeWith)
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetCanvasHook, nullptr);
    ASSERT_NE(frame->GetCanvasDisplayHook, nullptr);
    // Each call reads the installed hooks afresh, so one lambda serves before and after every
    // change. Comparing all four flags at once also catches a partly installed or partly cleared
    // set.
    auto drawingInstalled = [&] {
        return std::vector<bool>{frame->GetCanvasHook(kCanvasHookRenderPass2) == &EmitCanvasesToOffscreenCameras,
                                 frame->GetCanvasHook(kCanvasHookRenderPass1) == &EmitCanvasesToOnscreenCameras,
                                 frame->GetCanvasDisplayHook() == &RenderOverlayCanvases,
                                 GetEngineCallbacks().cameraStandaloneRender.Contains(&EmitCanvasesForCamera)};
    };
    const std::vector<bool> none{false, false, false, false};
    const std::vector<bool> all{true, true, true, true};

    // A manager picks up the drawing hooks when it is made, so a change to the record shows only
    // after the manager is destroyed and created again.
    DestroyCanvasManager();
    EXPECT_EQ(drawingInstalled(), none);
    RemoveCanvasDrawingHooks();
    ASSERT_EQ(GetCanvasDrawingHooks(), nullptr);
    CreateCanvasManager();
    EXPECT_EQ(drawingInstalled(), none) << "no record, no drawing hooks";
    EXPECT_EQ(frame->GetCanvasHook(kCanvasHookPlacement), &AlignCameraCanvases) << "the manager's own pair stays";
    EXPECT_EQ(frame->GetCanvasHook(kCanvasHookWillRender), &WillRenderCanvases);

    // Made with the record, which then goes before the manager does (the module's clean-up first).
    DestroyCanvasManager();
    InstallCanvasDrawingHooks();
    CreateCanvasManager();
    EXPECT_EQ(drawingInstalled(), all);
    // With the record removed while the manager lives, the clean-up cannot look the hooks up again
    // and has to rely on what the manager took at its creation.
    RemoveCanvasDrawingHooks();
    DestroyCanvasManager();
    EXPECT_EQ(drawingInstalled(), none) << "the clean-up clears the hooks of the record the manager was made with";

    // Back to the module's state for the tests after this one.
    InstallCanvasDrawingHooks();
    // This must follow the install: a manager made first would leave later tests without the
    // drawing hooks.
    CreateCanvasManager();
    EXPECT_EQ(drawingInstalled(), all);
}

TEST_F(CanvasRendering, AWorldCanvasGoesToEveryActiveCameraOfTheListAndToAnInactiveOneOnlyWhenForced)
{
    ASSERT_NE(GetCameraScopedSceneCache(), nullptr);
    test::HostBufferSpyDevice device;
    Material* material = MakeAsset<Material>();
    Canvas& world = MakeCanvas("world");
    world.SetRenderMode(kRenderModeWorld);
    world.SetSortingOrder(5);
    Graphic("quad", world.GetGameObject(), material);
    Camera& first = MakeCamera("first");
    Camera& second = MakeCamera("second");
    Camera& off = MakeCamera("off");
    off.SetEnabled(false);
    WillRenderCanvases();
    // The canvas has exactly one batch, so each count of 1 below means one node per batch in that
    // camera's list.
    ASSERT_EQ(world.GetBatchData().batches.size(), 1u);
    GiveFormat(world);

    dynamic_array<InstanceID> cameras(kMemTempAlloc);
    for (const Camera* camera : {&first, &second, &off})
        cameras.push_back(camera->GetInstanceID());
    EmitCanvasesToCameras(cameras);
    EXPECT_EQ(EmittedTo(first), 1u);
    EXPECT_EQ(EmittedTo(second), 1u);
    EXPECT_EQ(EmittedTo(off), 0u) << "an inactive camera gets nothing from the emit step";
    const CameraScopedNodeList* list = GetCameraScopedSceneCache()->Find(first.GetInstanceID());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetNodes()[0].renderer, nullptr);
    EXPECT_EQ(list->GetNodes()[0].renderer->GetSortingData(), 0xFFFFF00080008005ull) << "default layer, sorting order 5";

    // This is the function registered for standalone camera renders. The list was still empty
    // after the ordinary emit step, so the single node must come from this call.
    EmitCanvasesForCamera(&off);
    EXPECT_EQ(EmittedTo(off), 1u) << "a scripted render forces the emission";
}

TEST_F(CanvasRendering, ACanvasDestroyedAfterTheEmitStepLeavesItsBatchRenderersDrawingNothing)
{
    ASSERT_NE(GetCameraScopedSceneCache(), nullptr);
    test::HostBufferSpyDevice device;
    Material* material = MakeAsset<Material>();
    Canvas& world = MakeCanvas("world");
    world.SetRenderMode(kRenderModeWorld);
    Graphic("quad", world.GetGameObject(), material);
    Camera& camera = MakeCamera("camera");
    WillRenderCanvases();
    GiveFormat(world);
    EmitCanvasesForCamera(&camera);
    const CameraScopedNodeList* list = GetCameraScopedSceneCache()->Find(camera.GetInstanceID());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    // The cast holds because the canvas emission is the only thing here that has put a node in
    // this camera's list.
    auto* renderer = static_cast<CanvasBatchIntermediateRenderer*>(list->GetNodes()[0].renderer);
    EXPECT_EQ(renderer->GetBatchCount(), 1u);
    EXPECT_NE(renderer->GetBatchData(), nullptr);

    // The cache still holds the renderer after its canvas is gone. Destroying the canvas must
    // therefore empty the renderer, or a later camera render would follow a pointer to freed
    // batches.
    DestroyObjectImmediate(&world.GetGameObject());
    EXPECT_EQ(renderer->GetBatchCount(), 0u) << "no batch is left to draw from the canvas's buffers";
    EXPECT_EQ(renderer->GetBatchData(), nullptr);
}

TEST_F(CanvasRendering, ACameraCanvasGoesOnlyToItsCameraAndDrawsAsOverlayOnceItsCameraIsGone)
{
    ASSERT_NE(GetCameraScopedSceneCache(), nullptr);
    test::HostBufferSpyDevice device;
    Material* material = MakeAsset<Material>();
    Camera& own = MakeCamera("own");
    Camera& other = MakeCamera("other");
    Canvas& canvas = MakeCanvas("camera canvas");
    canvas.SetRenderMode(kRenderModeCamera);
    canvas.SetCamera(&own);
    Graphic("quad", canvas.GetGameObject(), material);
    WillRenderCanvases();
    GiveFormat(canvas);
    dynamic_array<InstanceID> cameras(kMemTempAlloc);
    cameras.push_back(own.GetInstanceID());
    cameras.push_back(other.GetInstanceID());
    EmitCanvasesToCameras(cameras);
    EXPECT_EQ(EmittedTo(own), 1u);
    EXPECT_EQ(EmittedTo(other), 0u);
    // Calls recorded by the earlier steps are dropped, so the count covers the overlay drawing
    // alone.
    device.ClearCalls();
    RenderOverlayCanvases(0);
    EXPECT_EQ(CallsNamed(device, "SetProjectionMatrix"), 0u) << "a canvas with its camera draws through it, not as overlay";

    // The lists are emptied while both cameras still exist, so no node made for the old camera is
    // left when it goes.
    GetCameraScopedSceneCache()->ClearAll();
    DestroyObjectImmediate(&own.GetGameObject());
    // The mode was set to camera and never changed by the test, so this getter reports the mode in
    // effect, which falls back to overlay without a camera.
    ASSERT_EQ(canvas.GetRenderMode(), kRenderModeOverlay);
    WillRenderCanvases();
    device.ClearCalls();
    RenderOverlayCanvases(0);
    EXPECT_EQ(CallsNamed(device, "SetProjectionMatrix"), 1u) << "with its camera gone it draws as an overlay canvas";
}

TEST_F(CanvasRendering, OverlaySetUpRunsOncePerDisplayWithOverlayCanvasesAndEachBatchDrawsInDisplayPixels)
{
    test::HostBufferSpyDevice device;
    Material* material = MakeAsset<Material>();
    Canvas& low = MakeCanvas("low");
    Canvas& high = MakeCanvas("high");
    Canvas& elsewhere = MakeCanvas("elsewhere");
    for (Canvas* canvas : {&low, &high, &elsewhere})
    {
        canvas->SetRenderMode(kRenderModeOverlay);
        Graphic("quad", canvas->GetGameObject(), material);
    }
    high.SetSortingOrder(3);
    elsewhere.SetTargetDisplay(2);
    // No GiveFormat is needed here, because the overlay path sets up its batches without a vertex
    // declaration from the spy.
    WillRenderCanvases();

    device.ClearCalls();
    RenderOverlayCanvases(0);
    EXPECT_EQ(CallsNamed(device, "Clear"), 1u);
    EXPECT_EQ(CallsNamed(device, "SetViewport"), 1u);
    EXPECT_EQ(CallsNamed(device, "SetProjectionMatrix"), 2u) << "one batch of each of the display's two canvases";
    // ortho(0, 1920, 0, 1080, -1000, 1000) times the root's placement at the screen's centre
    // (960, 540): canvas space straight into clip space.
    const Matrix4x4f& projection = device.GetProjectionMatrix();
    // The scales are 2 / (1920 - 0) and 2 / (1080 - 0), and the depth scale is -2 / (1000 + 1000)
    // = -0.001.
    EXPECT_NEAR(projection[0], 2.0f / 1920.0f, 1e-7f);
    EXPECT_NEAR(projection[5], 2.0f / 1080.0f, 1e-7f);
    EXPECT_NEAR(projection[10], -0.001f, 1e-7f);
    // The translation cancels out: the projection alone moves x by -1, and the root at 960 adds
    // 960 * 2 / 1920 = 1. In y, 540 * 2 / 1080 does the same.
    EXPECT_NEAR(projection[12], 0.0f, 1e-5f);
    EXPECT_NEAR(projection[13], 0.0f, 1e-5f);
    // The projection already carries the whole placement, so a view or world matrix other than
    // identity would apply it twice.
    EXPECT_EQ(device.GetViewMatrix(), Matrix4x4f::Identity());
    EXPECT_EQ(device.GetWorldMatrix(), Matrix4x4f::Identity());

    // A missing Clear shows that the set-up itself was skipped, and a negative display number must
    // be accepted as well.
    for (int display : {1, 5, -1})
    {
        device.ClearCalls();
        RenderOverlayCanvases(display);
        EXPECT_EQ(CallsNamed(device, "Clear"), 0u) << "display " << display << " has no overlay canvas";
    }
}

TEST_F(CanvasRendering, ACanvasUnderAFullyTransparentGroupSchedulesAndDrawsNothing)
{
    test::HostBufferSpyDevice device;
    Material* material = MakeAsset<Material>();
    Canvas& canvas = MakeCanvas("faded", nullptr, "CanvasGroup");
    canvas.SetRenderMode(kRenderModeOverlay);
    canvas.GetGameObject().QueryComponent<CanvasGroup>()->SetAlpha(0.0f);
    Graphic("quad", canvas.GetGameObject(), material);
    WillRenderCanvases();
    // The canvas drops out when batches are built, not when they are drawn, so the later steps
    // have nothing to skip.
    EXPECT_TRUE(canvas.GetBatchData().batches.empty());
    device.ClearCalls();
    RenderOverlayCanvases(0);
    EXPECT_EQ(CallsNamed(device, "SetProjectionMatrix"), 0u);
    EXPECT_EQ(CallsNamed(device, "DrawBuffers"), 0u);
}

TEST_F(CanvasRendering, TheDefaultUIMaterialsAreMadeOnceEachHiddenAndNamedUnlessThePipelineHasOne)
{
    Material* first = GetUIDefaultMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetUIDefaultMaterial(), first);
    EXPECT_EQ(std::string(first->GetName()), "Default UI Material");
    EXPECT_EQ(first->GetHideFlags(), kHideFlagsHiddenAndNotSaved);
    Material* etc1 = GetUIDefaultETC1Material();
    ASSERT_NE(etc1, nullptr);
    EXPECT_NE(etc1, first);
    EXPECT_EQ(std::string(etc1->GetName()), "ETC1 Supported UI Material");

    // A lambda without captures is needed for the plain function pointer, and it can use a static
    // local but not an ordinary one. The assignment stands apart from the initialiser so that a
    // repeated run gets its new material.
    static Material* s_Pipeline = nullptr;
    s_Pipeline = MakeAsset<Material>();
    SetRenderPipelineDefaultMaterialQuery([](DefaultMaterialKind kind) { return kind == kDefaultMaterialUI ? s_Pipeline : nullptr; });
    EXPECT_EQ(GetUIDefaultMaterial(), s_Pipeline);
    // The pipeline's answer replaces only the default material; the ETC1 one stays the same
    // object.
    EXPECT_EQ(GetUIDefaultETC1Material(), etc1);
    // The query is global, so it is taken out before the pipeline material goes away with the
    // test.
    SetRenderPipelineDefaultMaterialQuery(nullptr);
    EXPECT_EQ(GetUIDefaultMaterial(), first) << "the pipeline's answer is not cached";

    DestroyObjectImmediate(first);
    Material* again = GetUIDefaultMaterial();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->GetName()), "Default UI Material") << "a destroyed default is made again";
    // These two were not made through MakeAsset, so the test destroys them itself; the first
    // default is already gone.
    DestroyObjectImmediate(again);
    DestroyObjectImmediate(etc1);
}

void StartWatching(bool throwing)
{
    // The runtime takes a value-type argument by address, and a managed bool is one byte, hence a
    // local that lives through the call.
    uint8_t flag = throwing ? 1 : 0;
    test::CallScriptMethod(test::kUITestScriptsSlot, "Morix.UITests", "WillRenderWatch", "Start", {&flag});
}

std::string StopWatching()
{
    return test::ResultText(test::CallScriptMethod(test::kUITestScriptsSlot, "Morix.UITests", "WillRenderWatch", "Stop", {}));
}

TEST_F(CanvasRendering, ScriptsHearWillRenderCanvasesOncePerUpdateAndAThrowingHandlerStopsNothing)
{
    test::ScopedScriptingManager scripting;
    Material* material = MakeAsset<Material>();
    Canvas& canvas = MakeCanvas("canvas");
    canvas.SetRenderMode(kRenderModeOverlay);
    Graphic("quad", canvas.GetGameObject(), material);
    StartWatching(false);
    WillRenderCanvases();
    // Nothing changed since the first update, yet the event must fire again, which makes the count
    // 2.
    WillRenderCanvases();
    EXPECT_EQ(StopWatching(), "2");

    StartWatching(true);
    // The earlier updates left the batches clean. Marking the canvas dirty gives the throwing
    // update real work, so the checks at the end prove that it went on after the handler failed.
    canvas.SetDirty();
    {
        test::LogCapture log;
        WillRenderCanvases();
        EXPECT_TRUE(log.Contains("will-render handler failed"));
    }
    EXPECT_EQ(StopWatching(), "1");
    EXPECT_FALSE(canvas.GetInstructionList().IsDirty(kCanvasDirtyBatches)) << "the canvases still update";
    EXPECT_EQ(canvas.GetBatchData().batches.size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
