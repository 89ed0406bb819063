// MaterialPropertyBlock arrays and Renderer materials, bounds and lightmap scale-offsets from
// C# scripts (PropertyBlockScripts in ShaderPropertyScripts.cs) on real Mono, against the
// native renderer's slots and a spy device's built-in values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ComputeTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Floats = std::vector<float>;

// The cast is unchecked: use it only for script methods that return a string.
std::string Text(MonoObject* result) { return test::ToStdString(reinterpret_cast<MonoString*>(result)); }

// Value types are passed as the address of a local and managed objects as the pointer itself. An
// empty list is passed on as nullptr with a count of 0.
MonoObject* Call(const char* method, std::vector<void*> arguments = {})
{
    return test::CallTestMethod("PropertyBlockScripts", method, arguments.empty() ? nullptr : arguments.data(),
                                static_cast<int>(arguments.size()));
}

TEST(PropertyBlockBindings, ArraysRoundTripAndEmptyOnesReadAsNull)
{
    int32_t name = 0x00031337;
    EXPECT_EQ(test::ElementsOf<float>(Call("FloatRoundTrip", {&name, test::FloatArray({1.5f, -2.0f, 8.0f})})), (Floats{1.5f, -2.0f, 8.0f}));
    EXPECT_EQ(Text(Call("ZeroElements")), "null 0 1") << "no array; the list emptied with its version moved on";
    // The list starts with an items array of eight or one. Three matrices fit in eight, so that
    // array stays and only the count becomes 3; they do not fit in one, so an array of exactly 3
    // takes its place.
    int32_t eight = 8, one = 1;
    EXPECT_EQ(Text(Call("MatrixList", {&eight})), "8 3 2/10 3/11 4/12") << "the 8-element items array is kept";
    EXPECT_EQ(Text(Call("MatrixList", {&one})), "3 3 2/10 3/11 4/12") << "a shorter one is replaced";
    EXPECT_EQ(Text(Call("MissingTexture")), "null");
}

TEST(PropertyBlockBindings, ABuiltinNameStaysInTheBlock)
{
    test::SpyGfxDevice device;
    SetMainGfxDevice(&device);
    // The name ends in 2, the index of the built-in vector read before and after the call. The
    // block must give back its own 7, 8, 9, 10 while the device's vector keeps its earlier value.
    int32_t builtin = 0x40000002;
    const Vector4f before = device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(2));
    EXPECT_EQ(test::ElementsOf<float>(Call("BuiltinNameInABlock", {&builtin})), (Floats{7, 8, 9, 10}));
    EXPECT_EQ(device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(2)), before);
    // The device is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    SetMainGfxDevice(nullptr);
}

