// Renderer and MeshRenderer from C# scripts (RendererScripts.cs) on real Mono: settings kept to
// their bits, the 16-bit sorting order, stored references with destroyed ones read as none,
// static batching and the rendering transform's matrices, lightmaps with the refused lightmap
// kind, material array copies, the destroyed renderer, and the renderer module's registrar in
// its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Floats = std::vector<float>;

// Gives a test one MeshRenderer on a game object at a known position, already in the renderable
// scene. Tests change it through the C# methods of RendererScripts and then check the native
// renderer, its render data or its scene node.
class RendererModuleBindings : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the scene
        // and the renderer without checking them again.
        ASSERT_NE(GetRenderableScenePtr(), nullptr);
        GameObject* gameObject = Make("Drawn");
        // Three different non-zero coordinates with mixed signs, so that the matrix test can tell
        // axes and directions apart.
        gameObject->QueryTransform()->SetPosition(Vector3f(5.0f, -3.0f, 2.0f));
        renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, &MeshRenderer::s_TypeRecord));
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override
    {
        // Assets are looked up by ID, which passes over one that is already destroyed.
        for (InstanceID id : m_Assets)
            if (Object* object = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(object);
        // Runs after the assets are gone, so that changes still waiting in the scene are not
        // carried over into the next test.
        GetRenderableScene().ApplyPendingChanges();
    }
    // Makes a registered, named asset without loading anything and records it for TearDown. T
    // needs a static s_TypeRecord and a SetName; the name is what the scripts print when they
    // describe a reference.
    template<class T>
    T* MakeAsset(const char* name)
    {
        auto* asset = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        asset->SetName(name);
        m_Assets.push_back(asset->GetInstanceID());
        return asset;
    }
    template<class... Arguments>
    static std::string Renderers(const char* method, Arguments... arguments)
    {
        return ScriptOf("RendererScripts", method, arguments...);
    }
    // Needs a live renderer. Tests that destroy it fetch the wrapper beforehand and keep it in a
    // local.
    MonoObject* Managed() { return GetOrCreateManagedObject(renderer); }
    // Meant for existing objects; where a script should receive null, the tests pass a typed null
    // MonoObject pointer instead.
    static MonoObject* M(Object* object) { return GetOrCreateManagedObject(object); }

    // Owned by its game object and not by the fixture. A test that destroys it sets this to null
    // so the dangling pointer is not used again.
    MeshRenderer* renderer = nullptr;
    std::vector<InstanceID> m_Assets;
};

TEST_F(RendererModuleBindings, SettingsKeepTheirBitsAndTheSortingOrderSixteen)
{
    struct Case
    {
        int32_t shadows;
        bool receive;
        int32_t motion, lightProbes, reflections, order;
        bool occludee;
        const char* expected;
    };
    // The four mode settings keep their lowest two bits: 5 becomes 1, 6 becomes 2 and 7 becomes 3.
    // The sorting order is cut to a signed 16-bit number, so 40000 reads back as 40000 - 65536 =
    // -25536 and -40000 as 25536. The case with -3 shows a negative order that fits.
    const Case cases[] = {
        {2, false, 2, 6, 7, 40000, false, "2 False 2 2 3 -25536 False"},
        {5, true, 5, 1, 0, -3, true, "1 True 1 1 0 -3 True"},
        {3, false, 0, 0, 2, -40000, true, "3 False 0 0 2 25536 True"},
    };
    for (const Case& c : cases)
    {
        int32_t shadows = c.shadows, motion = c.motion, lightProbes = c.lightProbes, reflections = c.reflections, order = c.order;
        bool receive = c.receive, occludee = c.occludee;
        EXPECT_EQ(Renderers("Settings", Managed(), &shadows, &receive, &motion, &lightProbes, &reflections, &order, &occludee), c.expected);
        const RendererRenderData& data = renderer->GetRenderData();
        // The render data must hold the same cut value that the script reads, for example 2 for a
        // requested 6.
        EXPECT_EQ(data.GetLightProbeUsage(), uint32_t(c.lightProbes & 3));
        // Adding 0x8000 turns the signed order into an unsigned one that sorts the same way:
        // -25536 becomes 7232, -3 becomes 32765 and 25536 becomes 58304. The low 16 bits of the
        // key hold this number.
        EXPECT_EQ(data.sortingKey & 0xFFFFu, uint32_t((int16_t(c.order) + 0x8000) & 0xFFFF)) << "the key follows the stored order";
        // The scene handle is used to fetch a node on the next line, which makes sense only for a
        // renderer that is in the scene.
        ASSERT_TRUE(renderer->IsInScene());
        const SceneNode& node = GetRenderableScene().GetNode(renderer->GetSceneHandle());
        EXPECT_EQ(node.dynamicOccludee, c.occludee ? 1 : 0) << "the scene node hears of the occludee bit";
    }
}

