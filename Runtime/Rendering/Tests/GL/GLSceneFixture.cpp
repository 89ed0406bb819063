/*
 * Builds small scenes in code for GL drawing tests, draws them and compares the pixels with
 * reference images. SetUp puts a test-sized screen, an object store, the built-in table and a
 * clear shader in place, and it must succeed before the Make functions are used. These create
 * objects and record them in lists that TearDown empties, users before the things they use. A test
 * then renders the recorded cameras, reads the back buffer bottom row first, and checks it against
 * a picture rasterised on the CPU or printed by a Python script. Script output is cached on disk
 * between processes, keyed by the script's text and the scene description.
 */
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "Foundation/Hashing/CityHash.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/Base/GfxDisplayList.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::test
{
// Narrows the interval [t0, t1] of the ray by the entry and exit distances of each axis' pair of
// planes. The ray meets the box if something is left after all three axes.
bool RayHitsBox(const Vector3f& origin, const Vector3f& direction, float tMax, const ReferenceBox& box)
{
    // Starting just above zero keeps a point on a face from being hit by its own box: a ray
    // leaving the face outwards exits at t = 0, which is below 1e-6.
    double t0 = 1e-6;
    double t1 = tMax;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // Dividing by a component this small would give huge or undefined distances. A ray
        // parallel to the slab is either inside it for its whole length, which leaves the interval
        // alone, or never.
        if (std::fabs(d[axis]) < 1e-12f)
        {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return false;
            continue;
        }
        double a = (lo[axis] - o[axis]) / double(d[axis]);
        double b = (hi[axis] - o[axis]) / double(d[axis]);
        // A negative direction reaches the high plane first. From o = 3 with d = -1 and a slab
        // from -1 to 1, a = 4 and b = 2, which swap to enter at 2 and leave at 4.
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        // Equal ends still count as a hit, so a ray that just touches an edge meets the box.
        if (t0 > t1)
            return false;
    }
    return true;
}

// The window is the screen, as the player's: a camera over the whole screen covers the target.
GLSceneTest::GLSceneTest(int width, int height) : GLDeviceTest(true, width, height), m_Width(width), m_Height(height)
{
    // The screen's own defaults are kDeviceTargetSize, so a test of another size has to pass its
    // size on here, or cameras would see a screen unlike the back buffer.
    m_Screen.width = width;
    m_Screen.height = height;
}

void GLSceneTest::SetUp()
{
    GLDeviceTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be asked
    // for here before the device is used.
    if (HasFatalFailure())
        return;
    ASSERT_NE(GetCameraManagerPtr(), nullptr);
    ASSERT_NE(GetRenderableScenePtr(), nullptr);
    // Saved before it is replaced, so that TearDown can put it back; the new instance is a member
    // of this fixture and must not stay installed after it.
    m_SavedScreen = ScreenManagerInstance();
    SetScreenManagerInstance(&m_Screen);
    m_Device->SetBackBufferSize(m_Width, m_Height);
    m_Device->SetViewport(RectInt(0, 0, m_Width, m_Height));
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    // The clear shader the player has in its built-in resources: the OpenGL device's clear ignores
    // the viewport, so cameras drawing part of the target clear it with the shader's quad.
    m_OwnsObjectStore = GetObjectStorePtr() == nullptr;
    // Ownership is noted before this call, because afterwards a store exists in either case and
    // TearDown could not tell whose it is.
    CreateObjectStore();
    CreateBuiltinResourceTable();
    InitializeBuiltinResources();
    m_ClearShader = MakeBuiltinClearShader(GLSLProgramType(), KitVertexColorProgram(Level()));
    ASSERT_NE(m_ClearShader, nullptr);
}

