#pragma once
// The scene of a GL drawing test of the render loops: the OpenGL device on llvmpipe with a back
// buffer of the test's size, and the objects of a scene made in code (cameras, mesh renderers
// with their meshes and materials, lights, flat ambient), all removed after the test. Shaders
// are built from passes of the GL shader kit (Tools/TestSupport/GL/GLShaderKit.h). A frame is
// drawn as the player draws display 0, through the camera manager's RenderCameras, and the back
// buffer read back. The built-in resources hold a clear shader for cameras that clear part of
// the target (an object store is made for them unless there). References are computed outside
// the engine: RunSceneReference runs a script of Tests/Fixtures with /usr/bin/python3 and reads
// the image it prints.
//
// Threads: main thread only.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
class Camera;
class GameObject;
class Light;
class RenderLoopCallback;
class Material;
class Mesh;
class MeshRenderer;
class Shader;
struct ShaderAssetDesc;

namespace test
{
// The stencil of the framebuffer bound for drawing at a camera event, read back on a core device
// (ES reads no stencil): kDeviceTargetSize squared bytes, bottom row first. Give ReadDrawnStencil
// and the record to Camera::AddRenderEventCallback.
struct StencilSeen
{
    GfxDeviceGLES* device = nullptr;
    std::vector<uint8_t> values;
};
void ReadDrawnStencil(Camera& camera, void* stencilSeen);

// An axis-aligned box of a CPU reference (the shadow casters of the shadow tests).
struct ReferenceBox
{
    Vector3f min;
    Vector3f max;
};

// The engine's own shader of the asset (Tools/BuiltinShaders), read from its stored bytes and
// woken as a loaded asset is, under the asset's name; the caller deletes it.
Shader* LoadStoredShader(ShaderAssetDesc& asset);

// Whether the ray origin + t direction meets the box for some t in (0, tMax): the slab test.
bool RayHitsBox(const Vector3f& origin, const Vector3f& direction, float tMax, const ReferenceBox& box);

// One pass of a test shader: its program text, "LIGHTMODE" tag (none: "ALWAYS") and states.
struct ScenePassDesc
{
    std::string program;
    // Further variants: the built-in keyword indices each is chosen for, and its program.
    std::vector<std::pair<std::vector<int>, std::string>> variants;
    const char* lightMode = nullptr;
    int srcBlend = 1;  // kShaderBlendOne
    int destBlend = 0; // kShaderBlendZero
    bool zWrite = true;
    int zTest = 4;   // kGfxCompareLessEqual
    int culling = 2; // kGfxCullBack
};

class GLSceneTest : public GLDeviceTest
{
protected:
    explicit GLSceneTest(int width = kDeviceTargetSize, int height = kDeviceTargetSize);
    void SetUp() override;
    void TearDown() override;

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

    // A shader of one sub-shader with the passes, in order.
    Shader& MakeShader(const char* name, const std::vector<ScenePassDesc>& passes);
    // A mesh without vertices yet, for a test that fills in its own.
    Mesh& MakeEmptyMesh();
    // A mesh of triangles with positions and normals (one normal a vertex).
    Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<uint16_t>& indices);
    // The cube of side 1 around the origin, 24 vertices with their face normals; every face winds
    // clockwise seen from outside (a front face).
    Mesh& MakeCubeMesh();
    // That cube in memory as the built-in resource "Cube.fbx" (the box the deferred reflections
    // draw probes with), under the built-in table's ID for it; null without one.
    Mesh* MakeBuiltinCubeMesh();
    // The sphere of radius 1 around the origin, of the slices and stacks, normals along the
    // radius; its bounds reach 1 on every axis (slices a multiple of 4, stacks even).
    Mesh& MakeSphereMesh(int slices = 48, int stacks = 24);
    // A convex polygon in the xy plane seen from -z, so facing a camera looking along +z, with
    // normals (0, 0, -1); the corners run counter-clockwise in x, y.
    Mesh& MakePolygonMesh(const std::vector<Vector3f>& corners);