// Gives each test a MeshRenderer without a mesh on an object away from the origin, and destroys
// the assets the test made.
class RendererBindings : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetRenderableScenePtr(), nullptr);
        GameObject* gameObject = Make("Bound");
        // A position with no zero in it shows up in the bounds tests if it is wrongly added or
        // left out.
        gameObject->QueryTransform()->SetPosition(Vector3f(5.0f, -3.0f, 2.0f));
        renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, &MeshRenderer::s_TypeRecord));
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override
    {
        // IDs are kept rather than pointers, so an asset that is already gone is simply not found
        // and is skipped.
        for (InstanceID id : m_Materials)
            if (Object* object = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(object);
        // Lets the scene take in what the test changed, so that nothing pending is carried into
        // the next test.
        GetRenderableScene().ApplyPendingChanges();
    }
    Material* MakeMaterial(const char* name)
    {
        auto* material = static_cast<Material*>(
            ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        material->SetName(name);
        m_Materials.push_back(material->GetInstanceID());
        return material;
    }
    MonoObject* Managed() { return GetOrCreateManagedObject(renderer); }

    MeshRenderer* renderer = nullptr;
    // Holds the ID of whatever TearDown must destroy, which includes a mesh and a material copy
    // made by a script.
    std::vector<InstanceID> m_Materials;
};

TEST_F(RendererBindings, MaterialSlotsFromScripts)
{
    renderer->SetMaterialCount(0);
    EXPECT_EQ(Text(Call("SharedMaterialName", {Managed()})), "null") << "no slots";
    Call("SetMaterial", {Managed(), nullptr});
    ASSERT_EQ(renderer->GetMaterialCount(), 1) << "setting null on a renderer without slots makes one";
    EXPECT_EQ(renderer->GetMaterialID(0), 0);

    Material* first = MakeMaterial("First");
    Material* second = MakeMaterial("Second");
    // Five slots are made first so that assigning an array of three shows the count following the
    // array downwards as well.
    renderer->SetMaterialCount(5);
    // The element class is taken from a live managed material, so the array has the type the
    // script's parameter needs. Element 1 is never filled and stays null, which must arrive as
    // material ID 0 in the middle slot rather than being dropped.
    MonoArray* three = NewManagedArray(g_ScriptingRuntime.mono_object_get_class(GetOrCreateManagedObject(first)), 8, 3);
    SetManagedArrayObjectElement(three, 0, GetOrCreateManagedObject(second));
    SetManagedArrayObjectElement(three, 2, GetOrCreateManagedObject(first));
    Call("SetSharedMaterials", {Managed(), three});
    ASSERT_EQ(renderer->GetMaterialCount(), 3);
    EXPECT_EQ(renderer->GetMaterialID(0), second->GetInstanceID());
    EXPECT_EQ(renderer->GetMaterialID(1), 0);
    EXPECT_EQ(renderer->GetMaterialID(2), first->GetInstanceID());
    EXPECT_EQ(test::Unboxed<int32_t>(Call("SharedMaterialCount", {Managed()})), 3);
    EXPECT_EQ(Text(Call("SharedMaterialName", {Managed()})), "Second");

    // The first material as the renderer's own copy, which then takes its slot.
    EXPECT_EQ(Text(Call("MaterialInstance", {Managed()})), "True True 3");
    EXPECT_NE(renderer->GetMaterialID(0), second->GetInstanceID());
    // The script call created this copy, so no other code here would destroy it; its ID is handed
    // to TearDown.
    if (Object* own = FindInInstanceIDMap(renderer->GetMaterialID(0), false))
        m_Materials.push_back(own->GetInstanceID());
}

TEST_F(RendererBindings, ZeroExtentBoundsReportZeroWhateverThePosition)
{
    // The renderer has no mesh and stands at (5, -3, 2), yet the centre must read as 0, 0, 0 and
    // not as that position.
    EXPECT_EQ(test::ElementsOf<float>(Call("BoundsOf", {Managed()})), (Floats{0, 0, 0, 0, 0, 0}));
}

// A mesh box centred at (0, 1, 0) with extent (1, 2, 3) on a renderer at (5, -3, 2) scaled twice
// along x: world centre (5, -2, 2), extent (2, 2, 3).
TEST_F(RendererBindings, BoundsAreTheWorldBoxOfTheMesh)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    m_Materials.push_back(mesh->GetInstanceID());
    mesh->SetBounds(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f)));
    // Only the x extent changes, 1 * 2 = 2. The centre's x stays at 5 because the box is centred
    // on x = 0, and its y is -3 + 1 = -2.
    renderer->GetGameObjectPtr()->QueryTransform()->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    renderer->SetMeshID(mesh->GetInstanceID());
    EXPECT_EQ(test::ElementsOf<float>(Call("BoundsOf", {Managed()})), (Floats{5, -2, 2, 2, 2, 3}));
    // The renderer outlives the mesh, which TearDown destroys by ID, so the link is cut first.
    renderer->SetMeshID(0);
}

TEST_F(RendererBindings, LightmapScaleOffsetOfAStaticBatchWarnsAndIsStored)
{
    float x = 0.5f, y = 0.25f, z = 0.125f, w = 2.0f;
    {
        // The inner scope ends this capture before the second one starts, so each counts only the
        // messages of its own call.
        test::LogCapture log;
        Call("SetLightmapScaleOffset", {Managed(), &x, &y, &z, &w});
        EXPECT_TRUE(log.Records().empty());
        EXPECT_EQ(renderer->GetRenderData().lightmapST[0], Vector4f(x, y, z, w));
    }
    renderer->SetStaticBatchInfo(0, 1);
    renderer->SetName("Batched");
    // A new x makes the second write differ from the value already stored; otherwise the last
    // check would pass even if the call had been ignored.
    x = 3.0f;
    test::LogCapture log;
    Call("SetLightmapScaleOffset", {Managed(), &x, &y, &z, &w});
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message,
              "The renderer Batched is a part of a static batch. Setting the lightmap scale and offset will not affect the rendering. "
              "The scale and offset is already burnt into the lightmapping UVs in the static batch.");
    EXPECT_EQ(renderer->GetRenderData().lightmapST[0], Vector4f(x, y, z, w)) << "stored all the same";
}