void GLSceneTest::TearDown()
{
    // Game objects go first, as their renderers refer to the materials and meshes deleted next;
    // materials in turn go before the shaders they were made with.
    ClearScene();
    for (Material* material : m_Materials)
        Object::Delete(material);
    m_Materials.clear();
    for (Mesh* mesh : m_Meshes)
        Object::Delete(mesh);
    m_Meshes.clear();
    for (Shader* shader : m_Shaders)
        Object::Delete(shader);
    m_Shaders.clear();
    // Still null when SetUp returned early, since TearDown runs after a failed SetUp too.
    if (m_ClearShader != nullptr)
        Object::Delete(m_ClearShader);
    m_ClearShader = nullptr;
    // A fresh table for the next test, whose object store gives other IDs.
    DestroyBuiltinResourceTable();
    CreateBuiltinResourceTable();
    if (m_OwnsObjectStore)
        DestroyObjectStore();
    m_OwnsObjectStore = false;
    // Destroyed only if UseTemporaryTargets made it, and only if the test has not destroyed it
    // already.
    if (m_OwnsPool && TempRenderTexturePool::Instance() != nullptr)
        TempRenderTexturePool::Destroy();
    m_OwnsPool = false;
    if (m_OwnsGlobalContext)
        DestroyGlobalShaderPassContext();
    m_OwnsGlobalContext = false;
    if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
        manager->ClearDeclarations();
    ProcessDeferredReleases();
    ProcessDeferredReleases();
    // Tells a SetUp that never reached the screen from one that replaced a null instance. In the
    // first case nothing was saved and the installed screen is not ours, so it stays; in the
    // second ours is installed and null is put back.
    if (m_SavedScreen != nullptr || ScreenManagerInstance() == &m_Screen)
        SetScreenManagerInstance(m_SavedScreen);
    GLDeviceTest::TearDown();
}

