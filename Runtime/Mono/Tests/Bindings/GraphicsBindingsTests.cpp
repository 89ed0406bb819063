// MaterialPropertyBlock arrays and Renderer materials, bounds and lightmap scale-offsets from
// C# scripts (PropertyBlockScripts in ShaderPropertyScripts.cs) on real Mono, against the
// native renderer's slots and a spy device's built-in values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Culling/RenderableScene.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace
{
using Floats = std::vector<float>;

// The cast is unchecked, so pass the result of a script method that returns a string and nothing
// else.
std::string Text(MonoObject* result) { return test::ToStdString(reinterpret_cast<MonoString*>(result)); }

// Arguments follow Mono's invoke convention: a number goes in as the address of a variable, while
// an array, string or object goes in as the pointer itself. That is why the tests keep plain
// values such as name or eight in locals, which must live until the call returns.
MonoObject* Call(const char* method, std::vector<void*> arguments = {})
{
    // An empty vector's data() may or may not be null, so the case without arguments is made an
    // explicit nullptr.
    return test::CallTestMethod("PropertyBlockScripts", method, arguments.empty() ? nullptr : arguments.data(),
                                static_cast<int>(arguments.size()));
}

TEST(PropertyBlockBindings, ArraysRoundTripAndEmptyOnesReadAsNull)
{
    int32_t name = 0x00031337;
    EXPECT_EQ(test::ElementsOf<float>(Call("FloatRoundTrip", {&name, test::FloatArray({1.5f, -2.0f, 8.0f})})),
              (Floats{1.5f, -2.0f, 8.0f}));
    EXPECT_EQ(Text(Call("ZeroElements")), "null 0 1") << "no array; the list emptied with its version moved on";
    // The first number in the answer is the length of the list's items array after the read. Room
    // for 8 is enough for the three matrices, so it stays 8; room for 1 is not, and the
    // replacement has exactly 3 elements.
    int32_t eight = 8, one = 1;
    EXPECT_EQ(Text(Call("MatrixList", {&eight})), "8 3 2/10 3/11 4/12") << "the 8-element items array is kept";
    EXPECT_EQ(Text(Call("MatrixList", {&one})), "3 3 2/10 3/11 4/12") << "a shorter one is replaced";
    EXPECT_EQ(Text(Call("MissingTexture")), "null");
}

TEST(PropertyBlockBindings, ABuiltinNameStaysInTheBlock)
{
    test::SpyGfxDevice device;
    SetMainGfxDevice(&device);
    // The low digit of this name and the index read from the device are both 2, so a block write
    // that reached the device's built-in values would show up in the vector compared below.
    int32_t builtin = 0x40000002;
    // Read before the script runs, because the second check compares the device with itself and
    // not with a known value.
    const Vector4f before = device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(2));
    EXPECT_EQ(test::ElementsOf<float>(Call("BuiltinNameInABlock", {&builtin})), (Floats{7, 8, 9, 10}));
    EXPECT_EQ(device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(2)), before);
    // The device is a local, so the global pointer has to be cleared before it is destroyed. The
    // checks above are EXPECTs, which let a failed comparison still get here.
    SetMainGfxDevice(nullptr);
}

// Gives each test a renderer on a game object of its own. Whatever a test creates beyond that must
// be entered in m_Materials, or it outlives the test.
class RendererBindings : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetRenderableScenePtr(), nullptr);
        GameObject* gameObject = Make("Bound");
        // Away from the origin on all three axes, so that the bounds tests can tell whether the
        // position went into the result.
        gameObject->QueryTransform()->SetPosition(Vector3f(5.0f, -3.0f, 2.0f));
        renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, &MeshRenderer::s_TypeRecord));
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override
    {
        // Goes by instance ID and not by pointer: an object that is already gone is not found in
        // the map and is skipped.
        for (InstanceID id : m_Materials)
            if (Object* object = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(object);
        // Comes after the destructions, so that scene changes still pending from them are applied
        // before the next test starts.
        GetRenderableScene().ApplyPendingChanges();
    }
    Material* MakeMaterial(const char* name)
    {
        // Created registered, because the renderer's slots and TearDown both refer to the material
        // by its instance ID.
        auto* material = static_cast<Material*>(ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject,
                                                              CreationMode::kRegister));
        material->SetName(name);
        m_Materials.push_back(material->GetInstanceID());
        return material;
    }
    // The fixture stores no managed pointer; the wrapper is looked up on each call and made on the
    // first.
    MonoObject* Managed() { return GetOrCreateManagedObject(renderer); }

    MeshRenderer* renderer = nullptr;
    // Instance IDs of what TearDown destroys. Despite the name it also takes the mesh of the
    // bounds test and the material copy that a script call makes.
    std::vector<InstanceID> m_Materials;
};

