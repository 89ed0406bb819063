// The scriptable pipeline's internal calls from C# (ScriptablePipelineScripts.cs) on real Mono:
// the argument rules that throw before anything is recorded, the refusal of context addresses
// that are no live context's, what each command call records, pass names, the object lookups
// that never load, sort settings, attachments made by scripts, the records' layouts against
// the native ones, the registration tables against the declared calls, and the default
// material queries through the pipeline asset's methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/ScriptablePipeline/CullResultsQueries.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPassAttachment.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/ScriptablePipeline/ShadowMatrices.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs static C# methods of ScriptablePipelineScripts on Mono and compares the text they return
// with what the native side holds or expects. A native context reaches a script as a 64-bit
// address passed by pointer, and engine objects go as their managed wrappers, so one call can be
// checked from both ends. The fixture keeps one null device installed as both main and current
// device, and some tests swap in a spy or a back end for their own length and restore the globals
// afterwards. Arguments follow Mono's invoke convention: a value goes as a pointer to a local that
// must live through the call, a reference as the object itself.
std::string Call(const char* method, std::vector<void*> arguments = {})
{
    return test::CallForString("ScriptablePipelineScripts", method, arguments.empty() ? nullptr : arguments.data(),
                               static_cast<int>(arguments.size()));
}

// Splits at each newline. A final newline adds no extra entry and an empty text gives an empty
// vector, but an empty line in the middle is kept: "a\n\nb" becomes three entries.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Tests get the null device through the two global device pointers, and reach managed objects
// through M, which makes the wrapper on first use.
class ScriptablePipelineBindings : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&m_Device);
        SetCurrentGfxDevice(&m_Device);
    }
    // Both globals point at the member device, so they are cleared here, while the fixture that
    // holds it still exists.
    void TearDown() override
    {
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // The static cast relies on the type record passed to AddComponent being Camera's own. The
    // reference is valid only as long as the game object that carries the component.
    Camera& MakeCamera(const char* name)
    {
        GameObject* gameObject = Make(name);
        return *static_cast<Camera*>(AddComponent(*gameObject, Camera::GetStaticTypeRecord()));
    }
    static MonoObject* M(Object* object) { return GetOrCreateManagedObject(object); }
    // Finds a registrar by the start of its class list and returns its one-based position: a match
    // at index 0 gives 1, so 0 is free to mean that nothing matched. The result is the number that
    // RecordCoreRegistrarNames takes.
    static size_t RegistrarNumber(const char* classes)
    {
        // rfind with position 0 can match only at the start of the text, which makes this a prefix
        // test and not a search.
        for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
            if (std::string(GetCoreBindingRegistrars()[i].classes).rfind(classes, 0) == 0)
                return i + 1;
        return 0;
    }

    NullGfxDevice m_Device;
};

TEST_F(ScriptablePipelineBindings, RefusedCallsThrowBeforeAnythingIsRecorded)
{
    Camera& doomed = MakeCamera("Doomed");
    // The wrapper is fetched while the camera is alive. Destroying the game object afterwards
    // leaves the script holding a managed object whose native camera is gone, which is the case
    // under test.
    MonoObject* destroyed = M(&doomed);
    DestroyObjectImmediate(&doomed.GetGameObject());
    ScriptableRenderContext context;
    // The script receives the context as a plain integer, and the argument list holds the address
    // of this local, not the address of the context itself.
    int64_t address = reinterpret_cast<intptr_t>(&context);
    const std::string nullReference = "System.NullReferenceException|";
    const std::string staleContext =
        "System.ArgumentException|The ScriptableRenderContext is not valid: use the one passed to the render pipeline during its call";
    const std::string badCount = "System.ArgumentException|The state map count must lie between 0 and the length of the state map array";
    // Each line is the exception type, a bar and its message, in the order in which the script
    // makes the calls. An empty message leaves the bar at the end, so the whole text is compared
    // and not just the type.
    EXPECT_EQ(Lines(Call("Refusals", {&address, destroyed})),
              (std::vector<std::string>{nullReference, nullReference, nullReference, "System.NullReferenceException|GetRef", staleContext,
                                        badCount, badCount, staleContext}));
    EXPECT_EQ(context.GetCommandCount(), 0u) << "nothing recorded by a call that threw";
}