// The ID is stored beside the pointer, at the same index of a second list. DestroyMadeGameObjects
// needs both to tell whether the object still lives, so the two lists must grow and be cleared
// together.
GameObject& GLSceneTest::Keep(GameObject* gameObject)
{
    m_Made.push_back(gameObject);
    m_MadeIDs.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

Material& GLSceneTest::Keep(Material* material)
{
    m_Materials.push_back(material);
    return *material;
}

Mesh& GLSceneTest::Keep(Mesh* mesh)
{
    m_Meshes.push_back(mesh);
    return *mesh;
}

// Taken off the list before it is deleted, since TearDown deletes every pointer it finds there. A
// mesh that was never kept is simply deleted.
void GLSceneTest::DeleteKept(Mesh* mesh)
{
    m_Meshes.erase(std::remove(m_Meshes.begin(), m_Meshes.end(), mesh), m_Meshes.end());
    Object::Delete(mesh);
}

Shader& GLSceneTest::Keep(Shader* shader)
{
    m_Shaders.push_back(shader);
    return *shader;
}

// Each flag is set only when the object was missing and is made here, so a second call changes
// nothing and an object made elsewhere outlives the test.
void GLSceneTest::UseTemporaryTargets()
{
    if (GetGlobalShaderPassContext() == nullptr)
    {
        CreateGlobalShaderPassContext();
        m_OwnsGlobalContext = true;
    }
    if (TempRenderTexturePool::Instance() == nullptr)
    {
        TempRenderTexturePool::CreateInstance();
        m_OwnsPool = true;
    }
}

void GLSceneTest::DestroyMadeGameObjects()
{
    // A test may have destroyed some of them, or a parent may have taken them along: only
    // those still alive are destroyed, found by ID.
    for (size_t i = 0; i < m_Made.size(); ++i)
        if (FindInInstanceIDMap(m_MadeIDs[i], false) == m_Made[i])
            DestroyObjectImmediate(m_Made[i]);
    // Cleared even though some entries may have been skipped: those objects are gone, and their
    // stale pointers must not be looked at again.
    m_Made.clear();
    m_MadeIDs.clear();
    // Applied at once, so that a scene drawn next in the same test does not start with the
    // removals still pending.
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->ApplyPendingChanges();
}

void GLSceneTest::ClearScene()
{
    DestroyMadeGameObjects();
    // Empties the manager slot only if InstallFlatAmbient filled it. The settings object itself
    // was made through m_Managers and is not deleted here.
    if (m_OwnsRenderSettings)
        SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
    m_OwnsRenderSettings = false;
}

// Turns each description into a pass, in order, and wraps the passes in one shader that the
// fixture deletes. The pass is made with its depth and culling states; blending and the light mode
// are written into it afterwards.
Shader& GLSceneTest::MakeShader(const char* name, const std::vector<ScenePassDesc>& passes)
{
    std::vector<ShaderPass*> made;
    for (const ScenePassDesc& desc : passes)
    {
        // The first variant has an empty keyword set and holds the main program, so the pass has a
        // program even when the description lists no variants.
        std::vector<GLSLPassVariant> variants{{ShaderKeywordSet(), desc.program}};
        for (const auto& [keywordIndices, text] : desc.variants)
        {
            ShaderKeywordSet keywords;
            for (int keyword : keywordIndices)
                keywords.Enable(keyword);
            variants.emplace_back(keywords, text);
        }
        ShaderPass* pass =
            MakeGLSLPass(GLSLProgramType(), name, variants, {GfxCompareFunction(desc.zTest), desc.zWrite, GfxCullMode(desc.culling)});
        ShaderPassStateValues& values = pass->GetState().values;
        // The one pair of factors serves colour and alpha alike, so a blended pass changes the
        // target's alpha too, and a reference image has to account for that.
        values.rtBlend[0].srcBlend = ShaderFloatValue(float(desc.srcBlend));
        values.rtBlend[0].destBlend = ShaderFloatValue(float(desc.destBlend));
        values.rtBlend[0].srcBlendAlpha = ShaderFloatValue(float(desc.srcBlend));
        values.rtBlend[0].destBlendAlpha = ShaderFloatValue(float(desc.destBlend));
        if (desc.lightMode != nullptr)
        {
            pass->GetTags()[ShaderTagToID("LIGHTMODE")] = ShaderTagToID(desc.lightMode);
            // The light mode is worked out from the tags, so it has to be computed again once the
            // tag has been written.
            pass->ComputeLightModeAndFlags();
        }
        made.push_back(pass);
    }
    Shader* shader = MakeShaderOfPasses(name, made);
    m_Shaders.push_back(shader);
    // The render paths the sub-shader serves follow from its passes' light modes.
    shader->GetRuntime()->ChooseSubShaders(shader);
    return *shader;
}

// Passes 0 instead of an ID of its own, unlike MakeBuiltinCubeMesh. The mesh is kept, so the test
// must not delete it except through DeleteKept.
Mesh& GLSceneTest::MakeEmptyMesh()
{
    return Keep(static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
}

namespace
{
// Uploads one triangle list as sub-mesh 0. The vertices are sized first, with both channels, so
// that the setters have room. Positions give the count for both arrays, so there must be at least
// as many normals. Indices are 16 bits wide, which limits a mesh to 65536 vertices.
void FillMesh(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
              const std::vector<uint16_t>& indices)
{
    const int32_t count = static_cast<int32_t>(positions.size());
    mesh.ResizeVertices(count, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh.SetVertices(positions.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetSubMeshCount(1, false);
    EXPECT_TRUE(mesh.SetIndices(indices.data(), static_cast<int32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0));
}

// Gives each face four vertices of its own, because a corner shared by three faces would need
// three normals: 6 x 4 = 24 vertices and 6 x 6 = 36 indices.
void FillCubeMesh(Mesh& mesh)
{
    // Per face its outward normal n and two axes u, v with u x v = n: the corners -u-v, +u-v,
    // +u+v, -u+v then wind clockwise as seen from outside.
    const Vector3f faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint16_t> indices;
    for (const auto& face : faces)
    {
        const Vector3f& n = face[0];
        const Vector3f& u = face[1];
        const Vector3f& v = face[2];
        // The face's first vertex, taken before its corners are added: 0 for the first face, 4 for
        // the second, 20 for the last.
        const uint16_t first = static_cast<uint16_t>(positions.size());
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& s : signs)
        {
            // For the first face, n = (1, 0, 0), u = (0, 1, 0), v = (0, 0, 1), and signs -1, -1
            // give (1, -1, -1) x 0.5 = (0.5, -0.5, -0.5), a corner of the cube of side 1.
            positions.push_back((n + u * s[0] + v * s[1]) * 0.5f);
            normals.push_back(n);
        }
        // Splits the quad along its 0-2 diagonal, keeping the corner order and so the winding in
        // both halves. The second face gets 4, 5, 6 and 4, 6, 7.
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(first + i));
    }
    FillMesh(mesh, positions, normals, indices);
}
} // namespace

Mesh& GLSceneTest::MakeMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
                            const std::vector<uint16_t>& indices)
{
    Mesh& mesh = MakeEmptyMesh();
    FillMesh(mesh, positions, normals, indices);
    return mesh;
}

// Lays out stacks + 1 rings from the +y pole down to the -y pole. Each ring has slices + 1
// vertices, the last on the same spot as the first, so that no quad has to wrap around. The
// defaults give 25 x 49 = 1225 vertices; larger meshes must stay within 16-bit indices.
Mesh& GLSceneTest::MakeSphereMesh(int slices, int stacks)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    for (int stack = 0; stack <= stacks; ++stack)
    {
        const double polar = M_PI * stack / stacks;
        for (int slice = 0; slice <= slices; ++slice)
        {
            const double azimuth = 2.0 * M_PI * slice / slices;
            positions.emplace_back(float(std::sin(polar) * std::cos(azimuth)), float(std::cos(polar)),
                                   float(std::sin(polar) * std::sin(azimuth)));
        }
    }
    for (int stack = 0; stack < stacks; ++stack)
        for (int slice = 0; slice < slices; ++slice)
        {
            // b lies straight below a, one ring of slices + 1 vertices further on. With 48 slices,
            // stack 1 and slice 2 give a = 49 + 2 = 51 and b = 100, so the triangles are 51, 100,
            // 52 and 52, 100, 101. At each pole one of the two has no area, as two of its corners
            // meet there.
            const uint16_t a = uint16_t(stack * (slices + 1) + slice), b = uint16_t(a + slices + 1);
            for (uint16_t index : {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)})
                indices.push_back(index);
        }
    // On a sphere of radius 1 around the origin a position is its own unit normal, so one array
    // serves as both.
    Mesh& mesh = MakeMesh(positions, positions, indices);
    mesh.RecalculateBounds();
    return mesh;
}

