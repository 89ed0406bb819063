/*
 * Lets the shared scene builders make their objects inside a GL test: a derived test passes itself
 * as the host, and each override forwards to a GLSceneTest helper.
 */
#pragma once
// The GL scene fixture as the host of the shared terrain tree scenes (TerrainTreeScenes.h).
// Threads: main thread only.

#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainTreeScenes.h"

namespace morix::test
{
class TreeSceneGLTest : public GLSceneTest, public TreeSceneHost
{
protected:
    // Both defaults are the same constant, so a test that names no size gets a square target.
    explicit TreeSceneGLTest(int width = kDeviceTargetSize, int height = kDeviceTargetSize) : GLSceneTest(width, height) {}

    GameObject& KeepGameObject(GameObject* gameObject) override { return Keep(gameObject); }
    Camera& MakeSceneCamera(const Vector3f& position, const Quaternionf& rotation, const ColorRGBA& background) override
    {
        return MakeCamera(position, rotation, background);
    }
    Mesh& MakeSceneMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
                        const std::vector<uint16_t>& indices) override
    {
        return MakeMesh(positions, normals, indices);
    }
    Material& MakeSceneMaterial(Shader& shader, const ColorRGBA& color) override { return MakeMaterial(shader, color); }
    // The loaded shader goes through Keep here, while meshes and materials are returned straight
    // from their Make helpers. The asset is a non-const reference, so callers need a named
    // description, not a temporary.
    Shader& LoadSceneShader(ShaderAssetDesc& asset) override { return Keep(LoadStoredShader(asset)); }
    int PictureWidth() const override { return Width(); }
    int PictureHeight() const override { return Height(); }
};
} // namespace morix::test