TEST_F(ScriptablePipelineBindings, EachCommandCallRecordsOneCommandAndRefusesDeadCullsAtPlayback)
{
    Camera& camera = MakeCamera("Recorder");
    ScriptableRenderContext context;
    int64_t address = reinterpret_cast<intptr_t>(&context);
    Call("RecordEach", {&address, M(&camera)});
    // The count has to be read before Submit, because playback empties the list.
    EXPECT_EQ(context.GetCommandCount(), 5u);
    // The capture begins after recording, so the two refusals expected below belong to playback:
    // recording a draw with a dead cull result is accepted, and the complaint comes when the
    // command runs.
    test::LogCapture log;
    context.Submit();
    EXPECT_TRUE(log.Contains("A valid CullResults must be assigned to DrawRenderers"));
    EXPECT_TRUE(log.Contains("A valid CullResults must be assigned to DrawShadows"));
    // The refused draws are consumed like the other commands; a second Submit would not meet them
    // again.
    EXPECT_EQ(context.GetCommandCount(), 0u);
}

TEST_F(ScriptablePipelineBindings, PassNamesAreShaderTagIdsAndNullIsTheEmptyName)
{
    // The expected id is asked of the native tag table, so the test does not depend on the order
    // in which tags were registered. The final 0 is the id that the null name shares with the
    // empty one.
    EXPECT_EQ(Call("PassNames"), "same " + std::to_string(ShaderTagToID("Always")) + " 0");
    int32_t unlit = 0;
    void* arguments[] = {NewManagedString("SRPDEFAULTUNLIT")};
    // This call returns a boxed int and not a string, hence the direct CallTestMethod and the
    // unboxing.
    unlit = test::Unboxed<int32_t>(test::CallTestMethod("ScriptablePipelineScripts", "PassNameId", arguments, 1));
    EXPECT_EQ(unlit, ShaderTagToID("SRPDEFAULTUNLIT"));
}

TEST_F(ScriptablePipelineBindings, ObjectLookupsFindOnlyLoadedObjectsOfTheirType)
{
    GameObject* lit = Make("Lit");
    auto* light = static_cast<Light*>(AddComponent(*lit, Light::GetStaticTypeRecord()));
    int32_t id = light->GetInstanceID();
    // One id goes through all three lookups, and the answers come back as light, probe and
    // texture. The two nulls show that the type is checked as well as the id.
    EXPECT_EQ(Call("Lookups", {&id}), "light null null") << "a light is neither a probe nor a texture";
    int32_t unknown = 987654;
    EXPECT_EQ(Call("Lookups", {&unknown}), "null null null");
    // Looking the id up again on the native side shows that the failed lookups left no object
    // behind under it.
    EXPECT_EQ(DereferenceInstanceID(unknown), nullptr) << "nothing was loaded";
}

TEST_F(ScriptablePipelineBindings, SortSettingsComeFromTheCamera)
{
    Camera& camera = MakeCamera("Sorter");
    camera.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    struct Row
    {
        int32_t sortMode;
        bool orthographic;
        const char* expected;
    };
    // The first three numbers are the camera's position and the last is the orthographic flag.
    // Mode 0 follows the camera's projection, giving 0 and then 1; mode 1 forces 0 although the
    // camera is orthographic, and mode 2 forces 1 although it is not.
    const Row rows[] = {{0, false, "1 2 3 0 0"}, {0, true, "1 2 3 0 1"}, {1, true, "1 2 3 0 0"}, {2, false, "1 2 3 0 1"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.expected);
        camera.SetTransparencySortMode(static_cast<TransparencySortMode>(row.sortMode));
        camera.SetOrthographic(row.orthographic);
        EXPECT_EQ(Call("SortSettings", {M(&camera)}), row.expected);
    }
}

// Behind a client the device form is the back end's: here a back end whose clip y points down and
// whose depth runs from 1 to 0.
class ClipYDownDevice : public NullGfxDevice
{
public:
    // Negates the caller's flag before the shared conversion, so a request without inversion gets
    // its y row flipped. The call names GfxDevice explicitly and so goes past any version in
    // NullGfxDevice.
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY) override
    {
        GfxDevice::CalculateDeviceProjectionMatrix(matrix, openGLConventions, !invertY);
    }
};