    Camera& MakeCamera(const Vector3f& position, const Quaternionf& rotation, const ColorRGBA& background);
    // A material of the shader with "_Color" (saved too, as a material made for a shader that
    // declares the property keeps it); queue -1 keeps the shader's.
    Material& MakeMaterial(Shader& shader, const ColorRGBA& color, int queue = -1);
    MeshRenderer& MakeRenderer(const char* name, Mesh& mesh, Material& material, const Vector3f& position, const Quaternionf& rotation,
                               const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f));
    Light& MakeDirectionalLight(const Quaternionf& rotation, const ColorRGBA& color);
    Light& MakePointLight(const Vector3f& position, float range, const ColorRGBA& color);
    void InstallFlatAmbient(const ColorRGBA& color);

    // Objects of the test's own making, destroyed with the scene's at tear-down: game objects
    // first, then materials, meshes and shaders.
    GameObject& Keep(GameObject* gameObject);
    Material& Keep(Material* material);
    Mesh& Keep(Mesh* mesh);
    // Deletes a kept mesh now (a test that destroys one mid-way), so that TearDown does not again.
    void DeleteKept(Mesh* mesh);
    Shader& Keep(Shader* shader);
    // The game objects made so far, in order.
    const std::vector<GameObject*>& GetMadeGameObjects() const { return m_Made; }
    // For frames whose passes read the global shader state or draw into temporary targets: the
    // global shader pass context and the temporary render texture pool, each made unless there
    // (and then destroyed at tear-down).
    void UseTemporaryTargets();
    // Destroys the game objects made so far (the scene's changes applied).
    void DestroyMadeGameObjects();
    // Also takes away the render settings installed, so that a test draws one scene after
    // another.
    void ClearScene();

    // The frame through RenderCameras, then the back buffer.
    GLTestImage RenderAndReadBack();
    // The loop every camera of the frames below renders through, in place of the built-in one
    // (null brings it back); the loop must outlive its use.
    void UseRenderLoop(RenderLoopCallback* loop) { m_RenderLoop = loop; }
    // With a recording client in front of the device (the render thread's): the frame drawn
    // through it, then recorded whole into a display list that keeps its values as recorded, and
    // the list called in two later frames over a magenta clear; each picture matches expected
    // within the tolerance. nextFrame moves the dynamic geometry on a frame. The made game
    // objects and the temporary targets go at the end.
    void ExpectRecordedFrameDrawsAgain(GfxDeviceClient& client, const GLTestImage& expected, int tolerance,
                                       const std::function<void()>& nextFrame);
    // Squares of half size half at x = 0.6 i - 0.6 for instance i of count, as an orthographic
    // camera of half height 1 looking down the z axis at the origin shows them.
    void RasteriseInstanceRow(GLTestImage& image, float half, int count, GLTestColor color) const;
    // The pixels of a colour surface (a render texture's), bottom row first.
    GLTestImage ReadSurface(RenderSurfaceHandle surface);
    // Matches within the tolerance; both images written as PNG on a mismatch.
    testing::AssertionResult Matches(const GLTestImage& actual, const GLTestImage& expected, int tolerance);
    // Runs Tests/Fixtures/<script> with the description on its standard input and reads the
    // image of Width() x Height() it prints (hexadecimal RGBA bytes, rows from the bottom); a
    // failure when the script fails or prints another size.
    testing::AssertionResult RunSceneReference(const char* script, const std::string& description, GLTestImage& image);

private:
    class Screen : public ScreenManager
    {
    public:
        int width = kDeviceTargetSize;
        int height = kDeviceTargetSize;
        int GetWidth() const override { return width; }
        int GetHeight() const override { return height; }
    };

    int m_Width;
    int m_Height;
    RenderLoopCallback* m_RenderLoop = nullptr;
    Screen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    MadeManagers m_Managers;
    bool m_OwnsRenderSettings = false;
    bool m_OwnsGlobalContext = false;
    bool m_OwnsPool = false;
    bool m_OwnsObjectStore = false;
    // The built-in clear shader, in memory for the test.
    Shader* m_ClearShader = nullptr;
    std::vector<GameObject*> m_Made;
    std::vector<InstanceID> m_MadeIDs;
    std::vector<Material*> m_Materials;
    std::vector<Mesh*> m_Meshes;
    std::vector<Shader*> m_Shaders;
};
} // namespace test
} // namespace morix