TEST_F(RendererModuleBindings, EnablingMovesTheRendererInAndOutOfTheScene)
{
    // Disabling comes first because SetUp leaves the renderer in the scene. The result is checked
    // with no scene update in between, so removal and insertion must take effect during the
    // setter.
    bool enabled = false;
    EXPECT_EQ(Renderers("EnabledAndVisible", Managed(), &enabled), "False False");
    EXPECT_FALSE(renderer->IsInScene());
    enabled = true;
    EXPECT_EQ(Renderers("EnabledAndVisible", Managed(), &enabled), "True False") << "in the scene, not yet seen by a camera";
    EXPECT_TRUE(renderer->IsInScene());
}

TEST_F(RendererModuleBindings, UnknownSortingLayersSelectTheDefaultAndBadIDsAreRefused)
{
    int32_t id = 12345;
    // Created before the script call so that it catches the error for the unknown ID. That ID is
    // refused, and the layer stays at the default.
    test::LogCapture log;
    EXPECT_EQ(Renderers("SortingLayer", Managed(), NewManagedString("NoSuchLayer"), &id), "Default 0 0");
    EXPECT_TRUE(log.Contains("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."));
    // 0x1005 is 4101, one bit more than the field can hold; dropping 4096 leaves 5. The group ID
    // still reads 7, so the lost bit does not spill into it.
    int32_t groupID = 7, groupOrder = 0x1005;
    EXPECT_EQ(Renderers("SortingGroup", Managed(), &groupID, &groupOrder), "7 5") << "the order in the group has 12 bits";
    EXPECT_EQ(renderer->GetSortingGroupID(0), 7u);
    EXPECT_EQ(renderer->GetSortingGroupOrder(0), 5u);
}

TEST_F(RendererModuleBindings, ReferencesAreStoredAsIDsAndDestroyedOnesReadAsNone)
{
    GameObject* anchor = Make("Anchor");
    GameObject* volume = Make("Volume");
    GameObject* root = Make("Root");
    EXPECT_EQ(Renderers("References", Managed(), M(anchor->QueryTransform()), M(volume), M(root->QueryTransform())), "Anchor Volume Root");
    // Anchor and batch root are stored as the ID of the Transform component, whereas the volume
    // override is stored as the ID of the game object.
    EXPECT_EQ(renderer->GetProbeAnchor(), anchor->QueryTransform()->GetInstanceID());
    EXPECT_EQ(renderer->GetProbeVolumeOverride(), volume->GetInstanceID());
    EXPECT_EQ(renderer->GetStaticBatchRoot(), root->QueryTransform()->GetInstanceID());

    // Set from destroyed objects: nothing is stored.
    MonoObject* deadAnchor = M(anchor->QueryTransform());
    // The wrappers are taken while the objects live, since they are made from the native pointers
    // that the next lines invalidate.
    MonoObject* deadVolume = M(volume);
    MonoObject* deadRoot = M(root->QueryTransform());
    DestroyObjectImmediate(anchor);
    DestroyObjectImmediate(volume);
    DestroyObjectImmediate(root);
    EXPECT_EQ(Renderers("References", Managed(), deadAnchor, deadVolume, deadRoot), "null null null");
    // The three fields held the IDs of the old objects. Reading 0 now means that a destroyed
    // object is stored as none and its stale ID is not kept.
    EXPECT_EQ(renderer->GetProbeAnchor(), 0);
    EXPECT_EQ(renderer->GetProbeVolumeOverride(), 0);
    EXPECT_EQ(renderer->GetStaticBatchRoot(), 0);
}