TEST_F(ScriptablePipelineBindings, SortSettingsTakeTheBackEndsDeviceProjection)
{
    // The whole structure is copied, since the two fields changed next belong to process-wide
    // state that other tests read.
    const GraphicsCapabilities saved = GraphicsCapabilitiesInstance();
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    GraphicsCapabilitiesInstance().usesReverseZ = true;
    ClipYDownDevice backend;
    SetBackendGfxDevice(&backend);
    Camera& camera = MakeCamera("Sorter");
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    // The camera at the origin looks down -z: the view flips z only.
    const float y = -projection.Get(1, 1);
    // Reversed depth turns clip z into half of w minus z, so the row becomes -0.5 times row 2 plus
    // 0.5 times row 3, and the outer minus is the view's z flip. With near 1 and far 3 the entries
    // are -2 and -1, giving 1 - 0.5 = 0.5 and then -0.5.
    const float z = -(-0.5f * projection.Get(2, 2) + 0.5f * projection.Get(3, 2));
    std::ostringstream expected;
    expected << y << " " << z;
    // The script must run while the back end and the changed capabilities are still in place; only
    // its text is kept for later.
    const std::string got = Call("SortSettingsDeviceRows", {M(&camera)});
    // The back end is a local object, so the global pointer to it is dropped before the function
    // ends, and before the comparisons.
    SetBackendGfxDevice(nullptr);
    GraphicsCapabilitiesInstance() = saved;
    // Starting from zero makes an empty answer fail below, because the y scale of a camera
    // projection is not zero. The raw text is then printed with the failure.
    float gotY = 0.0f;
    float gotZ = 0.0f;
    std::istringstream(got) >> gotY >> gotZ;
    EXPECT_NEAR(gotY, y, 1e-5f) << got;
    EXPECT_NEAR(gotZ, z, 1e-5f) << got;
}

TEST_F(ScriptablePipelineBindings, AttachmentsMadeByScriptsKeepTheirValuesAndThrowOnceDestroyed)
{
    EXPECT_EQ(Call("Attachment"), "2 3 1 1 | 1 0 0.5 0.5 3 Type 2 NameID -1 InstanceID 0 bound");
    // The script still holds the managed attachment after its native object is destroyed. Using it
    // then raises the null reference with an empty message, which is why the text ends in a bar.
    EXPECT_EQ(Call("AttachmentAndDestroy"), "bound System.NullReferenceException|");
}

// The device's passes as they begin: each pass's first attachment surface.
class PassSpyDevice : public NullGfxDevice
{
public:
    // A pass without attachments is entered as null, which keeps one entry for each pass begun.
    // The call is then forwarded, so the null device's own handling of the pass still runs.
    void BeginRenderPassImpl(const RenderPassSetup& pass) override
    {
        firstSurfaces.push_back(pass.attachments.empty() ? nullptr : pass.attachments[0].surface);
        NullGfxDevice::BeginRenderPassImpl(pass);
    }
    // Borrowed pointers, used for comparing identity only; the surfaces belong to their textures.
    std::vector<const RenderSurfaceBase*> firstSurfaces;
};