TEST_F(RendererBindings, MaterialSlotsFromScripts)
{
    renderer->SetMaterialCount(0);
    EXPECT_EQ(Text(Call("SharedMaterialName", {Managed()})), "null") << "no slots";
    Call("SetMaterial", {Managed(), nullptr});
    ASSERT_EQ(renderer->GetMaterialCount(), 1) << "setting null on a renderer without slots makes one";
    // Instance ID 0 stands for an empty slot.
    EXPECT_EQ(renderer->GetMaterialID(0), 0);

    Material* first = MakeMaterial("First");
    Material* second = MakeMaterial("Second");
    // More slots than the array below has elements, so the count of 3 afterwards shows that the
    // assignment also shrinks the renderer's slots.
    renderer->SetMaterialCount(5);
    // The array takes its element class from the wrapper of a material. Element 1 is left unset
    // and stays null, since managed arrays start zeroed; it must arrive as an empty slot 1 and not
    // be skipped, which would move First forward.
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
    // The copy was made by the script call and not by MakeMaterial, so it is entered here for
    // TearDown to destroy.
    if (Object* own = FindInInstanceIDMap(renderer->GetMaterialID(0), false))
        m_Materials.push_back(own->GetInstanceID());
}

TEST_F(RendererBindings, ZeroExtentBoundsReportZeroWhateverThePosition)
{
    // This renderer has no mesh. If its position leaked into the centre, the first three numbers
    // would be 5, -3, 2.
    EXPECT_EQ(test::ElementsOf<float>(Call("BoundsOf", {Managed()})), (Floats{0, 0, 0, 0, 0, 0}));
}

// A mesh box centred at (0, 1, 0) with extent (1, 2, 3) on a renderer at (5, -3, 2) scaled twice
// along x: world centre (5, -2, 2), extent (2, 2, 3).
TEST_F(RendererBindings, BoundsAreTheWorldBoxOfTheMesh)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    m_Materials.push_back(mesh->GetInstanceID());
    mesh->SetBounds(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f)));
    renderer->GetGameObjectPtr()->QueryTransform()->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    renderer->SetMeshID(mesh->GetInstanceID());
    // Centre first, then extent. Along x, 0 * 2 + 5 = 5 with extent 1 * 2 = 2; along y, 1 - 3 = -2
    // with extent 2; along z, 0 + 2 = 2 with extent 3.
    EXPECT_EQ(test::ElementsOf<float>(Call("BoundsOf", {Managed()})), (Floats{5, -2, 2, 2, 2, 3}));
    // TearDown destroys the mesh, so the renderer lets go of it first.
    renderer->SetMeshID(0);
}

TEST_F(RendererBindings, LightmapScaleOffsetOfAStaticBatchWarnsAndIsStored)
{
    float x = 0.5f, y = 0.25f, z = 0.125f, w = 2.0f;
    {
        // This capture ends with its block, so the one record expected later can come from the
        // batched call alone.
        test::LogCapture log;
        Call("SetLightmapScaleOffset", {Managed(), &x, &y, &z, &w});
        EXPECT_TRUE(log.Records().empty());
        EXPECT_EQ(renderer->GetRenderData().lightmapST[0], Vector4f(x, y, z, w));
    }
    renderer->SetStaticBatchInfo(0, 1);
    renderer->SetName("Batched");
    // Differs from the 0.5 stored by the first call; otherwise the last check would pass even if
    // the batched renderer ignored the new value.
    x = 3.0f;
    test::LogCapture log;
    Call("SetLightmapScaleOffset", {Managed(), &x, &y, &z, &w});
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message,
              "The renderer Batched is a part of a static batch. Setting the lightmap scale and offset will not affect the rendering. "
              "The scale and offset is already burnt into the lightmapping UVs in the static batch.");
    EXPECT_EQ(renderer->GetRenderData().lightmapST[0], Vector4f(x, y, z, w)) << "stored all the same";
}

TEST(GraphicsBindingsRegistrar, RegistersEveryCallOnceWithAManagedMethod)
{
    // The order within each list and of the three loops is part of the expectation, so a new call
    // has to be entered at the place where it is registered.
    std::vector<std::string> names;
    for (const char* call : {"InitBlock", "DestroyBlock", "SetFloatArrayImpl", "SetVectorArrayImpl", "SetMatrixArrayImpl", "GetFloatArrayImpl",
                             "GetVectorArrayImpl", "GetMatrixArrayImpl", "GetFloatArrayImplList", "GetVectorArrayImplList",
                             "GetMatrixArrayImplList", "GetTextureImpl"})
        names.push_back(std::string("MorixEngine.MaterialPropertyBlock::") + call);
    for (const char* call : {"get_quality", "set_quality", "get_updateWhenOffscreen", "set_updateWhenOffscreen", "get_rootBone",
                             "set_rootBone", "get_sharedMesh", "set_sharedMesh", "get_skinnedMotionVectors", "set_skinnedMotionVectors",
                             "GetBlendShapeWeight", "SetBlendShapeWeight", "BakeMesh", "GetLocalAABB_Injected", "SetLocalAABB_Injected"})
        names.push_back(std::string("MorixEngine.SkinnedMeshRenderer::") + call);
    for (const char* call : {"GetMaterial", "GetSharedMaterial", "SetMaterial", "GetMaterialArray", "GetSharedMaterialArray",
                             "SetMaterialArrayImpl", "SetStaticLightmapST_Injected", "get_bounds_Injected"})
        names.push_back(std::string("MorixEngine.Renderer::") + call);
    test::ExpectRegisteredOnceInOrder(names);
}
} // namespace
} // namespace morix