TEST_F(RendererModuleBindings, StaticBatchingPicksTheTransformTheMatricesComeFrom)
{
    Mesh* mesh = MakeAsset<Mesh>("Batch");
    // The mesh is set before both StaticBatch calls, yet the script reports 0 for the first and
    // the mesh ID for the second. The difference comes from the batch state and not from the mesh.
    renderer->SetMeshID(mesh->GetInstanceID());
    // A count of 0 means not batched, whatever the first index is; 2 is passed to show that it
    // does not matter.
    int32_t first = 2, count = 0;
    EXPECT_EQ(Renderers("StaticBatch", Managed(), &first, &count), "False 0");
    // The script returns the translation of the local-to-world matrix followed by that of its
    // inverse. With no rotation or scale the inverse is the negated position: 5, -3, 2 and then
    // -5, 3, -2.
    EXPECT_EQ(test::ElementsOf<float>(test::ScriptResult("RendererScripts", "Matrices", Managed())), (Floats{5, -3, 2, -5, 3, -2}))
        << "not batched: the renderer's own transform";

    first = 0;
    count = 1;
    EXPECT_EQ(Renderers("StaticBatch", Managed(), &first, &count), "True " + std::to_string(mesh->GetInstanceID()));
    // The game object still stands at (5, -3, 2), so the zeros show that its own transform is left
    // out once the renderer is batched.
    EXPECT_EQ(test::ElementsOf<float>(test::ScriptResult("RendererScripts", "Matrices", Managed())), (Floats{0, 0, 0, 0, 0, 0}))
        << "batched without a root: the identity";

    GameObject* root = Make("Root");
    root->QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 4.0f));
    // Setting the root is enough to change the matrices: they now follow the root at (1, 2, 4)
    // without another StaticBatch call.
    renderer->SetStaticBatchRoot(root->QueryTransform()->GetInstanceID());
    EXPECT_EQ(test::ElementsOf<float>(test::ScriptResult("RendererScripts", "Matrices", Managed())), (Floats{1, 2, 4, -1, -2, -4}));
    // Lets go of the mesh before TearDown destroys it.
    renderer->SetMeshID(0);
}

