#pragma once
// A world for renderer tests: game objects with a Transform and a MeshRenderer made through the
// engine's creation path, meshes with given bounds, and the renderable scene, transform sync
// and render-node table the rendering layer made at start-up. Everything the test made is
// destroyed in TearDown; the scene is left as empty as it was found. Main thread only.

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix::test
{
class RendererTestWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetRenderableScenePtr(), nullptr) << "the rendering layer makes the scene";
        ASSERT_NE(GetRendererTransformSyncPtr(), nullptr) << "the rendering layer makes the sync";
        ASSERT_EQ(GetRenderableScene().GetNodeCount(), 0) << "another test left nodes behind";
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        for (Mesh* mesh : m_Meshes)
            Object::Delete(mesh);
        m_Meshes.clear();
        RenderableScene& scene = GetRenderableScene();
        while (scene.IsIterating())
            scene.SetIterating(false);
        scene.GetPendingRenderers().clear();
        scene.GetDeferredRemovals().clear();
        EXPECT_EQ(scene.GetNodeCount(), 0) << "destroyed renderers leave the scene";
    }

    // An active game object with a Transform and an enabled MeshRenderer, at the position.
    MeshRenderer& MakeRenderer(const char* name = "Renderer", const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "MeshRenderer", nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject->QueryComponent<MeshRenderer>();
    }

    // A mesh whose bounds are the box; sub-meshes with the given boxes when any.
    Mesh& MakeMesh(const AABB& bounds, const std::vector<AABB>& subMeshBounds = {})
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Meshes.push_back(mesh);
        if (!subMeshBounds.empty())
        {
            mesh->SetSubMeshCount(static_cast<uint32_t>(subMeshBounds.size()), false);
            for (uint32_t i = 0; i < subMeshBounds.size(); ++i)
                mesh->SetSubMeshBounds(i, subMeshBounds[i]);
        }
        mesh->SetBounds(bounds);
        return *mesh;
    }

    // Forgets an object the test destroys itself.
    void Forget(GameObject* gameObject) { std::erase(m_Made, gameObject); }
    void ForgetMesh(Mesh* mesh) { std::erase(m_Meshes, mesh); }

    static RenderableScene& Scene() { return GetRenderableScene(); }
    static RendererTransformSync& Sync() { return GetRendererTransformSync(); }

private:
    std::vector<GameObject*> m_Made;
    std::vector<Mesh*> m_Meshes;
};
} // namespace morix::test
