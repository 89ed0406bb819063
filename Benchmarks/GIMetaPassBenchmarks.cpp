// The GI's albedo extraction of 100 quads on the OpenGL device (llvmpipe): ExtractAlbedo into a
// 64 x 64 image without the dilation (the meta pass's globals, each object's lookup, material
// and pass resolution, the drawing, the wireframe drawing and both read-backs), against the same
// draws made directly in a plain loop with the same program: the pass applied, the object's
// lightmap scale-offset and the quad drawn, twice (the second in wireframe), into the same kind
// of temporary target, read back twice. Both wait for the GPU (the read-backs do).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/BenchmarkGLDevice.h"
#include "Benchmarks/BenchmarkGLPrograms.h"
#include "Benchmarks/BenchmarkTemporaryTargets.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GfxDevice/GfxDeviceCallRecords.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The grid in MetaScene takes i % 10 as the column and i / 10 as the row, so 100 quads fill it
// exactly; quad 100 would start at offset 1.0, outside the image.
constexpr int kQuads = 100;
constexpr int kImageSize = 64;

// The test shader kit's meta program: each vertex at its lightmap uv through the scale-offset.
const char* kMetaProgram = "#version 150\n#ifdef VERTEX\n"
                           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
                           "uniform vec4 morix_DynamicLightmapST;\n"
                           "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD1;\n"
                           "void main()\n{\n"
                           "    vec2 uv = in_TEXCOORD1 * morix_DynamicLightmapST.xy + morix_DynamicLightmapST.zw;\n"
                           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * uv.x + hlslcc_mtx4x4morix_MatrixVP[1] * uv.y + "
                           "hlslcc_mtx4x4morix_MatrixVP[3] + hlslcc_mtx4x4morix_MatrixVP[2] * (in_POSITION0.z * 0.0);\n"
                           "}\n#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 SV_Target0;\n"
                           "void main()\n{\n    SV_Target0 = vec4(_Color.rgb, 1.0);\n}\n#endif\n";

// The texels drawn (alpha, at its byte, not zero): both rows must draw the same.
size_t CoveredTexels(const std::vector<uint8_t>& image, size_t alphaByte)
{
    // The meta program writes alpha 1 and the target is cleared to alpha 0, so a nonzero alpha
    // marks a drawn texel whatever its colour. The step of 4 stays on the same channel of each
    // texel.
    size_t covered = 0;
    for (size_t i = alphaByte; i < image.size(); i += 4)
        covered += image[i] != 0 ? 1 : 0;
    return covered;
}

// 100 quad renderers in a 10 x 10 grid of the lightmap, one meta material.
struct MetaScene
{
    // The scene owns these three and the objects below; the destructor deletes them all.
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    std::vector<GameObject*> objects;
    // Holds one entry per quad, in the order of the objects vector. Both rows walk this same list,
    // so they draw the same quads.
    dynamic_array<GIMetaObject> list{kMemTempAlloc};