// A script names a temporary by its property with the one kind the engine resolves temporaries
// by, in command buffers and render passes alike: the pass it records reaches the device on the
// temporary's surface, with no message.
TEST_F(ScriptablePipelineBindings, APassOnATemporaryNamedByAScriptDrawsIntoThatTemporary)
{
    // Declared ahead of the restoring object, so it is destroyed after it: the current device has
    // stopped pointing at the spy by the time the spy goes.
    PassSpyDevice spy;
    // The spy and the capabilities a render texture needs, until the test ends.
    struct Restore
    {
        GfxDevice* device;
        // The default initializer copies the capabilities at the moment the object is built, so
        // this must happen before the edits further down.
        GraphicsCapabilities caps = GraphicsCapabilitiesInstance();
        // A destructor does the restoring because a failed ASSERT returns from the test at once
        // and would skip plain statements at its end.
        ~Restore()
        {
            GraphicsCapabilitiesInstance() = caps;
            SetCurrentGfxDevice(device);
        }
    } restore{&m_Device};
    SetCurrentGfxDevice(&spy);
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // These settings let a 16 by 16 texture be created whatever capabilities an earlier test left:
    // the size limit is far above 16 and every format is marked as supported.
    caps.maxRenderTextureSize = 4096;
    caps.npotRenderTextureSupport = 2;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(&RenderTexture::s_TypeRecord, &RenderTexture::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    texture->SetWidth(16);
    texture->SetHeight(16);
    ASSERT_TRUE(texture->Create());
    // Without this check the final comparison could pass for the wrong reason: the spy also writes
    // null for a pass with no attachment, and that would equal a null surface here.
    ASSERT_NE(texture->GetColorSurfaceHandle(), nullptr);
    ScriptableRenderContext context;
    // The temporary is entered under the id of its property name. The script passes only the name,
    // so finding the texture depends on both sides reaching the same id.
    context.GetTemporaries().push_back(TempRTPair{ShaderPropertyNameToID("_PassTemporary"), texture});
    int64_t address = reinterpret_cast<intptr_t>(&context);
    int32_t size = 16;
    void* arguments[] = {&address, NewManagedString("_PassTemporary"), &size};
    MonoObject* managed = test::CallTestMethod("ScriptablePipelineScripts", "NamedTemporaryPass", arguments, 3);
    // The cast trusts the script to return an attachment. A null return is carried on as a null
    // pointer, which the next check reports.
    auto* attachment = static_cast<RenderPassAttachment*>(managed != nullptr ? GetManagedObjectNativePointer(managed) : nullptr);
    ASSERT_NE(attachment, nullptr);
    // The same field is compared with both constants, which holds only while the two have equal
    // values. If they drift apart, a target named in a command buffer and one named in a render
    // pass would no longer be resolved alike.
    EXPECT_EQ(attachment->loadStoreTarget.kind, kRenderPassTargetTemporary);
    EXPECT_EQ(attachment->loadStoreTarget.kind, kBuiltinTargetPropertyName);
    EXPECT_EQ(attachment->loadStoreTarget.nameId, ShaderPropertyNameToID("_PassTemporary"));
    test::LogCapture log;
    context.Submit();
    // GoogleTest evaluates the streamed part only when the check fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    // Comparing whole vectors also fixes the count: exactly one pass began, on this texture's
    // colour surface.
    EXPECT_EQ(spy.firstSurfaces, (std::vector<const RenderSurfaceBase*>{texture->GetColorSurfaceHandle()}));
    EXPECT_FALSE(context.IsInRenderPass()) << "the script's pass ended";
    // Not the context's to release.
    context.GetTemporaries().clear();
    // The script made this attachment, but the test ends its life, and does so only after Submit
    // has played the pass.
    DestroyObjectImmediate(attachment);
    Object::Delete(texture);
}

// Builds the list from the native structures, in the same order as the script prints its own.
// Managed and native names often differ, so a pair is matched by its place in the list: a new
// entry must go in at the same position on both sides.
TEST_F(ScriptablePipelineBindings, ManagedRecordsHaveTheNativeLayouts)
{
    std::vector<std::string> expected;
    // Sizes and offsets share one form, the name, a space and a number, so a structure of 16 bytes
    // named X gives "X 16".
    auto size = [&](const char* name, size_t bytes) { expected.push_back(std::string(name) + " " + std::to_string(bytes)); };
    auto field = [&](const char* name, size_t offset) { expected.push_back(std::string(name) + " " + std::to_string(offset)); };
    size("DrawRendererSettings", sizeof(DrawRendererSettings));
    field("DrawRendererSettings.sorting", offsetof(DrawRendererSettings, worldToCamera));
    field("DrawRendererSettings.shaderPassNames", offsetof(DrawRendererSettings, shaderPassNames));
    field("DrawRendererSettings.rendererConfiguration", offsetof(DrawRendererSettings, perObjectData));
    field("DrawRendererSettings.flags", offsetof(DrawRendererSettings, flags));
    field("DrawRendererSettings.m_OverrideMaterialInstanceId", offsetof(DrawRendererSettings, overrideMaterial));
    field("DrawRendererSettings.m_OverrideMaterialPassIdx", offsetof(DrawRendererSettings, overridePassIndex));
    // The managed side nests the sort settings in a record of their own, while the native
    // structure has the same fields inline at its front. The size of the nested record is
    // therefore the offset of the first native field after it, and the offsets below are taken
    // from the start of the outer structure.
    size("DrawRendererSortSettings", offsetof(DrawRendererSettings, shaderPassNames));
    field("DrawRendererSortSettings.cameraPosition", offsetof(DrawRendererSettings, cameraPosition));
    field("DrawRendererSortSettings.flags", offsetof(DrawRendererSettings, sortFlags));
    field("DrawRendererSortSettings.m_SortOrthographic", offsetof(DrawRendererSettings, sortOrthographic));
    field("DrawRendererSortSettings.previousVPMatrix", offsetof(DrawRendererSettings, previousViewProjection));
    field("DrawRendererSortSettings.nonJitteredVPMatrix", offsetof(DrawRendererSettings, nonJitteredViewProjection));
    size("FilterRenderersSettings", sizeof(DrawRenderersFilter));
    field("FilterRenderersSettings.m_LayerMask", offsetof(DrawRenderersFilter, layerMask));
    size("DrawShadowsSettings", sizeof(DrawShadowsSettings));
    field("DrawShadowsSettings.lightIndex", offsetof(DrawShadowsSettings, lightIndex));
    field("DrawShadowsSettings.splitData", offsetof(DrawShadowsSettings, splitData));
    size("ShadowSplitData", sizeof(ShadowSplitData));
    field("ShadowSplitData.cullingSphere", offsetof(ShadowSplitData, cullingSphere));
    size("VisibleLight", sizeof(ScriptVisibleLight));
    field("VisibleLight.finalColor", offsetof(ScriptVisibleLight, finalColor));
    field("VisibleLight.screenRect", offsetof(ScriptVisibleLight, screenRect));
    field("VisibleLight.localToWorld", offsetof(ScriptVisibleLight, localToWorld));
    field("VisibleLight.range", offsetof(ScriptVisibleLight, range));
    field("VisibleLight.spotAngle", offsetof(ScriptVisibleLight, spotAngle));
    field("VisibleLight.instanceId", offsetof(ScriptVisibleLight, lightInstanceID));
    field("VisibleLight.flags", offsetof(ScriptVisibleLight, flags));
    size("VisibleReflectionProbe", sizeof(ScriptVisibleReflectionProbe));
    field("VisibleReflectionProbe.localToWorld", offsetof(ScriptVisibleReflectionProbe, localToWorld));
    field("VisibleReflectionProbe.hdr", offsetof(ScriptVisibleReflectionProbe, decodeValues));
    field("VisibleReflectionProbe.center", offsetof(ScriptVisibleReflectionProbe, boxOffset));
    field("VisibleReflectionProbe.blendDistance", offsetof(ScriptVisibleReflectionProbe, blendDistance));
    field("VisibleReflectionProbe.importance", offsetof(ScriptVisibleReflectionProbe, importance));
    field("VisibleReflectionProbe.boxProjection", offsetof(ScriptVisibleReflectionProbe, boxProjection));
    field("VisibleReflectionProbe.instanceId", offsetof(ScriptVisibleReflectionProbe, probeInstanceID));
    field("VisibleReflectionProbe.textureId", offsetof(ScriptVisibleReflectionProbe, textureInstanceID));
    size("ScriptableCullingParameters", sizeof(ScriptableCullingParameters));
    field("ScriptableCullingParameters.m_IsOrthographic", offsetof(ScriptableCullingParameters, isOrthographic));
    field("ScriptableCullingParameters.m_CullingPlaneCount", offsetof(ScriptableCullingParameters, cullingPlaneCount));
    field("ScriptableCullingParameters.m_CullingMask", offsetof(ScriptableCullingParameters, cullingMask));
    field("ScriptableCullingParameters.m_ShadowDistance", offsetof(ScriptableCullingParameters, shadowDistance));
    field("ScriptableCullingParameters.m_CullingFlags", offsetof(ScriptableCullingParameters, cullingFlags));
    field("ScriptableCullingParameters.m_ReflectionProbeSortOptions", offsetof(ScriptableCullingParameters, probeSortMode));
    size("RenderStateBlock", sizeof(DrawRenderersStateBlock));
    field("RenderStateBlock.m_RasterState", offsetof(DrawRenderersStateBlock, rasterState));
    field("RenderStateBlock.m_DepthState", offsetof(DrawRenderersStateBlock, depthState));
    field("RenderStateBlock.m_StencilState", offsetof(DrawRenderersStateBlock, stencilState));
    field("RenderStateBlock.m_StencilReference", offsetof(DrawRenderersStateBlock, stencilReference));
    field("RenderStateBlock.m_Mask", offsetof(DrawRenderersStateBlock, mask));
    size("BlendState", sizeof(ScriptBlendState));
    // The offset of the second element checks the array's stride: it lies one whole
    // ScriptRenderTargetBlendState after the first, so padding on one side only would show here.
    field("BlendState.m_BlendState1", offsetof(ScriptBlendState, renderTargets[1]));
    field("BlendState.m_SeparateMRTBlendStates", offsetof(ScriptBlendState, separateRenderTargetBlend));
    field("BlendState.m_AlphaToMask", offsetof(ScriptBlendState, alphaToMask));
    size("RenderTargetBlendState", sizeof(ScriptRenderTargetBlendState));
    field("RenderTargetBlendState.m_SourceColorBlendMode", offsetof(ScriptRenderTargetBlendState, sourceColor));
    field("RenderTargetBlendState.m_DestinationColorBlendMode", offsetof(ScriptRenderTargetBlendState, destinationColor));
    field("RenderTargetBlendState.m_SourceAlphaBlendMode", offsetof(ScriptRenderTargetBlendState, sourceAlpha));
    field("RenderTargetBlendState.m_DestinationAlphaBlendMode", offsetof(ScriptRenderTargetBlendState, destinationAlpha));
    field("RenderTargetBlendState.m_ColorBlendOperation", offsetof(ScriptRenderTargetBlendState, colorOperation));
    field("RenderTargetBlendState.m_AlphaBlendOperation", offsetof(ScriptRenderTargetBlendState, alphaOperation));
    size("RasterState", sizeof(ScriptRasterState));
    field("RasterState.m_OffsetUnits", offsetof(ScriptRasterState, depthBias));
    field("RasterState.m_OffsetFactor", offsetof(ScriptRasterState, slopeScaledDepthBias));
    field("RasterState.m_DepthClip", offsetof(ScriptRasterState, depthClip));
    size("DepthState", sizeof(ScriptDepthState));
    field("DepthState.m_CompareFunction", offsetof(ScriptDepthState, depthFunction));
    size("StencilState", sizeof(ScriptStencilState));
    field("StencilState.m_ReadMask", offsetof(ScriptStencilState, readMask));
    field("StencilState.m_WriteMask", offsetof(ScriptStencilState, writeMask));
    // The managed fields are flat while the native ones sit in front and back sub-structures, so
    // the offsets reach through the nested member.
    field("StencilState.m_CompareFunctionFront", offsetof(ScriptStencilState, front.compare));
    field("StencilState.m_ZFailOperationFront", offsetof(ScriptStencilState, front.depthFailOperation));
    field("StencilState.m_CompareFunctionBack", offsetof(ScriptStencilState, back.compare));
    field("StencilState.m_ZFailOperationBack", offsetof(ScriptStencilState, back.depthFailOperation));
    size("RenderStateMapping", sizeof(DrawRenderersStateOverride));
    field("RenderStateMapping.m_StateBlock", offsetof(DrawRenderersStateOverride, block));
    size("RenderTargetIdentifier", sizeof(RenderPassTargetIdentifier));
    // The comparison is of complete lists, so an entry added, dropped or moved on one side fails
    // as surely as a wrong number.
    EXPECT_EQ(Lines(Call("Layouts")), expected);
}

TEST_F(ScriptablePipelineBindings, EveryDeclaredInternalCallIsRegisteredOnce)
{
    // The registrars are found by class name, so adding another one to the core list does not
    // disturb this test.
    const size_t table = RegistrarNumber("Experimental.Rendering.CullResults");
    const size_t passes = RegistrarNumber("Experimental.Rendering.ScriptableRenderContext");
    const size_t attachments = RegistrarNumber("Experimental.Rendering.RenderPassAttachment");
    // Zero means not found and is no registrar's number, so the test stops here before using it.
    ASSERT_NE(table, 0u);
    ASSERT_NE(passes, 0u);
    ASSERT_NE(attachments, 0u);
    // The script reports the calls of two registrars as a single list, so their names are joined
    // before comparing.
    std::vector<std::string> registered = test::RecordCoreRegistrarNames(table);
    for (const std::string& name : test::RecordCoreRegistrarNames(passes))
        registered.push_back(name);
    std::vector<std::string> declared = Lines(Call("CallNames", {NewManagedString("table")}));
    // Only membership matters here, so both lists are sorted. Sorting also puts equal names side
    // by side, which the duplicate check below needs.
    std::sort(declared.begin(), declared.end());
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(declared, registered);
    // Needed besides the equality above, which would still hold if a name stood twice in both
    // lists.
    EXPECT_EQ(std::adjacent_find(registered.begin(), registered.end()), registered.end());

    std::vector<std::string> attachmentCalls = test::RecordCoreRegistrarNames(attachments);
    std::vector<std::string> attachmentDeclared = Lines(Call("CallNames", {NewManagedString("attachment")}));
    std::sort(attachmentCalls.begin(), attachmentCalls.end());
    std::sort(attachmentDeclared.begin(), attachmentDeclared.end());
    EXPECT_EQ(attachmentDeclared, attachmentCalls);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
