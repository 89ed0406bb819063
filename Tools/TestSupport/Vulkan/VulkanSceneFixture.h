#pragma once
// The scene of a Vulkan drawing test: the picture fixture's Vulkan device on lavapipe (under the
// validation layer) with its colour and depth-stencil targets (64 x 64 unless the test's
// constructor asks for another size) standing in as the back buffer, a screen of that size, the built-in shaders' Vulkan programs packed as the game builder
// packs them, and the objects of a scene made in code (cameras, sprites, materials), all removed
// after the test. A frame is drawn as the player draws display 0, through the camera manager's
// RenderCameras, and the colour target read back in OpenGL's row order, so that the pictures of
// the GL scene tests (their NumPy references, rows from the bottom) compare unchanged.
//
// A program that uses it lists VulkanSceneFixture.cpp in its sources and defines
// MORIX_SPIRV_CACHE_FOLDER (the packer's cache) and MORIX_PROGRAM_FIXTURE_MODULES (the picture
// support's fixture modules).
//
// Threads: main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/DevicePictureSupport.h"
#include "Runtime/Platform/Linux/ScreenManager.h"

namespace morix
{
class Camera;
class GameObject;
class Material;
class Mesh;
class Object;
class Shader;
struct ShaderAssetDesc;

namespace test
{
class VulkanSceneTest : public VulkanPictureTest
{
protected:
    VulkanSceneTest() = default;
    VulkanSceneTest(int width, int height)
    {
        m_PictureWidth = width;
        m_PictureHeight = height;
    }
    void SetUp() override;
    void TearDown() override;

    int Width() const { return m_PictureWidth; }
    int Height() const { return m_PictureHeight; }

    // The engine's own shader of the asset (Tools/BuiltinShaders) with its Vulkan programs, read
    // from its stored bytes and woken as a loaded asset is; deleted at tear-down.
    Shader* LoadStoredShader(ShaderAssetDesc& asset);
    // A camera clearing to the background colour, forward path; destroyed at tear-down.
    Camera& MakeCamera(const Vector3f& position, const Quaternionf& rotation, const ColorRGBA& background);
    // Game objects of the test's own making, destroyed at tear-down (those still alive).
    GameObject& Keep(GameObject* gameObject);
    // Assets (textures, sprites, materials, meshes) deleted at tear-down, after the game objects,
    // last kept first.
    template<class T>
    T& KeepAsset(T* object)
    {
        m_Assets.push_back(object);
        return *object;
    }
    // An asset no longer deleted at tear-down (its caller deletes it).
    void ForgetAsset(Object* object);
    void DestroyMadeGameObjects();

    // The frame through RenderCameras, then the colour target, rows from the bottom.
    GLTestImage RenderAndReadBack();
    // The pixels of a colour surface (a render texture's), rows from the bottom as the GL scene
    // fixture's ReadSurface gives them; the fixture's targets are bound again afterwards.
    GLTestImage ReadSurface(RenderSurfaceHandle surface);
    // A mesh of triangles with positions and normals (one normal a vertex), deleted at tear-down.
    Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<uint16_t>& indices);
    // A material of the shader with "_Color" (saved too, as the GL scene fixture's), deleted at
    // tear-down.
    Material& MakeMaterial(Shader& shader, const ColorRGBA& color);
    // The draws the device counted over one frame of the scene's cameras; the picture is kept.
    int32_t DrawCallsOfFrame(GLTestImage& picture);
    // Matches within the tolerance; both images written as PNG on a mismatch.
    testing::AssertionResult Matches(const GLTestImage& actual, const GLTestImage& expected, int tolerance);
    // Runs the script with /usr/bin/python3, the description on its standard input, and reads the
    // Width() x Height() image it prints (hexadecimal RGBA bytes, rows from the bottom).
    testing::AssertionResult RunSceneReference(const std::string& scriptPath, const std::string& description, GLTestImage& image);

private:
    class Screen : public ScreenManager
    {
    public:
        int width = kPictureSize;
        int height = kPictureSize;
        int GetWidth() const override { return width; }
        int GetHeight() const override { return height; }
    };

    Screen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    RenderSurfaceHandle m_SavedBackBufferColor = nullptr;
    RenderSurfaceHandle m_SavedBackBufferDepth = nullptr;
    bool m_SwappedBackBuffer = false;
    bool m_OwnsContext = false;
    bool m_MadeBuiltins = false;
    bool m_OwnsObjectStore = false;
    std::vector<GameObject*> m_Made;
    std::vector<InstanceID> m_MadeIDs;
    std::vector<Object*> m_Assets;
};
} // namespace test
} // namespace morix