    explicit MetaScene(GfxDeviceGLES& device)
    {
        const GpuProgramType type = GpuProgramType(device.GetGLApi().GetGLCapabilities().programKinds[0]);
        shader = benchmarks::MakeBenchmarkGLSLShader(type, "Bench/GIMeta", kMetaProgram, kGfxCompareAlways, false, kGfxCullOff);
        // Marks pass 0 as the meta pass for the extraction's pass resolution. The peer names pass
        // 0 by index instead.
        shader->GetRuntime()->GetSubShader(0).GetPass(0)->GetState().lightMode = kShaderPassTypeMeta;
        material = Material::CreateWithShader(shader, kHideFlagNone);
        material->SetColor(FastPropertyName("_Color"), ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
        mesh = static_cast<Mesh*>(ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // The vertex program takes x and y from the lightmap uv and multiplies the position's z by
        // zero, so these corners do not decide where a quad lands.
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        mesh->ResizeVertices(4, kShaderChannelMaskVertex);
        mesh->SetVertices(positions, 4);
        // Channel 1 feeds in_TEXCOORD1, the only input that places the vertices: two floats for
        // each of the four corners.
        mesh->SetUV(1, uvs, 2, 4);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
        for (int i = 0; i < kQuads; ++i)
        {
            // The null pointer ends the list of component names.
            GameObject* gameObject = CreateGameObject("GI Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            objects.push_back(gameObject);
            gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
            MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
            dynamic_array<InstanceID> materials(kMemTempAlloc);
            materials.push_back(material->GetInstanceID());
            renderer.SetMaterialArray(materials);
            GIMetaObject object;
            object.instanceID = renderer.GetInstanceID();
            // Each quad gets a tile 0.09 wide at steps of 0.1, so neighbours never overlap. Quad
            // 37 has column 7 and row 3 and covers u 0.70 to 0.79 and v 0.30 to 0.39, about 5.8 of
            // the 64 texels each way.
            object.lightmapScaleOffset[0] = object.lightmapScaleOffset[1] = 0.09f;
            object.lightmapScaleOffset[2] = 0.1f * float(i % 10);
            object.lightmapScaleOffset[3] = 0.1f * float(i / 10);
            list.push_back(object);
        }
    }
    ~MetaScene()
    {
        // The renderers go first because they refer to the mesh and the material, and the material
        // goes before the shader it was created with.
        for (GameObject* gameObject : objects)
            DestroyObjectImmediate(gameObject);
        Object::Delete(mesh);
        Object::Delete(material);
        Object::Delete(shader);
    }
};

// The device with a temporary target pool and the global shader state.
struct MetaDevice
{
    // Declared before the target scope, so the device is built first and destroyed last. Device()
    // can still give null, which both benchmarks test before using it.
    benchmarks::OffscreenGLDevice gl{kImageSize};
    benchmarks::TemporaryTargetsScope targets;
};

// Times whole ExtractAlbedo calls. The image keeps the last round's result, and the covered
// counter is taken from it after the loop.
void BM_GIExtractAlbedoMorix(benchmark::State& state)
{
    MetaDevice meta;
    GfxDeviceGLES* device = meta.gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    // Installed before the scene is built. The inner block then destroys the scene while the
    // device is still installed.
    benchmarks::InstalledDevice installed(*device);
    {
        MetaScene scene(*device);
        std::vector<uint8_t> image(size_t(kImageSize) * kImageSize * 4);
        for (auto _ : state)
            if (!ExtractAlbedo(kImageSize, kImageSize, scene.list, image.data(), 0, 0, GIMetaAlbedo, false, nullptr))
                state.SkipWithError("the extraction failed");
        // Alpha is the fourth byte of a texel here, while the peer's read-back has it first. The
        // counter should match the peer's if both drew the same texels.
        state.counters["covered"] = double(CoveredTexels(image, 3));
        device->InvalidateState();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

// Draws the scene's list twice by hand, filled and then in wireframe, with the target fetched from
// the pool and released inside each timed round.
void BM_GIExtractAlbedoPeer(benchmark::State& state)
{
    MetaDevice meta;
    GfxDeviceGLES* device = meta.gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    {
        MetaScene scene(*device);
        ShaderPassContext& context = *GetGlobalShaderPassContext();
        // Resolved once before the loop, so the timed draws do not pay for choosing the subshader.
        const int32_t subShader = scene.material->GetShader()->GetActiveSubShaderIndex();
        // The wireframe picture has a buffer of its own, so it does not overwrite the filled one
        // that the covered count reads.
        std::vector<uint8_t> image(size_t(kImageSize) * kImageSize * 4), lines(image.size());
        Matrix4x4f ortho;
        // Maps the lightmap's 0 to 1 square onto the whole target: u 0 goes to clip -1, 0.5 to 0
        // and 1 to 1.
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        for (auto _ : state)
        {
            RenderTexture* target = TempRenderTexturePool::Instance()->GetWithParameters(kImageSize, kImageSize, 0, kRTFormatARGB32, kTempRequestNone,
                                                                                         2, 1, kRTMemorylessNone);
            RenderTexture::SetActive(target, 0, -1, 0);
            // The clear works on the active target, so it has to follow SetActive. Its zero alpha
            // is what CoveredTexels takes as not drawn.
            device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
            device->SetProjectionMatrix(ortho);
            device->SetViewMatrix(Matrix4x4f::identity);
            device->SetWorldMatrix(Matrix4x4f::identity);
            GfxImageTarget read;
            read.width = read.height = kImageSize;
            // Rows are tightly packed, 64 x 4 = 256 bytes, which fits the size of both vectors.
            read.rowBytes = kImageSize * 4;
            read.format = kTexFormatARGB32;
            for (int pass = 0; pass < 2; ++pass)
            {
                device->SetWireframe(pass == 1);
                for (const GIMetaObject& object : scene.list)
                {
                    // Set anew before each draw; without it all the quads would land on one tile.
                    // It is a built-in value of the device, not a material property.
                    device->GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorDynamicLightmapST)) =
                        Vector4f(object.lightmapScaleOffset[0], object.lightmapScaleOffset[1], object.lightmapScaleOffset[2],
                                 object.lightmapScaleOffset[3]);
                    // The returned channel mask tells the mesh drawing which vertex channels the
                    // applied pass needs.
                    const int32_t channels = scene.material->SetPassOfSubShader(0, context, subShader, true);
                    DrawMeshSubsetWithStreams(uint32_t(channels), *scene.mesh, 0, nullptr);
                }
                read.pixels = pass == 0 ? image.data() : lines.data();
                device->ReadbackImage(read, 0, 0, kImageSize, kImageSize, 0, 0);
                // Removes the filled quads, which would otherwise show up in the wireframe
                // picture. The second pass needs no clear, as the target is released after it.
                if (pass == 0)
                    device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
            }
            // The second pass leaves wireframe on, so it is switched off before anything else
            // draws.
            device->SetWireframe(false);
            TempRenderTexturePool::Instance()->Release(target);
            RenderTexture::SetActive(nullptr);
            benchmark::DoNotOptimize(image.data());
        }
        // In the ARGB32 read-back alpha is the first byte of each texel, hence 0 here against 3 in
        // the other row.
        state.counters["covered"] = double(CoveredTexels(image, 0));
        device->InvalidateState();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
} // namespace

BENCHMARK(BM_GIExtractAlbedoMorix)->Name("BM_GIExtractAlbedo100Quads/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GIExtractAlbedoPeer)->Name("BM_GIExtractAlbedo100Quads/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