Mesh& GLSceneTest::MakeCubeMesh()
{
    Mesh& mesh = MakeEmptyMesh();
    FillCubeMesh(mesh);
    return mesh;
}

Mesh* GLSceneTest::MakeBuiltinCubeMesh()
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    const InstanceID id = table != nullptr ? table->FindInstanceID(Mesh::GetStaticTypeRecord(), String("Cube.fbx")) : 0;
    // 0 stands for no table as well as for a table that does not know the name; the caller has to
    // check for null.
    if (id == 0)
        return nullptr;
    // Made under the table's ID, so that code looking up the built-in cube finds this mesh. A
    // second call while the first mesh lives would ask for the same ID again.
    Mesh& mesh =
        Keep(static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, id, kMemBaseObject, CreationMode::kRegister)));
    FillCubeMesh(mesh);
    return &mesh;
}

Mesh& GLSceneTest::MakePolygonMesh(const std::vector<Vector3f>& corners)
{
    // The normals all point to -z, whatever the corners are, so the polygon has to lie in an xy
    // plane to be lit properly.
    std::vector<Vector3f> normals(corners.size(), Vector3f(0.0f, 0.0f, -1.0f));
    std::vector<uint16_t> indices;
    // A fan, each triangle reversed: counter-clockwise corners seen from -z wind clockwise.
    for (uint16_t i = 1; size_t(i) + 1 < corners.size(); ++i)
        for (uint16_t k : {uint16_t(0), uint16_t(i + 1), i})
            indices.push_back(k);
    // Four corners give the triangles 0, 2, 1 and 0, 3, 2. Fewer than three corners give no
    // triangles. The fan starts at corner 0, which is why the polygon must be convex.
    return MakeMesh(corners, normals, indices);
}

