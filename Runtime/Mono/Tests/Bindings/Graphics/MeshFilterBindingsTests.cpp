// MorixEngine.MeshFilter from C# scripts (MeshFilterScripts.cs) on real Mono, with the real
// MeshRenderer on the same game object: the shared mesh read and set as stored and handed to
// the renderer, the filter's own mesh made once and kept in its slot with the renderer's
// static-batch range, and a dead filter throwing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test gets one game object with a filter and a renderer side by side, so a mesh given to the
// filter can be followed into the renderer's mesh ID. Objects are tracked by instance ID in two
// lists, m_Made for game objects and m_Meshes for meshes, and TearDown works through both.
class MeshFilterBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and keeps the test body from running, so the tests can
        // use the scene, the filter and the renderer without further checks.
        ASSERT_NE(GetRenderableScenePtr(), nullptr);
        GameObject* gameObject = Make("Drawn");
        filter = static_cast<MeshFilter*>(AddComponent(*gameObject, MeshFilter::GetStaticTypeRecord()));
        renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetStaticTypeRecord()));
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override
    {
        // Newest first. The condition compares before it decrements, so the unsigned index ends
        // after 0 without wrapping into the loop body.
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
                DestroyObjectImmediate(gameObject);
        m_Made.clear();
        // Meshes go after the game objects, so no renderer of this fixture still refers to a mesh
        // when it is destroyed.
        for (InstanceID id : m_Meshes)
            if (Object* mesh = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(mesh);
        // Comes last, so whatever the destructions left pending in the scene is applied before the
        // next test starts.
        GetRenderableScene().ApplyPendingChanges();
    }
    // A mesh of three vertices in three sub-meshes, so that a copy is made of it and a
    // static-batch range of two sub-meshes fits.
    Mesh* MakeMesh(const char* name)
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        mesh->SetName(name);
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(3, false);
        Keep(mesh);
        return mesh;
    }
    // Needed for every mesh a test causes to exist, including a copy made by the engine, since
    // destroying the game object is not relied on to remove it.
    void Keep(Object* mesh) { m_Meshes.push_back(mesh->GetInstanceID()); }
    template<class... Arguments>
    static MonoObject* Filters(const char* method, Arguments... arguments)
    {
        // The closing nullptr only keeps the array from being empty; the argument count comes from
        // the pack.
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        return test::CallTestMethod("MeshFilterScripts", method, list, static_cast<int>(sizeof...(Arguments)));
    }

    MeshFilter* filter = nullptr;
    MeshRenderer* renderer = nullptr;
    std::vector<InstanceID> m_Meshes;
};

TEST_F(MeshFilterBindingsTest, SharedMeshIsStoredAndHandedToTheRendererOnEverySet)
{
    Mesh* rock = MakeMesh("Rock");
    EXPECT_EQ(Filters("SharedMesh", M(filter)), nullptr) << "a new filter has no mesh";

    Filters("SetSharedMesh", M(filter), M(rock));
    EXPECT_EQ(filter->GetSharedMeshID(), rock->GetInstanceID());
    EXPECT_EQ(renderer->GetMeshID(), rock->GetInstanceID());
    // Pointers are compared, so the getter has to return the very wrapper that M gives and not a
    // second one for the same mesh.
    EXPECT_EQ(Filters("SharedMesh", M(filter)), M(rock)) << "the mesh's own wrapper";

    // The same mesh again still reaches the renderer.
    renderer->SetMeshID(0);
    // The renderer was cleared without the filter knowing, while the filter still stores Rock. A
    // setter that returned early on an unchanged ID would leave the renderer at 0.
    Filters("SetSharedMesh", M(filter), M(rock));
    EXPECT_EQ(renderer->GetMeshID(), rock->GetInstanceID());

    // Null is stored as ID 0 and passed on like any other mesh, so the renderer stops drawing the
    // old one too.
    Filters("SetSharedMesh", M(filter), static_cast<MonoObject*>(nullptr));
    EXPECT_EQ(filter->GetSharedMeshID(), 0);
    EXPECT_EQ(renderer->GetMeshID(), 0);
    EXPECT_EQ(Filters("SharedMesh", M(filter)), nullptr);
}

TEST_F(MeshFilterBindingsTest, SharedMeshReadsNullForADestroyedMeshOrAnObjectOfAnotherClass)
{
    Mesh* rock = MakeMesh("Rock");
    filter->SetSharedMesh(rock->GetInstanceID());
    DestroyObjectImmediate(rock);
    // The filter still holds the ID of the dead mesh. The getter has to look it up and answer a
    // true null, not the wrapper left over from the mesh.
    EXPECT_EQ(Filters("SharedMesh", M(filter)), nullptr);

    // A reference to the game object (a damaged file could hold one) is not a mesh.
    filter->SetSharedMesh(filter->GetGameObjectPtr()->GetInstanceID());
    // This ID does lead to a live object, so only a check of its type can produce the null.
    EXPECT_EQ(Filters("SharedMesh", M(filter)), nullptr);
}

