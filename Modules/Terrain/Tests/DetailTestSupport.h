/*
 * A test calls the Make functions for raw pointers it must not delete: each object's instance ID
 * goes into one list, and TearDown destroys whatever on that list still exists. Meshes and
 * textures come first, then materials and the objects that refer to them, so walking the list
 * backwards removes users before what they use. The shader behind the materials is made on demand
 * and shared within a test. The two prototype functions build plain records that refer to these
 * objects by ID and need no clean-up.
 */
#pragma once
// What the detail tests share: a fixture that makes terrain data, textures, meshes and prototype
// game objects (a mesh filter and a mesh renderer with its materials) and destroys them at the
// end, users whose test script logs the terrain's messages, and the prototype records of a grass
// texture and of a mesh.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Terrain/DetailDatabase.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix::test
{
// The geometry of a prototype mesh; empty normals or colours leave the channel out.
struct DetailMeshDesc
{
    // Its size is the vertex count for the whole mesh, so every other channel that is not empty
    // must have as many entries.
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colors;
    // Left out when empty, like the normals and colours.
    std::vector<Vector2f> uvs;
    // One triangle list per submesh, three indices to a triangle, each an index into vertices.
    std::vector<std::vector<uint16_t>> subMeshes;
};

class DetailTestBase : public testing::Test
{
protected:
    void SetUp() override
    {
        // The scripting manager in its slot, so that messages with a parameter reach scripts.
        SetGameManagerByIndex(kManagerSlotMonoManager, &BootManager());
        TakeScriptLog();
    }
    void TearDown() override
    {
        // Newest first: three entries are visited as 2, 1, 0, and an empty list not at all.
        // Objects are looked up by ID because a test may already have destroyed some; those are
        // skipped, where a stored pointer would dangle.
        for (size_t k = objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[k], true))
                DestroyObjectImmediate(object);
        objects.clear();
        // The shader was destroyed with the list, and MakeMaterial takes a non-null pointer as one
        // it can still use.
        shader = nullptr;
    }

    TerrainData* MakeTerrainData(int32_t resolution = 33)
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        objects.push_back(data->GetInstanceID());
        data->GetHeightmap().SetResolution(resolution);
        return data;
    }

    // A game object whose test script logs every "OnTerrainChanged" as "<name> <flags>".
    GameObject* MakeUser(const char* name)
    {
        GameObject* user = MakeHierarchyNode(name, nullptr);
        objects.push_back(user->GetInstanceID());
        AddScriptComponent(scripts, user, ScriptClass("TerrainChangeLogScript"));
        return user;
    }

    Texture2D* MakeTexture(int32_t width, int32_t height, ColorRGBA32 color, bool sRGB = false)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        objects.push_back(texture->GetInstanceID());
        texture->Reset();
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0));
        // One colour for every texel, so a 4 x 2 texture gets 8 equal entries. The sides are
        // widened before multiplying so that the product is not computed in 32 bits.
        const std::vector<ColorRGBA32> colors(size_t(width) * size_t(height), color);
        texture->SetPixels32(0, colors.data(), int32_t(colors.size()));
        texture->SetColorSpaceMode(sRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
        return texture;
    }

    Mesh* MakeMesh(const DetailMeshDesc& desc)
    {
        auto* mesh = static_cast<Mesh*>(
            ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        objects.push_back(mesh->GetInstanceID());
        // Passed for all channels below; a shorter normals, colors or uvs array would be read past
        // its end.
        const uint32_t count = uint32_t(desc.vertices.size());
        mesh->SetVertices(desc.vertices.data(), count);
        if (!desc.normals.empty())
            mesh->SetNormals(desc.normals.data(), count);
        if (!desc.colors.empty())
            mesh->SetColors32(desc.colors.data(), count);
        if (!desc.uvs.empty())
            mesh->SetUVVector2(0, desc.uvs.data(), count);
        // The submeshes must exist before the loop fills them by index.
        mesh->SetSubMeshCount(uint32_t(desc.subMeshes.size()), false);
        for (size_t s = 0; s < desc.subMeshes.size(); ++s)
            mesh->SetIndices(desc.subMeshes[s].data(), uint32_t(desc.subMeshes[s].size()), uint32_t(s), kMeshTopologyTriangles, false, 0);
        return mesh;
    }

    // A material of a shader declaring "_MainTex", the texture set there.
    Material* MakeMaterial(Texture2D* mainTexture)
    {
        // The first call builds the shader and later calls reuse it, so all materials of a test
        // share one.
        if (shader == nullptr)
        {
            ShaderRuntime* runtime = MakeTestRuntime("Test/Detail", {MakeTestSubShader(0, {TestPassDesc{}})});
            ShaderPropertyStore* store = ShaderPropertyStore::Create(kMemShader);
            store->SetTextureDefault(TexturePropertyIds(FastPropertyName("_MainTex").GetId()));
            runtime->SetDefaultProperties(store);
            // Gives up the reference held since Create; store is not used after this.
            store->Release();
            shader = MakeTestShader("Test/Detail", runtime);
            // Put at the front so that the backwards walk in TearDown reaches it last. With a
            // texture already listed, the order becomes shader, texture, material, and destruction
            // runs material, texture, shader.
            objects.insert(objects.begin(), shader->GetInstanceID());
        }
        Material* material = Material::CreateWithShader(shader, kHideFlagNone);
        objects.push_back(material->GetInstanceID());
        if (mainTexture != nullptr)
            material->SetTexture(FastPropertyName("_MainTex"), mainTexture);
        return material;
    }

    // A mesh filter with the mesh (if any) and, when materials is not null, a mesh renderer
    // with those materials.
    GameObject* MakePrototypeObject(Mesh* mesh, const std::vector<InstanceID>* materials)
    {
        GameObject* object = MakeHierarchyNode("DetailObject", nullptr);
        objects.push_back(object->GetInstanceID());
        auto* filter = static_cast<MeshFilter*>(AddComponentByName(*object, "MeshFilter"));
        filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        // Null and empty differ: null gives an object with no renderer, an empty vector a renderer
        // with zero materials.
        if (materials != nullptr)
        {
            auto* renderer = static_cast<Renderer*>(AddComponentByName(*object, "MeshRenderer"));
            renderer->SetMaterialCount(int32_t(materials->size()));
            for (size_t k = 0; k < materials->size(); ++k)
                renderer->SetMaterialID(int32_t(k), (*materials)[k]);
        }
        return object;
    }

    // A null texture gives a record with ID 0, for tests of a prototype that lacks its texture.
    // Fields not set here keep what DetailPrototype's constructor gives them.
    static DetailPrototype GrassPrototype(Texture2D* texture, DetailRenderMode mode)
    {
        DetailPrototype p;
        p.prototypeTexture = PPtr<Texture2D>::FromInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
        p.renderMode = mode;
        p.usePrototypeMesh = 0;
        return p;
    }

    static DetailPrototype MeshPrototype(GameObject* object, DetailRenderMode mode)
    {
        DetailPrototype p;
        p.prototype = PPtr<GameObject>::FromInstanceID(object != nullptr ? object->GetInstanceID() : 0);
        p.renderMode = mode;
        // Goes with the reference filled in above: 1 for a game object, 0 for a texture in
        // GrassPrototype.
        p.usePrototypeMesh = 1;
        return p;
    }

    Shader* shader = nullptr;
    // Declared before scripts, so it is destroyed after them; both outlive TearDown, which runs
    // before the fixture's members are destroyed.
    ScopedManagerSlot slot;
    TestObjects scripts;
    // Instance IDs in order of creation, except for the shader, which is always first.
    std::vector<InstanceID> objects;
};
} // namespace morix::test