// Fixes the clear mode, background and forward path, so that a picture does not depend on the
// camera's defaults for them. The projection is left to the test.
Camera& GLSceneTest::MakeCamera(const Vector3f& position, const Quaternionf& rotation, const ColorRGBA& background)
{
    GameObject* gameObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    m_Made.push_back(gameObject);
    m_MadeIDs.push_back(gameObject->GetInstanceID());
    gameObject->QueryTransform()->SetPositionAndRotation(position, rotation);
    Camera& camera = *gameObject->QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(background);
    camera.SetRenderingPath(kCameraRenderingPathForward);
    return camera;
}

Material& GLSceneTest::MakeMaterial(Shader& shader, const ColorRGBA& color, int queue)
{
    Material* material = Material::CreateWithShader(&shader, kHideFlagNone);
    m_Materials.push_back(material);
    material->GetSavedProperties().m_Colors[ShaderPropertyNameToID("_Color")] = color;
    material->SetColor(FastPropertyName("_Color"), color);
    // Any negative queue leaves the shader's in charge, while 0 is set as a queue like any other
    // number.
    if (queue >= 0)
        material->SetCustomRenderQueue(queue);
    return *material;
}

// Joins mesh and material to a new game object by instance ID, so both must stay alive as long as
// the object is drawn; the fixture's tear-down order sees to that.
MeshRenderer& GLSceneTest::MakeRenderer(const char* name, Mesh& mesh, Material& material, const Vector3f& position,
                                        const Quaternionf& rotation, const Vector3f& scale)
{
    GameObject* gameObject = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Made.push_back(gameObject);
    m_MadeIDs.push_back(gameObject->GetInstanceID());
    Transform& transform = *gameObject->QueryTransform();
    transform.SetPositionAndRotation(position, rotation);
    transform.SetLocalScale(scale);
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
    dynamic_array<InstanceID> materials(kMemTempAlloc);
    // One material is enough for the meshes filled in here, which have a single sub-mesh.
    materials.push_back(material.GetInstanceID());
    renderer.SetMaterialArray(materials);
    return renderer;
}

Light& GLSceneTest::MakeDirectionalLight(const Quaternionf& rotation, const ColorRGBA& color)
{
    GameObject* gameObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    m_Made.push_back(gameObject);
    m_MadeIDs.push_back(gameObject->GetInstanceID());
    gameObject->QueryTransform()->SetRotation(rotation);
    Light& light = *gameObject->QueryComponent<Light>();
    light.SetType(LightType::Directional);
    light.SetColor(color);
    // With the intensity fixed at 1, the colour argument alone sets the brightness that a
    // reference has to reckon with.
    light.SetIntensity(1.0f);
    return light;
}

// Like the directional light, but placed by position and cut off by range; it has no rotation, as
// a point light shines the same in all directions.
Light& GLSceneTest::MakePointLight(const Vector3f& position, float range, const ColorRGBA& color)
{
    GameObject* gameObject = CreateGameObject("Lamp", "Transform", "Light", nullptr);
    m_Made.push_back(gameObject);
    m_MadeIDs.push_back(gameObject->GetInstanceID());
    gameObject->QueryTransform()->SetPosition(position);
    Light& light = *gameObject->QueryComponent<Light>();
    light.SetType(LightType::Point);
    light.SetColor(color);
    light.SetIntensity(1.0f);
    light.SetRange(range);
    return light;
}

void GLSceneTest::InstallFlatAmbient(const ColorRGBA& color)
{
    RenderSettings* settings = m_Managers.Make<RenderSettings>();
    // Reset fills in the defaults first; done after the ambient calls below, it would undo them.
    settings->Reset();
    SetGameManagerByIndex(kManagerSlotRenderSettings, settings);
    m_OwnsRenderSettings = true;
    settings->SetAmbientMode(kAmbientModeFlat);
    settings->SetAmbientSkyColor(color);
}