// The names are joined into one list, so the order is checked across the three classes as well as
// within each: property block, skinned mesh renderer, then renderer.
TEST(GraphicsBindingsRegistrar, RegistersEveryCallOnceWithAManagedMethod)
{
    std::vector<std::string> names;
    for (const char* call : {"InitBlock", "DestroyBlock", "SetFloatArrayImpl", "SetVectorArrayImpl", "SetMatrixArrayImpl",
                             "GetFloatArrayImpl", "GetVectorArrayImpl", "GetMatrixArrayImpl", "GetFloatArrayImplList",
                             "GetVectorArrayImplList", "GetMatrixArrayImplList", "GetTextureImpl"})
        names.push_back(std::string("MorixEngine.MaterialPropertyBlock::") + call);
    for (const char* call : {"get_quality", "set_quality", "get_updateWhenOffscreen", "set_updateWhenOffscreen", "get_rootBone",
                             "set_rootBone", "get_sharedMesh", "set_sharedMesh", "get_skinnedMotionVectors", "set_skinnedMotionVectors",
                             "GetBlendShapeWeight", "SetBlendShapeWeight", "BakeMesh", "GetLocalAABB_Injected", "SetLocalAABB_Injected"})
        names.push_back(std::string("MorixEngine.SkinnedMeshRenderer::") + call);
    for (const char* call : {"get_bounds_Injected", "SetStaticLightmapST_Injected", "GetMaterial", "GetSharedMaterial", "SetMaterial",
                             "GetMaterialArray", "GetSharedMaterialArray", "SetMaterialArrayImpl"})
        names.push_back(std::string("MorixEngine.Renderer::") + call);
    test::ExpectRegisteredOnceInOrder(names);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The one-frame draws scripts make: a mesh of two sub-meshes and a material, and the lists
// emptied (every renderer given back) afterwards.
class IntermediateDrawBindings : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetRenderableScenePtr(), nullptr);
        ASSERT_NE(GetCameraScopedSceneCache(), nullptr);
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // Two sub-meshes make index 1 valid and index 5 out of range, which the draw tests use to
        // see whether the index is replaced.
        mesh->SetSubMeshCount(2, false);
        // Half a unit each way around the origin, so a draw's world box is easy to work out from
        // its matrix.
        mesh->SetBounds(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)));
        material = static_cast<Material*>(
            ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    }
    // The lists are emptied before the mesh and material are deleted, because the renderers in
    // them refer to both. The count in between fails if a test left a renderer that neither the
    // global list nor a camera's list owns.
    void TearDown() override
    {
        GetRenderableScene().ClearIntermediateNodes();
        GetCameraScopedSceneCache()->ClearAll();
        EXPECT_EQ(GetLiveIntermediateRendererCount(), 0u) << "the lists gave every renderer back";
        Object::Delete(material);
        Object::Delete(mesh);
    }
    // The list for draws that name no camera; a draw for one camera must leave it empty.
    const CameraScopedNodeList& Global() { return GetRenderableScene().GetIntermediateNodes(); }

    Mesh* mesh = nullptr;
    Material* material = nullptr;
};

// Graphics.DrawMesh from scripts (MeshDrawScripts in ShaderPropertyScripts.cs): one mesh
// renderer for the frame with the script's matrix, layer (mended), sub-mesh (mended), shadow
// settings and its own copy of the block, in the global list or in the camera's.
class MeshDrawBindings : public IntermediateDrawBindings
{
protected:
    // The array holds the addresses of the two integer parameters, so it is valid only during this
    // call. The result is "ok" or text that begins with the name of the exception.
    std::string Draw(Object* camera, int32_t layer, int32_t subMesh, bool withMesh = true)
    {
        std::vector<void*> arguments{withMesh ? M(mesh) : nullptr, M(material), M(camera), &layer, &subMesh};
        return test::ToStdString(reinterpret_cast<MonoString*>(
            test::CallTestMethod("MeshDrawScripts", "Draw", arguments.data(), static_cast<int>(arguments.size()))));
    }
};

