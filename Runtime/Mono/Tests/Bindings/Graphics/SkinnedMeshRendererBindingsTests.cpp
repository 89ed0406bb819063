// SkinnedMeshRenderer from C# scripts (SkinnedMeshRendererScripts.cs) on real Mono: its settings,
// mesh and root bone round trips, the weight rules with their message, the local bounds and the
// exception of a destroyed renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives a native SkinnedMeshRenderer through script methods and checks both what the script
// returns and what the native object holds afterwards. The fixture makes a game object with the
// renderer and a separate mesh for each test. Calls go through `Call` with the renderer's managed
// object first, and most results come back as one string that `Text` turns into a std::string for
// comparison.
std::string Text(MonoObject* result) { return test::ToStdString(reinterpret_cast<MonoString*>(result)); }

// Objects are passed as they are and value types as the address of a local, which must outlive the
// call. The order and number of arguments have to match the script method.
MonoObject* Call(const char* method, std::vector<void*> arguments)
{
    return test::CallTestMethod("SkinnedMeshRendererScripts", method, arguments.data(), static_cast<int>(arguments.size()));
}

class SkinnedMeshRendererBindings : public test::ObjectModelBindingTest
{
protected:
    // A failed ASSERT here skips the test body but still runs TearDown, possibly before the mesh
    // exists, which is why TearDown checks it for null.
    void SetUp() override
    {
        ASSERT_NE(GetRenderableScenePtr(), nullptr);
        m_GameObject = Make("Skinned");
        renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*m_GameObject, &SkinnedMeshRenderer::s_TypeRecord));
        ASSERT_NE(renderer, nullptr);
        m_Mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    }
    void TearDown() override
    {
        if (m_Mesh != nullptr)
            DestroyObjectImmediate(m_Mesh);
        GetRenderableScene().ApplyPendingChanges();
    }
    // Uses the current `renderer`, so a test that destroys it must take the managed object
    // beforehand.
    MonoObject* Managed() { return GetOrCreateManagedObject(renderer); }

    GameObject* m_GameObject = nullptr;
    Mesh* m_Mesh = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};

TEST_F(SkinnedMeshRendererBindings, SettingsMeshAndRootBoneRoundTrip)
{
    // The values differ from one another, so swapped arguments would show in the string. C# prints
    // booleans as True and False.
    int32_t quality = 2;
    bool offscreen = true, motion = false;
    EXPECT_EQ(Text(Call("Settings", {Managed(), &quality, &offscreen, &motion})), "2 True False");
    EXPECT_EQ(renderer->GetQualityField(), 2);
    EXPECT_TRUE(renderer->GetUpdateWhenOffscreen());
    // The slot indexes the manager's data, so a negative one must stop the test before the next
    // line uses it.
    ASSERT_GE(renderer->GetManagerSlot(), 0);
    EXPECT_TRUE(SkinnedMeshRendererManager::Get()->IsUpdateWhenOffscreen(renderer->GetManagerSlot())) << "the manager heard of it";

    Transform* root = m_GameObject->QueryTransform();
    EXPECT_EQ(Text(Call("MeshAndRoot", {Managed(), GetOrCreateManagedObject(m_Mesh), GetOrCreateManagedObject(root)})), "True True");
    EXPECT_EQ(renderer->GetCachedMesh(), m_Mesh);
    // The root bone is held as an instance ID, not a pointer, and 0 stands for none, as the checks
    // after clearing show.
    EXPECT_EQ(renderer->GetRootBoneID(), root->GetInstanceID());
    EXPECT_EQ(Text(Call("MeshAndRoot", {Managed(), nullptr, nullptr})), "True True") << "null clears both";
    EXPECT_EQ(renderer->GetMeshID(), 0);
    EXPECT_EQ(renderer->GetRootBoneID(), 0);
}

TEST_F(SkinnedMeshRendererBindings, WeightsFollowTheMeshChannelsAndBoundsAreStored)
{
    // Two channels make 0 and 1 the valid weight indices.
    BlendShapeData shapes;
    shapes.channels.resize(2);
    m_Mesh->SetBlendShapeData(shapes);
    renderer->SetMesh(m_Mesh);
    int32_t index = 1;
    float value = 60.0f;
    EXPECT_EQ(test::Unboxed<float>(Call("Weight", {Managed(), &index, &value})), 60.0f);
    // The first index past the end: the set is refused with a logged message, and the read gives 0
    // instead of the 60 still in `value`.
    index = 2;
    {
        test::LogCapture log;
        EXPECT_EQ(test::Unboxed<float>(Call("Weight", {Managed(), &index, &value})), 0.0f);
        EXPECT_TRUE(log.Contains("Array index (2) is out of bounds (size=2)"));
    }
    // The script passes center and size, but the result holds center and extents: size 4, 6, 8
    // comes back halved as 2, 3, 4.
    float cx = 1, cy = 2, cz = 3, sx = 4, sy = 6, sz = 8;
    EXPECT_EQ(test::ElementsOf<float>(Call("SetAndGetBounds", {Managed(), &cx, &cy, &cz, &sx, &sy, &sz})),
              (std::vector<float>{1, 2, 3, 2, 3, 4}));
    EXPECT_FALSE(renderer->GetDirtyAABB()) << "setting the bounds clears the dirty flag";
}

TEST_F(SkinnedMeshRendererBindings, ADestroyedRendererThrowsWithoutAMessage)
{
    // Taken while the renderer is alive, because the managed object outlasts the native one and is
    // what the script still holds.
    MonoObject* managed = Managed();
    DestroyObjectImmediate(renderer);
    renderer = nullptr;
    // The script returns the exception's type name and then its message in quotes, so '' means the
    // message is empty.
    EXPECT_EQ(Text(Call("QualityOf", {managed})), "NullReferenceException ''");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