// Draws display 0 with the loop given to UseRenderLoop, or the built-in one when that is null. The
// frame is ended before the pixels are read.
GLTestImage GLSceneTest::RenderAndReadBack()
{
    RenderCameras(GetCameraManager(), 0, nullptr, m_RenderLoop);
    if (m_Device->IsInsideFrame())
        m_Device->EndFrame();
    GLTestImage image(m_Width, m_Height);
    // A non-fatal check, because a fatal one can only be used in a function that returns void; a
    // failed read still returns an image.
    EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, m_Width, m_Height, image.Bytes().data()));
    return image;
}

// Checks the same picture four times: drawn directly, when the recording ends, and on two replays.
// The direct draw comes first, so that a scene that is wrong by itself is not blamed on the
// recording.
void GLSceneTest::ExpectRecordedFrameDrawsAgain(GfxDeviceClient& client, const GLTestImage& expected, int tolerance,
                                                const std::function<void()>& nextFrame)
{
    const auto readBack = [&] {
        if (client.IsInsideFrame())
            client.EndFrame();
        GLTestImage image(m_Width, m_Height);
        EXPECT_TRUE(client.CaptureScreenshot(RectInt{0, 0, m_Width, m_Height}, image.Bytes().data()));
        return image;
    };
    RenderCameras(GetCameraManager(), 0, nullptr, m_RenderLoop);
    EXPECT_TRUE(Matches(readBack(), expected, tolerance)) << "drawn through the render thread";
    nextFrame();

    ASSERT_TRUE(client.BeginRecording());
    RenderCameras(GetCameraManager(), 0, nullptr, m_RenderLoop);
    // The frame is closed while recording is still on, so that its end belongs to the list as
    // well.
    if (client.IsInsideFrame())
        client.EndFrame();
    GfxDisplayList* frame = nullptr;
    ASSERT_TRUE(client.EndRecordingAsRecorded(&frame)) << "the frame's commands are kept";
    EXPECT_TRUE(Matches(readBack(), expected, tolerance)) << "the list's first run";
    // The second replay shows that the first did not use the list up or change it.
    for (int call = 0; call < 2; ++call)
    {
        nextFrame();
        // The list may have left a render texture active; without this the clear would go there
        // and not to the back buffer.
        RenderTexture::SetActive(nullptr);
        // Magenta makes a replay that draws nothing, or misses some pixels, differ from the
        // expected picture instead of passing on what the frame before left behind.
        client.Clear(kGfxClearAll, ColorRGBA(1, 0, 1, 1), 1.0f, 0);
        frame->Replay(nullptr);
        EXPECT_TRUE(Matches(readBack(), expected, tolerance)) << "call " << call;
    }
    // Ending the recording handed the list to this function, so it is given back here once the
    // last replay has been read.
    frame->Release();
    DestroyMadeGameObjects();
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->DestroyAll();
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}