TEST_F(MeshDrawBindings, AScriptDrawLeavesOneMeshRendererForTheFrame)
{
    struct Case
    {
        int32_t layer;
        int32_t subMesh;
        int32_t expectedLayer;
        int32_t expectedSubMesh;
    };
    // Layer 4 and sub-mesh 1 are valid and kept. Layer 40, sub-mesh 5 of a mesh that has two, and
    // the negative values are all out of range and become 0 instead of failing the draw.
    for (const Case& c : {Case{4, 1, 4, 1}, Case{40, 5, 0, 0}, Case{-1, -2, 0, 0}})
    {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << ", sub-mesh " << c.subMesh);
        EXPECT_EQ(Draw(nullptr, c.layer, c.subMesh), "ok");
        ASSERT_EQ(Global().size(), 1u);
        // The cast is unchecked and rests on DrawMesh leaving this kind of renderer; the instanced
        // and indirect draws leave other kinds.
        auto* renderer = static_cast<MeshIntermediateRenderer*>(Global().GetNodes()[0].renderer);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetMesh(), mesh);
        EXPECT_EQ(renderer->GetLayer(), c.expectedLayer);
        EXPECT_EQ(renderer->GetSubMeshIndex(), c.expectedSubMesh);
        EXPECT_EQ(renderer->GetMaterialID(0), material->GetInstanceID());
        EXPECT_EQ(renderer->GetRenderData().GetShadowCastingMode(), uint32_t(kShadowCastingShadowsOnly));
        EXPECT_FALSE(renderer->GetRenderData().GetReceiveShadows());
        // The mesh box keeps its half size of 0.5 and is only moved, so the centre is the
        // translation in the script's matrix.
        EXPECT_EQ(renderer->GetRenderData().worldAABB, AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)));
        const ShaderPropertyStore* own = renderer->GetOwnProperties();
        ASSERT_NE(own, nullptr);
        // The render data must point at the renderer's own copy, so that the frame does not depend
        // on what the script does with its block after the call.
        EXPECT_EQ(renderer->GetRenderData().propertyBlock, own);
        EXPECT_GE(own->FindEntry(ShaderPropertyNameToID("_Color"), kShaderPropertyVector), 0);
        // Each case expects exactly one node, so the list is emptied before the next draw.
        GetRenderableScene().ClearIntermediateNodes();
    }

    GameObject* holder = Make("Viewer");
    Component* camera = AddComponent(*holder, &Camera::s_TypeRecord);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Draw(camera, 0, 0), "ok");
    EXPECT_EQ(Global().size(), 0u);
    // The camera's list is found by instance ID, and it exists only once something has been drawn
    // for that camera.
    const CameraScopedNodeList* own = GetCameraScopedSceneCache()->Find(camera->GetInstanceID());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->size(), 1u);

    const std::string outcome = Draw(nullptr, 0, 0, false);
    // A search from position 0 that returns 0 means "starts with", so the message after the
    // exception's name is free to vary.
    EXPECT_EQ(outcome.rfind("NullReferenceException", 0), 0u) << outcome;
}

// Graphics.DrawMeshInstanced from scripts (InstancedDrawScripts in ShaderPropertyScripts.cs):
// the instanced intermediate renderer it leaves in the global list or in the camera's list, and
// the arguments it refuses.
class InstancedDrawBindings : public IntermediateDrawBindings
{
protected:
    // length is the size of the matrix array the script builds and count is how many of them it
    // asks to draw; the two differ so that partial draws and bad counts can be tried.
    std::string Draw(int32_t length, int32_t count, Object* camera = nullptr, int32_t layer = 3, bool withMesh = true)
    {
        std::vector<void*> arguments{withMesh ? M(mesh) : nullptr, M(material), &length, &count, M(camera), &layer};
        return test::ToStdString(reinterpret_cast<MonoString*>(
            test::CallTestMethod("InstancedDrawScripts", "Draw", arguments.data(), static_cast<int>(arguments.size()))));
    }
};