TEST_F(MeshFilterBindingsTest, OwnMeshIsACopyMadeOnceThatKeepsTheStaticBatchRange)
{
    Mesh* rock = MakeMesh("Rock");
    filter->SetSharedMesh(rock->GetInstanceID());
    // First sub-mesh 1 and count 2 reach up to 3, the sub-mesh count given by MakeMesh. The range
    // has to be set before the mesh is read, because that read swaps the renderer's mesh and is
    // what could lose it.
    renderer->SetStaticBatchInfo(1, 2);

    MonoObject* own = Filters("OwnMesh", M(filter));
    auto* instance = NativeOfManaged<Mesh>(own);
    ASSERT_NE(instance, nullptr);
    // The copy did not come from MakeMesh, so it has to be listed for TearDown by hand.
    Keep(instance);
    EXPECT_NE(instance, rock);
    EXPECT_STREQ(instance->GetName(), "Rock Instance");
    EXPECT_EQ(instance->GetVertexCount(), 3u);
    // Reading the mesh is not a pure read: it replaces Rock by the copy in both the filter and the
    // renderer.
    EXPECT_EQ(filter->GetSharedMeshID(), instance->GetInstanceID());
    EXPECT_EQ(renderer->GetMeshID(), instance->GetInstanceID());
    EXPECT_EQ(renderer->GetRenderData().staticBatchFirstSubMesh, 1u);
    EXPECT_EQ(renderer->GetRenderData().staticBatchSubMeshCount, 2u);

    // The same wrapper as before means the same native mesh, so the filter recognised the copy as
    // its own.
    EXPECT_EQ(Filters("OwnMesh", M(filter)), own) << "the second read makes no other copy";
    EXPECT_EQ(Filters("SharedMesh", M(filter)), own) << "the copy took the filter's slot";

    Mesh* pebble = MakeMesh("Pebble");
    // Setting makes no copy: the IDs below are those of Pebble itself.
    Filters("SetOwnMesh", M(filter), M(pebble));
    EXPECT_EQ(filter->GetSharedMeshID(), pebble->GetInstanceID());
    EXPECT_EQ(renderer->GetMeshID(), pebble->GetInstanceID());
    Filters("SetOwnMesh", M(filter), static_cast<MonoObject*>(nullptr));
    EXPECT_EQ(filter->GetSharedMeshID(), 0);
}

TEST_F(MeshFilterBindingsTest, EveryCallOnADestroyedFilterThrowsWithoutAMessage)
{
    filter->SetSharedMesh(MakeMesh("Rock")->GetInstanceID());
    // Fetched before the destroy, since the native pointer may not be used after it.
    MonoObject* managed = M(filter);
    DestroyObjectImmediate(filter);
    // Getters and setters are both tried, and the text ending right after the bar is the empty
    // message.
    for (const char* call : {"get_sharedMesh", "set_sharedMesh", "get_mesh", "set_mesh"})
        EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(Filters("Call", managed, S(call)))), "System.NullReferenceException|")
            << call;
}

TEST_F(MeshFilterBindingsTest, TheFourCallsAreRegisteredWithTheRendererRegistrar)
{
    const std::vector<std::string> names = {"MorixEngine.MeshFilter::get_sharedMesh", "MorixEngine.MeshFilter::set_sharedMesh",
                                            "MorixEngine.MeshFilter::get_mesh", "MorixEngine.MeshFilter::set_mesh"};
    test::ExpectRegisteredOnceInOrder(names);
    // The registrar's class order: the light's newer calls, the occlusion portal's and area's,
    // the lens flare's, the projector's, the skybox's, then the mesh filter's last.
    const std::vector<std::string> recorded = test::RecordCoreRegistrarNames(15);
    std::vector<std::string> classes;
    for (const std::string& name : recorded)
    {
        const std::string klass = name.substr(0, name.find("::"));
        // Only the previous class is compared, so a run of calls collapses to one entry. A class
        // whose calls were split by another's would appear twice and fail the comparison.
        if (classes.empty() || classes.back() != klass)
            classes.push_back(klass);
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"MorixEngine.Light", "MorixEngine.OcclusionPortal", "MorixEngine.OcclusionArea",
                                                 "MorixEngine.LensFlare", "MorixEngine.Projector", "MorixEngine.Skybox",
                                                 "MorixEngine.MeshFilter"}));
    // Without this check, stepping back four from the end could pass the beginning of the list.
    ASSERT_GE(recorded.size(), names.size());
    EXPECT_EQ(std::vector<std::string>(recorded.end() - 4, recorded.end()), names);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