// Maps world units to pixels as the camera would and fills each square as two triangles. For a 100
// x 100 image and half = 0.2, instance 0 is centred at -0.6 and covers x from 50 - 0.8 x 50 = 10
// to 30 and y from 40 to 60.
void GLSceneTest::RasteriseInstanceRow(GLTestImage& image, float half, int count, GLTestColor color) const
{
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    // Both scales come from the height: the camera's half height of 1 spans half the rows, and
    // pixels are square. The width only moves the centre, so at 200 x 100 the same square covers x
    // from 60 to 80.
    const float scaleX = 0.5f * float(m_Height), scaleY = 0.5f * float(m_Height);
    for (int instance = 0; instance < count; ++instance)
    {
        const float centre = -0.6f + 0.6f * float(instance);
        float x[4], y[4];
        for (int i = 0; i < 4; ++i)
        {
            x[i] = 0.5f * float(m_Width) + (centre + corners[i][0]) * scaleX;
            y[i] = (corners[i][1] + 1.0f) * scaleY;
        }
        RasteriseTriangle(image, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        RasteriseTriangle(image, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
    }
}

GLTestImage GLSceneTest::ReadSurface(RenderSurfaceHandle surface)
{
    constexpr GLenum kReadRGBA = 0x1908, kReadUnsignedByte = 0x1401;
    FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
    GLApi& api = m_Device->GetGLApi();
    const GLObjectHandle framebuffer = manager.GetColorFramebuffer(static_cast<SurfaceGLES*>(surface));
    // Remembered so that the read binding can be put back, as the frame's own code may still rely
    // on it.
    const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
    api.BindFramebuffer(kGLReadFramebuffer, framebuffer);
    // Filled with an unlikely colour, so that a read that writes nothing does not pass for a black
    // surface.
    GLTestImage image(surface->width, surface->height, GLTestColor{1, 2, 3, 4});
    api.gl.glReadPixels(0, 0, surface->width, surface->height, kReadRGBA, kReadUnsignedByte, image.Bytes().data());
    api.BindFramebuffer(kGLReadFramebuffer, before);
    // The bindings above went round the framebuffer manager, so its record of what is bound is
    // dropped.
    manager.ResetBindingState();
    return image;
}

// Names the images after suite, test and GL level, so that the pictures of one test at several
// levels do not overwrite each other. It needs a running test, as there is no test info outside
// one.
testing::AssertionResult GLSceneTest::Matches(const GLTestImage& actual, const GLTestImage& expected, int tolerance)
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return ImagesMatch(actual, expected, tolerance, std::string(info->test_suite_name()) + "-" + info->name() + "-" + Level().name);
}

namespace
{
// The output a reference script printed for a description: the GL test program runs at several
// levels, one process each, and most scenes are described the same at every level, so the
// script's output for the same script text and description is kept in the build folder for the
// next process. An entry holds the description it answers, so that only that description reads it.
std::string CachedReferencePath(const char* script, const std::string& scriptText, const std::string& description)
{
    // The script's hash seeds the description's, so editing either leads to another file name and
    // an outdated entry is no longer found.
    const uint64_t hash = CityHash64WithSeed(description.data(), description.size(), CityHash64(scriptText.data(), scriptText.size()));
    char name[32];
    std::snprintf(name, sizeof(name), "-%016llx.txt", static_cast<unsigned long long>(hash));
    return std::string(MORIX_RENDERING_REFERENCE_CACHE_DIR "/") + script + name;
}

bool ReadCachedReference(const std::string& path, const std::string& description, std::string& output)
{
    const std::string entry = TempFolder::ReadFile(path);
    // An entry is the description, a zero byte, then the output. For a description of 5 bytes,
    // byte 5 must be zero and the output starts at byte 6. The size is checked first, so that byte
    // 5 exists; an empty entry is refused by the same test.
    if (entry.size() <= description.size() || entry.compare(0, description.size(), description) != 0 || entry[description.size()] != '\0')
        return false;
    output = entry.substr(description.size() + 1);
    return true;
}

// Written whole under another name and then renamed, so that a reader never sees part of it.
void WriteCachedReference(const std::string& path, const std::string& description, const std::string& output)
{
    // Errors are kept in a variable instead of thrown: a cache that cannot be written costs a
    // later run of the script, not the test.
    std::error_code error;
    std::filesystem::create_directories(MORIX_RENDERING_REFERENCE_CACHE_DIR, error);
    // The process ID keeps test programs running side by side from writing into the same partial
    // file.
    const std::string partial = path + ".part" + std::to_string(static_cast<long long>(getpid()));
    {
        // The inner block closes the file, and so writes out its buffer, before the rename makes
        // it visible.
        std::ofstream file(partial, std::ios::binary);
        file << description << '\0' << output;
        if (!file.good())
            return;
    }
    std::filesystem::rename(partial, path, error);
    if (error)
        std::filesystem::remove(partial, error);
}
} // namespace

testing::AssertionResult GLSceneTest::RunSceneReference(const char* script, const std::string& description, GLTestImage& image)
{
    const std::string scriptPath = std::string(MORIX_RENDERING_TEST_FIXTURES_DIR "/") + script;
    const std::string scriptText = TempFolder::ReadFile(scriptPath);
    const std::string cachePath = CachedReferencePath(script, scriptText, description);
    // Four bytes a pixel. This size is the test of success for cached and fresh output alike.
    const size_t expectedBytes = size_t(m_Width) * size_t(m_Height) * 4;
    // Line breaks are dropped, so the script may break its output where it likes. Each byte takes
    // two digits: a 2 x 1 image is 16 digits.
    const auto imageOf = [](const std::string& output) {
        std::string hex;
        for (char c : output)
            if (c != '\n' && c != '\r')
                hex += c;
        return BytesFromHex(hex);
    };
    std::string output;
    std::vector<uint8_t> bytes;
    // Without the script's text the key would not follow its changes, so the cache is neither read
    // here nor written below.
    if (!scriptText.empty() && ReadCachedReference(cachePath, description, output))
        bytes = imageOf(output);
    // Reached without an entry, when bytes is still empty, and also when an entry holds an image
    // of another size, which is then replaced.
    if (bytes.size() != expectedBytes)
    {
        TempFolder folder;
        const std::string input = folder.Join("scene.txt");
        {
            // Closed by the end of the block, so that the script finds the whole description on
            // its input.
            std::ofstream file(input, std::ios::binary);
            file << description;
        }
        std::string command = "/usr/bin/python3 " + scriptPath;
        // Error messages join the output, so that a failing script's message shows up in the
        // assertion. A script that also prints warnings fails the size check.
        command.append(" < ").append(input).append(" 2>&1");
        output = CommandOutput(command);
        bytes = imageOf(output);
        if (bytes.size() != expectedBytes)
            return testing::AssertionFailure() << script << " printed no image of " << m_Width << " x " << m_Height << ": " << output;
        // Written only after the size check, so that an error message is not cached as an image.
        if (!scriptText.empty())
            WriteCachedReference(cachePath, description, output);
    }
    // Assigned on success alone; after a failure the caller's image is as it was.
    image = GLTestImage(m_Width, m_Height);
    image.Bytes() = bytes;
    return testing::AssertionSuccess();
}

// Takes the asset through its stored form: writes it to bytes, reads those into a new blank shader
// and wakes that as if loaded from a file. The order matters, since waking works on the data and
// name already in place.
Shader* LoadStoredShader(ShaderAssetDesc& asset)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree;
    ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ReadObjectBytes(bytes, *shader);
    shader->SetName(asset.name.c_str());
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    return shader;
}