// Three of five matrices at x = 0, 2, 4 scaled 3 in y: one renderer in the list every camera
// culls, holding the three matrices and the block's colours, over the box of all instances.
TEST_F(InstancedDrawBindings, AScriptDrawLeavesOneInstancedRendererWithItsMatricesAndBounds)
{
    EXPECT_EQ(Draw(5, 3, nullptr, 40), "ok");
    ASSERT_EQ(Global().size(), 1u);
    auto* renderer = static_cast<InstancedMeshIntermediateRenderer*>(Global().GetNodes()[0].renderer);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetRendererType(), kRendererIntermediate);
    EXPECT_EQ(renderer->GetMesh(), mesh);
    EXPECT_EQ(renderer->GetSubMeshIndex(), 1);
    EXPECT_EQ(renderer->GetMaterialID(0), material->GetInstanceID());
    EXPECT_EQ(renderer->GetLayer(), 0) << "layer 40 becomes 0";
    EXPECT_EQ(renderer->GetRenderData().GetShadowCastingMode(), uint32_t(kShadowCastingTwoSided));
    EXPECT_FALSE(renderer->GetRenderData().GetReceiveShadows());
    // The list node carries its own shadow mode and, below, its own bounds beside the renderer's.
    // The two must agree, or the list would describe a different object from the one drawn.
    EXPECT_EQ(Global().GetNodes()[0].GetShadowCastingMode(), uint32_t(kShadowCastingTwoSided));

    // In x the boxes run from 0 - 0.5 to 4 + 0.5, that is -0.5 to 4.5, so the centre is 2 and the
    // extent 2.5. In y the scale of 3 turns 0.5 into 1.5, and z keeps 0.5. Counting all five
    // matrices would give a wider box.
    const AABB expected(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(2.5f, 1.5f, 0.5f));
    EXPECT_EQ(renderer->GetRenderData().worldAABB, expected);
    EXPECT_EQ(Global().GetBounds()[0], expected);

    const ShaderPropertyStore* instances = renderer->GetInstanceData();
    ASSERT_NE(instances, nullptr);
    const int32_t matrices = instances->FindEntry(ShaderPropertyNameToID("morix_ObjectToWorldArray"), kShaderPropertyMatrix);
    ASSERT_GE(matrices, 0);
    // Three, the count asked for, and not the five matrices in the script's array.
    ASSERT_EQ(instances->GetArrayCountAt(matrices), 3);
    const auto* values = static_cast<const Matrix4x4f*>(instances->GetValuePointerAt(matrices));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(values[i].Get(0, 3), 2.0f * float(i));
        EXPECT_EQ(values[i].Get(1, 1), 3.0f);
    }
    const int32_t colours = instances->FindEntry(ShaderPropertyNameToID("_Color"), kShaderPropertyVector);
    ASSERT_GE(colours, 0) << "the block's values are copied beside the matrices";
    // The block's array is copied whole, so it keeps five colours although only three instances
    // are drawn.
    EXPECT_EQ(instances->GetArrayCountAt(colours), 5);
}

TEST_F(InstancedDrawBindings, ADrawForACameraGoesToThatCamerasListOnly)
{
    GameObject* holder = Make("Viewer");
    Component* camera = AddComponent(*holder, &Camera::s_TypeRecord);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Draw(2, 2, camera), "ok");
    EXPECT_EQ(Global().size(), 0u);
    const CameraScopedNodeList* own = GetCameraScopedSceneCache()->Find(camera->GetInstanceID());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->size(), 1u);
}

// Graphics.DrawMeshInstancedIndirect from scripts (IndirectDrawScripts in ShaderPropertyScripts.cs):
// the indirect renderer it leaves, holding the script's buffer, offset, bounds and sub-mesh, on
// a device that makes buffers.
class IndirectDrawBindings : public IntermediateDrawBindings
{
protected:
    // The order of these two members matters: m_Scope takes the device's address, so the device
    // has to be constructed before it and destroyed after it. Both are in place before SetUp makes
    // the mesh.
    test::ComputeSpyDevice m_Device{GfxDeviceRenderer::Vulkan};
    test::ScopedComputeDevice m_Scope{&m_Device, true};