TEST_F(RendererModuleBindings, LightmapIndicesAndScaleOffsetsOfBothKinds)
{
    // Index 3 goes to the static lightmap, while -1 means that there is no realtime one.
    int32_t index = 3, realtime = -1;
    float scale = 0.5f;
    EXPECT_EQ(Renderers("Lightmaps", Managed(), &index, &realtime, &scale), "3 -1 0.5 0.5 1");
    // Scale one and offset zero is the untouched value, so the script's 0.5 reached the static
    // lightmap without leaking into the dynamic one.
    EXPECT_EQ(renderer->GetRenderData().lightmapST[kLightmapDynamic], Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    // Cut to 16 bits, 70000 would turn into the valid-looking index 4464. Reading -1 shows that it
    // is refused and replaced by none, and the log says why.
    index = 70000;
    test::LogCapture log;
    EXPECT_EQ(Renderers("Lightmaps", Managed(), &index, &realtime, &scale), "-1 -1 0.5 0.5 1");
    EXPECT_TRUE(log.Contains("Lightmap index must be less than 65535"));
}

// A lightmap kind other than static or dynamic would read or write past the renderer's two
// lightmaps: it is refused before anything, on a live renderer and a destroyed one alike.
TEST_F(RendererModuleBindings, AMadeUpLightmapKindIsRefusedBeforeTheRenderer)
{
    // A copy and not a reference, so that it still holds the old values after the script has tried
    // to write.
    const RendererRenderData before = renderer->GetRenderData();
    const std::string refused = "System.ArgumentException|Invalid lightmap index kind 2: use 0 (static) or 1 (dynamic)";
    // The script makes four calls with the given kind and joins their results, so the same error
    // is expected four times.
    const std::string allFour = refused + "; " + refused + "; " + refused + "; " + refused;
    int32_t kind = 2;
    EXPECT_EQ(Renderers("LightmapKind", Managed(), &kind), allFour);
    // Both real lightmaps are compared, since a write with kind 2 must not land in either of them.
    for (int which = 0; which < 2; ++which)
    {
        EXPECT_EQ(renderer->GetRenderData().lightmapIndex[which], before.lightmapIndex[which]);
        EXPECT_EQ(renderer->GetRenderData().lightmapST[which], before.lightmapST[which]);
    }
    // A negative kind is refused too, and the message names the value that was passed. One match
    // is enough here, as the full text was checked with kind 2.
    kind = -1;
    EXPECT_NE(Renderers("LightmapKind", Managed(), &kind).find("Invalid lightmap index kind -1"), std::string::npos);

    MonoObject* managed = Managed();
    // Destroys the component alone; its game object remains and is left to the base fixture.
    DestroyObjectImmediate(renderer);
    renderer = nullptr;
    kind = 2;
    // With both the kind and the renderer invalid, the argument error wins, which shows that the
    // kind is checked before the renderer is looked up.
    EXPECT_EQ(Renderers("LightmapKind", managed, &kind), allFour);
    // With a valid kind the check passes, and the calls then fail on the missing renderer instead.
    kind = 1;
    const std::string dead = "System.NullReferenceException|";
    EXPECT_EQ(Renderers("LightmapKind", managed, &kind), dead + "; " + dead + "; " + dead + "; " + dead);
}

TEST_F(RendererModuleBindings, ADestroyedRendererThrowsWithoutAMessage)
{
    // Fetched before the destruction, because Managed() reads the renderer member. Nothing follows
    // the bar in the expected text because the exception has an empty message.
    MonoObject* managed = Managed();
    DestroyObjectImmediate(renderer);
    renderer = nullptr;
    EXPECT_EQ(Renderers("ReceiveShadowsOff", managed), "System.NullReferenceException|");
    EXPECT_EQ(Renderers("SortingOrderOf", managed), "System.NullReferenceException|");
}

TEST_F(RendererModuleBindings, MaterialArraysAreCopiesAndSettingTheFirstKeepsTheSlots)
{
    Material* a = MakeAsset<Material>("A");
    Material* b = MakeAsset<Material>("B");
    Material* c = MakeAsset<Material>("C");
    renderer->SetMaterialCount(2);
    renderer->SetMaterialID(0, a->GetInstanceID());
    renderer->SetMaterialID(1, b->GetInstanceID());
    // The script puts C into the array it was given and reads the renderer again. Slot 1 must
    // still be B natively, so writing to the returned array does not write to the renderer.
    EXPECT_EQ(Renderers("SharedMaterialCopies", Managed(), M(c)), "2 A C 2") << "the returned array is the script's own";
    EXPECT_EQ(renderer->GetMaterialID(1), b->GetInstanceID());

    // Growing from two slots to three adds an empty one. Setting the first material must neither
    // shrink the list nor disturb the others, hence A, B and null.
    renderer->SetMaterialCount(3);
    EXPECT_EQ(Renderers("SetFirst", Managed(), M(a)), "3 A B null");
    EXPECT_EQ(Renderers("ClearMaterials", Managed()), "0 null");
    EXPECT_EQ(renderer->GetMaterialCount(), 0) << "a null array leaves no slots";
    // With no slots left, setting the first material has to make one, so the count goes from 0 to
    // 1.
    EXPECT_EQ(Renderers("SetFirst", Managed(), M(b)), "1 B");
}

TEST_F(RendererModuleBindings, AMeshRendererTakesAdditionalVertexStreams)
{
    Mesh* streams = MakeAsset<Mesh>("Streams");
    EXPECT_EQ(Renderers("Streams", Managed(), M(streams)), "Streams");
    EXPECT_EQ(renderer->GetAdditionalVertexStreamsID(), streams->GetInstanceID());
    // Null clears the streams, which the native side stores as ID 0.
    EXPECT_EQ(Renderers("Streams", Managed(), static_cast<MonoObject*>(nullptr)), "null");
    EXPECT_EQ(renderer->GetAdditionalVertexStreamsID(), 0);
}

// The renderer module's registrar in the stated order, written out apart from the bindings.
const char* const kSkinnedMeshRendererOrder[] = {"get_quality",
                                                 "set_quality",
                                                 "get_updateWhenOffscreen",
                                                 "set_updateWhenOffscreen",
                                                 "get_rootBone",
                                                 "set_rootBone",
                                                 "get_sharedMesh",
                                                 "set_sharedMesh",
                                                 "get_skinnedMotionVectors",
                                                 "set_skinnedMotionVectors",
                                                 "GetBlendShapeWeight",
                                                 "SetBlendShapeWeight",
                                                 "BakeMesh",
                                                 "GetLocalAABB_Injected",
                                                 "SetLocalAABB_Injected"};
// The position of a name in these lists is part of the expectation, because the registrar test
// compares whole sequences. A newly bound call has to be added here at the place where the
// bindings register it.
const char* const kRendererOrder[] = {"get_bounds_Injected",
                                      "SetStaticLightmapST_Injected",
                                      "GetMaterial",
                                      "GetSharedMaterial",
                                      "SetMaterial",
                                      "GetMaterialArray",
                                      "GetSharedMaterialArray",
                                      "SetMaterialArrayImpl",
                                      "get_enabled",
                                      "set_enabled",
                                      "get_isVisible",
                                      "get_shadowCastingMode",
                                      "set_shadowCastingMode",
                                      "get_receiveShadows",
                                      "set_receiveShadows",
                                      "get_motionVectorGenerationMode",
                                      "set_motionVectorGenerationMode",
                                      "get_lightProbeUsage",
                                      "set_lightProbeUsage",
                                      "get_reflectionProbeUsage",
                                      "set_reflectionProbeUsage",
                                      "get_sortingLayerName",
                                      "set_sortingLayerName",
                                      "get_sortingLayerID",
                                      "set_sortingLayerID",
                                      "get_sortingOrder",
                                      "set_sortingOrder",
                                      "get_sortingGroupID",
                                      "set_sortingGroupID",
                                      "get_sortingGroupOrder",
                                      "set_sortingGroupOrder",
                                      "get_allowOcclusionWhenDynamic",
                                      "set_allowOcclusionWhenDynamic",
                                      "get_staticBatchRootTransform",
                                      "set_staticBatchRootTransform",
                                      "get_staticBatchIndex",
                                      "SetStaticBatchInfo",
                                      "get_isPartOfStaticBatch",
                                      "get_worldToLocalMatrix_Injected",
                                      "get_localToWorldMatrix_Injected",
                                      "get_lightProbeProxyVolumeOverride",
                                      "set_lightProbeProxyVolumeOverride",
                                      "get_probeAnchor",
                                      "set_probeAnchor",
                                      "GetLightmapIndex",
                                      "SetLightmapIndex",
                                      "GetLightmapST_Injected",
                                      "SetLightmapST_Injected"};

// The trail and line renderers' property calls, in their registration order.
const char* const kTrailRendererOrder[] = {
    "get_time", "set_time", "get_startWidth", "set_startWidth", "get_endWidth", "set_endWidth", "get_widthMultiplier",
    "set_widthMultiplier", "get_autodestruct", "set_autodestruct", "get_numCornerVertices", "set_numCornerVertices",
    "get_numCapVertices", "set_numCapVertices", "get_minVertexDistance", "set_minVertexDistance", "get_startColor_Injected",
    "set_startColor_Injected", "get_endColor_Injected", "set_endColor_Injected", "get_positionCount", "GetPosition_Injected",
    "get_generateLightingData", "set_generateLightingData", "get_textureMode", "set_textureMode", "get_alignment",
    "set_alignment", "Clear"};
// Much of this repeats the trail renderer's list, but the two are not interchangeable: a line's
// point count and positions can be set as well as read, while the trail's list has just the
// getters.
const char* const kLineRendererOrder[] = {
    "get_startWidth", "set_startWidth", "get_endWidth", "set_endWidth", "get_widthMultiplier", "set_widthMultiplier",
    "get_numCornerVertices", "set_numCornerVertices", "get_numCapVertices", "set_numCapVertices", "get_useWorldSpace",
    "set_useWorldSpace", "get_loop", "set_loop", "get_startColor_Injected", "set_startColor_Injected", "get_endColor_Injected",
    "set_endColor_Injected", "get_positionCount", "set_positionCount", "SetPosition_Injected", "GetPosition_Injected",
    "get_generateLightingData", "set_generateLightingData", "get_textureMode", "set_textureMode", "get_alignment",
    "set_alignment", "Simplify"};

TEST(RendererModuleRegistrar, RegistersEveryDeclaredCallOnceInTheStatedOrder)
{
    // Full names are built class by class in registration order: skinned mesh, base renderer,
    // trail, line, mesh renderer. That differs from the alphabetical class list used below to find
    // the registrar.
    std::vector<std::string> expected;
    for (const char* name : kSkinnedMeshRendererOrder)
        expected.push_back(std::string("MorixEngine.SkinnedMeshRenderer::") + name);
    for (const char* name : kRendererOrder)
        expected.push_back(std::string("MorixEngine.Renderer::") + name);
    for (const char* name : kTrailRendererOrder)
        expected.push_back(std::string("MorixEngine.TrailRenderer::") + name);
    for (const char* name : kLineRendererOrder)
        expected.push_back(std::string("MorixEngine.LineRenderer::") + name);
    expected.push_back("MorixEngine.MeshRenderer::get_additionalVertexStreams");
    expected.push_back("MorixEngine.MeshRenderer::set_additionalVertexStreams");

    // The number is the registrar's index plus one, so 0 is free to mean that no registrar has
    // this exact class list.
    size_t number = 0;
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        if (std::string(GetCoreBindingRegistrars()[i].classes) ==
            "LineRenderer, MeshRenderer, Renderer, SkinnedMeshRenderer, TrailRenderer")
            number = i + 1;
    ASSERT_NE(number, 0u);
    // Comparing the vectors checks names, order and count together; a call that is missing,
    // doubled or moved fails here.
    EXPECT_EQ(test::RecordCoreRegistrarNames(number), expected);

    // Every method the five managed classes declare as an internal call is among them, or is
    // one of the older-style calls (property blocks, probes, bones) of the "Graphics"
    // registrar, and each of them is registered once by all the registrars together.
    size_t graphicsNumber = 0;
    // Matched by the start of its class list alone, so classes further along the list can change
    // without breaking the search.
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        if (std::string(GetCoreBindingRegistrars()[i].classes).rfind("Graphics, ", 0) == 0)
            graphicsNumber = i + 1;
    ASSERT_NE(graphicsNumber, 0u);
    // Collected so that calls bound by the other registrar can be left out of the declared names.
    // Otherwise they would look like calls this module forgot.
    const std::vector<std::string> graphicsNames = test::RecordCoreRegistrarNames(graphicsNumber);
    std::vector<std::string> declared;
    for (const char* className : {"SkinnedMeshRenderer", "Renderer", "TrailRenderer", "LineRenderer", "MeshRenderer"})
    {
        // The script returns the names as one text with a name per line, which the stream splits
        // again. The temporary vector holding the argument lives until the full expression ends,
        // so its data stays valid during the call.
        std::istringstream lines(
            test::CallForString("RendererScripts", "InternalCallNames", std::vector<void*>{NewManagedString(className)}.data(), 1));
        for (std::string line; std::getline(lines, line);)
            if (std::find(graphicsNames.begin(), graphicsNames.end(), line) == graphicsNames.end())
                declared.push_back(line);
    }
    // Declaration order in C# need not match registration order, so both sides are sorted before
    // comparing. Duplicates survive the sort and would still show as a difference.
    std::vector<std::string> sortedExpected = expected;
    std::sort(declared.begin(), declared.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(declared, sortedExpected);
    // Counts names over all registrars. A call also bound elsewhere would give 2, and one that is
    // not bound gives 0, because indexing the map creates a zero entry.
    std::map<std::string, int> counts;
    for (const std::string& name : test::RecordCoreBindingNames())
        ++counts[name];
    for (const std::string& name : expected)
        EXPECT_EQ(counts[name], 1) << name;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