// Reads the stencil in the middle of a camera's frame, so it must leave the bindings as it found
// them. The record's device has to be set beforehand; if the event fires again, the later values
// replace the earlier ones.
void ReadDrawnStencil(Camera& camera, void* stencilSeen)
{
    (void)camera;
    StencilSeen& seen = *static_cast<StencilSeen*>(stencilSeen);
    constexpr GLenum kStencilIndex = 0x1901, kUnsignedByte = 0x1401;
    GLApi& api = seen.device->GetGLApi();
    const GLObjectHandle drawn = api.GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
    // Pixels are read from the read binding, which may differ from the framebuffer being drawn to,
    // so the drawn one is bound there for the moment.
    api.BindFramebuffer(kGLReadFramebuffer, drawn);
    // Filled with 0xEE, so that a read that writes nothing is not mistaken for a cleared stencil
    // of zeros.
    seen.values.assign(size_t(kDeviceTargetSize * kDeviceTargetSize), 0xEE);
    api.gl.glReadPixels(0, 0, kDeviceTargetSize, kDeviceTargetSize, kStencilIndex, kUnsignedByte, seen.values.data());
    api.BindFramebuffer(kGLReadFramebuffer, before);
    seen.device->GetFramebufferManager()->ResetBindingState();
}
} // namespace morix::test