    // Each of the mesh, the material and the buffer can be left out by itself. The default
    // sub-mesh 5 is out of range for the two-part mesh on purpose.
    std::string Draw(bool withBuffer, Object* camera = nullptr, int32_t subMesh = 5, bool withMesh = true, bool withMaterial = true)
    {
        std::vector<void*> arguments{withMesh ? M(mesh) : nullptr, withMaterial ? M(material) : nullptr, &withBuffer, M(camera), &subMesh};
        return test::ToStdString(reinterpret_cast<MonoString*>(
            test::CallTestMethod("IndirectDrawScripts", "Draw", arguments.data(), static_cast<int>(arguments.size()))));
    }
};

TEST_F(IndirectDrawBindings, AScriptDrawLeavesOneIndirectRendererWithItsBufferAndBounds)
{
    EXPECT_EQ(Draw(true), "ok");
    ASSERT_EQ(Global().size(), 1u);
    auto* renderer = static_cast<IndirectMeshIntermediateRenderer*>(Global().GetNodes()[0].renderer);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetMesh(), mesh);
    EXPECT_EQ(renderer->GetSubMeshIndex(), 5) << "the indirect kind keeps its sub-mesh";
    EXPECT_EQ(renderer->GetMaterialID(0), material->GetInstanceID());
    EXPECT_EQ(renderer->GetLayer(), 7);
    EXPECT_NE(renderer->GetArgsBufferId(), 0u) << "the id of the buffer's device side";
    EXPECT_EQ(renderer->GetArgsOffset(), 4u);
    EXPECT_EQ(renderer->GetRenderData().GetShadowCastingMode(), uint32_t(kShadowCastingTwoSided));
    EXPECT_FALSE(renderer->GetRenderData().GetReceiveShadows());
    // These are the bounds the script passed in. The mesh's own box, with extent 0.5, plays no
    // part, since the instance positions are not known on this side.
    EXPECT_EQ(renderer->GetRenderData().worldAABB, AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)));
    const ShaderPropertyStore* own = renderer->GetOwnProperties();
    ASSERT_NE(own, nullptr);
    EXPECT_GE(own->FindEntry(ShaderPropertyNameToID("_Color"), kShaderPropertyVector), 0);
    // The next draw is for a camera and expects the global list to be empty, so this renderer has
    // to go first.
    GetRenderableScene().ClearIntermediateNodes();

    GameObject* holder = Make("Viewer");
    Component* camera = AddComponent(*holder, &Camera::s_TypeRecord);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Draw(true, camera), "ok");
    EXPECT_EQ(Global().size(), 0u);
    const CameraScopedNodeList* list = GetCameraScopedSceneCache()->Find(camera->GetInstanceID());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 1u);
}

TEST_F(IndirectDrawBindings, WithoutMeshMaterialOrBufferTheDrawThrows)
{
    struct Case
    {
        bool withBuffer;
        bool withMesh;
        bool withMaterial;
        const char* outcome;
    };
    // Each case leaves out exactly one of the three, so the exception can be laid to that one.
    // Only the missing buffer is expected to name GetRef in its text.
    for (const Case& c : {Case{false, true, true, "NullReferenceException: GetRef"}, Case{true, false, true, "NullReferenceException"},
                          Case{true, true, false, "NullReferenceException"}})
    {
        SCOPED_TRACE(testing::Message() << c.withBuffer << c.withMesh << c.withMaterial);
        const std::string outcome = Draw(c.withBuffer, nullptr, 0, c.withMesh, c.withMaterial);
        EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << outcome;
        // Checked after each refusal: an exception must not leave a half-made renderer in the
        // list.
        EXPECT_EQ(Global().size(), 0u);
    }
}

TEST_F(InstancedDrawBindings, BadArgumentsThrowAndDrawNothing)
{
    struct Case
    {
        int32_t length;
        int32_t count;
        bool withMesh;
        const char* prefix;
    };
    // Asking for 6 of 5 matrices or for -1 is out of range. 1024 of 1100 is refused although the
    // array is long enough, so a limit per draw applies too. Length -1 gives the script no array
    // at all. A count of 0 is accepted, but like the refused cases it leaves nothing in the list.
    for (const Case& c : {Case{5, 6, true, "ArgumentOutOfRangeException"}, Case{5, -1, true, "ArgumentOutOfRangeException"},
                          Case{1100, 1024, true, "ArgumentOutOfRangeException"}, Case{-1, 1, true, "ArgumentNullException"},
                          Case{3, 3, false, "NullReferenceException"}, Case{3, 0, true, "ok"}})
    {
        SCOPED_TRACE(testing::Message() << c.length << " matrices, count " << c.count);
        const std::string outcome = Draw(c.length, c.count, nullptr, 0, c.withMesh);
        EXPECT_EQ(outcome.rfind(c.prefix, 0), 0u) << outcome;
        EXPECT_EQ(Global().size(), 0u);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A free function, since it needs nothing from a fixture. The script methods it names must return
// a string, because the cast is unchecked.
std::string CallBlitScript(const char* method, std::vector<void*> arguments)
{
    return test::ToStdString(
        reinterpret_cast<MonoString*>(test::CallTestMethod("BlitScripts", method, arguments.data(), static_cast<int>(arguments.size()))));
}

// Graphics.Blit from scripts (BlitScripts in ShaderPropertyScripts.cs) reaches the blit service:
// without the copy shader both copies report it, a null material throws, a bad pass is refused
// with its message.
class BlitBindings : public test::ObjectModelBindingTest
{
};

// A script's Graphics.activeTier goes to the main device, and reads the tier the graphics
// capabilities record.
TEST(GraphicsTierBindings, AScriptSetsTheActiveTierThroughTheDevice)
{
    test::SpyGfxDevice device;
    SetMainGfxDevice(&device);
    // The tier is shared by the whole process, so it is saved here and written back at the end.
    const int32_t saved = GraphicsCapabilitiesInstance().activeTier;
    for (int32_t tier : {0, 1, 2})
    {
        int32_t argument = tier;
        void* arguments[] = {&argument};
        // Two readings have to agree: the tier the script reads back after setting it, and the one
        // in the capabilities, which shows that the device call took effect.
        EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("InstancedDrawScripts", "SetActiveTier", arguments, 1)), tier);
        EXPECT_EQ(GraphicsCapabilitiesInstance().activeTier, tier);
    }
    GraphicsCapabilitiesInstance().activeTier = saved;
    SetMainGfxDevice(nullptr);
}

TEST_F(BlitBindings, ScriptBlitsReachTheBlitService)
{
    test::SpyGfxDevice device;
    SetMainGfxDevice(&device);
    SetCurrentGfxDevice(&device);
    // Remembered before the create call, so that at the end the context is destroyed only if it
    // did not exist beforehand.
    const bool madeContext = GetGlobalShaderPassContext() == nullptr;
    CreateGlobalShaderPassContext();
    auto* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    auto* material =
        static_cast<Material*>(ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    {
        test::LogCapture log;
        EXPECT_EQ(CallBlitScript("BlitCopy", {M(texture)}), "ok");
        // The script makes two copies and each reports on its own, hence the same message twice.
        // The call still returns "ok": a missing copy shader is logged and not thrown.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Unable to blit. Shader is not yet initialized!",
                                                            "Unable to blit. Shader is not yet initialized!"}));
    }
    int32_t pass = 0;
    // A null material is the caller's mistake and throws, unlike a material that merely has no
    // shader, which the next call lets through.
    EXPECT_EQ(CallBlitScript("BlitThroughMaterial", {M(texture), nullptr, &pass}), "ArgumentException: material is null");
    EXPECT_EQ(CallBlitScript("BlitThroughMaterial", {M(texture), M(material), &pass}), "ok") << "a material without a shader draws nothing";
    // The material and the texture are deleted while the device is still set, and the device
    // pointers are cleared last, before the local device is destroyed.
    Object::Delete(material);
    Object::Delete(texture);
    if (madeContext)
        DestroyGlobalShaderPassContext();
    SetCurrentGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
