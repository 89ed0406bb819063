// The GI's albedo extraction of 100 quads on the OpenGL device (llvmpipe): ExtractAlbedo into a
// 64 x 64 image without the dilation (the meta pass's globals, each object's lookup, material
// and pass resolution, the temporary target, the drawing, the wireframe drawing, both
// read-backs and the merge of the lines into the uncovered texels), against raw GL drawing the
// same quads with the same program text into a framebuffer of its own: the uniforms set, each
// quad's lightmap scale-offset and draw, the clear, the draws again as lines, both read-backs
// and the same merge. Both wait for the GPU (the read-backs do); both count the texels covered.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Benchmarks/GI/BenchmarkTemporaryTargets.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// MetaScene places quad i at column i % 10 and row i / 10, so 100 fills the grid exactly. A larger
// count would give rows past 9, whose offsets of 1.0 and more lie outside the 0 to 1 range that
// the projection shows.
constexpr int kQuads = 100;
// A grid cell is 6.4 texels wide here and a quad 5.76 (0.09 * 64), so neighbours are less than a
// texel apart and many texels on the edges are only partly covered. Those are the ones the line
// drawing is there for.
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
    // Starting at the alpha byte and stepping by four visits one byte per texel: with alphaByte 3
    // these are bytes 3, 7, 11 and so on, for a count of at most 4096 in a 64 x 64 image.
    size_t covered = 0;
    for (size_t i = alphaByte; i < image.size(); i += 4)
        covered += image[i] != 0 ? 1 : 0;
    return covered;
}

// 100 quad renderers in a 10 x 10 grid of the lightmap, one meta material.
struct MetaScene
{
    // The shader, material and mesh are held by raw pointer and deleted in the destructor. All the
    // quads share them, so only the scale-offset and the renderer's identity differ from one quad
    // to the next.
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    std::vector<GameObject*> objects;
    // Both rows read this list: one hands it whole to ExtractAlbedo, the other takes only the
    // scale-offsets from it for its own draws.
    dynamic_array<GIMetaObject> list{kMemTempAlloc};

    explicit MetaScene(GfxDeviceGLES& device)
    {
        const GpuProgramType type = GpuProgramType(device.GetGLApi().GetGLCapabilities().programKinds[0]);
        // Comparison always passing and culling off match the raw GL row, which disables the depth
        // test and face culling. Change one side and the two no longer draw under the same state.
        shader = benchmarks::MakeBenchmarkGLSLShader(type, "Bench/GIMeta", kMetaProgram, kGfxCompareAlways, false, kGfxCullOff);
        // The light mode is written into the pass's state after the shader is made, since the call
        // above passes none.
        shader->GetRuntime()->GetSubShader(0).GetPass(0)->GetState().lightMode = kShaderPassTypeMeta;
        material = Material::CreateWithShader(shader, kHideFlagNone);
        // The same colour as the raw GL row's albedo array; the two have to be changed together.
        material->SetColor(FastPropertyName("_Color"), ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
        mesh = static_cast<Mesh*>(ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // The program multiplies z by zero and ignores x and y, so these positions do not decide
        // where the quad lands in the image; the uvs do.
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // The uvs go into channel 1, which the program reads as in_TEXCOORD1. They span 0 to 1, so
        // the scale-offset alone gives the quad's size and place.
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        mesh->ResizeVertices(4, kShaderChannelMaskVertex);
        mesh->SetVertices(positions, 4);
        mesh->SetUV(1, uvs, 2, 4);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
        for (int i = 0; i < kQuads; ++i)
        {
            GameObject* gameObject = CreateGameObject("GI Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            objects.push_back(gameObject);
            gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
            MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
            dynamic_array<InstanceID> materials(kMemTempAlloc);
            materials.push_back(material->GetInstanceID());
            renderer.SetMaterialArray(materials);
            GIMetaObject object;
            // The object is named by its renderer's instance ID, not by a pointer, so the
            // extraction has the renderer to look up for each quad.
            object.instanceID = renderer.GetInstanceID();
            object.lightmapScaleOffset[0] = object.lightmapScaleOffset[1] = 0.09f;
            // Quad 37 gets the offset (0.7, 0.3) and covers 0.7 to 0.79 across and 0.3 to 0.39 up,
            // which is texels 44.8 to 50.56 by 19.2 to 24.96. The scale of 0.09 against a step of
            // 0.1 keeps neighbours from overlapping.
            object.lightmapScaleOffset[2] = 0.1f * float(i % 10);
            object.lightmapScaleOffset[3] = 0.1f * float(i / 10);
            list.push_back(object);
        }
    }
    // The game objects go first, because their renderers and mesh filters refer to the mesh and
    // material; the material in turn goes before its shader.
    ~MetaScene()
    {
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
    // Members are destroyed in reverse order, so the temporary targets are gone before the device
    // is. Swapping the two declarations would turn that round.
    benchmarks::OffscreenGLDevice gl{kImageSize};
    benchmarks::TemporaryTargetsScope targets;
};

void BM_GIExtractAlbedoMorix(benchmark::State& state)
{
    MetaDevice meta;
    GfxDeviceGLES* device = meta.gl.Device();
    // Without a device the row is reported as skipped. The test has to come before the device is
    // dereferenced for the installation below.
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    {
        // The inner block ends the scene's life while the device is still installed, as deleting
        // the mesh and shader may need it.
        MetaScene scene(*device);
        std::vector<uint8_t> image(size_t(kImageSize) * kImageSize * 4);
        for (auto _ : state)
            if (!ExtractAlbedo(kImageSize, kImageSize, scene.list, image.data(), 0, 0, GIMetaAlbedo, false, nullptr))
                state.SkipWithError("the extraction failed");
        // The count is taken once, from the image the last iteration left, and outside the timed
        // loop. It should agree with the other row's counter, or the two times are not for the
        // same drawing.
        state.counters["covered"] = double(CoveredTexels(image, 3));
        device->InvalidateState();
    }
    // An item is a quad, counted once per iteration although it is drawn both solid and as lines.
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

// GL objects, program and locations are made before the loop, so only the state setting, draws,
// read-backs and merge are timed. The MetaScene serves only as the source of the scale-offsets;
// none of its renderers is drawn.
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
    GpuProgramParameters params;
    GpuProgramGLSL* program = benchmarks::MakeBenchmarkProgram(kMetaProgram, params);
    if (program == nullptr)
    {
        state.SkipWithError("the meta program did not link");
        return;
    }
    const GLFunctions& f = device->GetGLApi().gl;
    // These are the standard OpenGL values under local names. A mistyped digit would still compile
    // and show up only as a GL error or a wrong image.
    constexpr GLenum kTexture2D = 0x0DE1, kRGBA = 0x1908, kRGBA8 = 0x8058, kUnsignedByte = 0x1401, kUnsignedShort = 0x1403, kNearest = 0x2600,
                     kMinFilter = 0x2801, kMagFilter = 0x2800, kFramebuffer = 0x8D40, kColorAttachment0 = 0x8CE0, kArrayBuffer = 0x8892,
                     kElementArrayBuffer = 0x8893, kStaticDraw = 0x88E4, kFloat = 0x1406, kTriangles = 0x0004, kColorBufferBit = 0x4000,
                     kFrontAndBack = 0x0408, kLine = 0x1B01, kFill = 0x1B02, kPackAlignment = 0x0D05, kDepthTest = 0x0B71, kCullFace = 0x0B44,
                     kBlend = 0x0BE2, kScissorTest = 0x0C11;
    GLuint texture = 0, framebuffer = 0;
    f.glGenTextures(1, &texture);
    f.glBindTexture(kTexture2D, texture);
    // Null data leaves the texels undefined; the clear at the start of each pass gives them their
    // first values.
    f.glTexImage2D(kTexture2D, 0, GLint(kRGBA8), kImageSize, kImageSize, 0, kRGBA, kUnsignedByte, nullptr);
    f.glTexParameteri(kTexture2D, kMinFilter, GLint(kNearest));
    f.glTexParameteri(kTexture2D, kMagFilter, GLint(kNearest));
    f.glGenFramebuffers(1, &framebuffer);
    f.glBindFramebuffer(kFramebuffer, framebuffer);
    f.glFramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, texture, 0);
    // The quad: positions and lightmap uvs, two triangles.
    const float vertices[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    GLuint vertexArray = 0, buffers[2] = {};
    // The vertex array is bound before the buffers because the element buffer binding is recorded
    // in it, and a core profile draws nothing without one.
    f.glGenVertexArrays(1, &vertexArray);
    f.glBindVertexArray(vertexArray);
    f.glGenBuffers(2, buffers);
    f.glBindBuffer(kArrayBuffer, buffers[0]);
    f.glBufferData(kArrayBuffer, sizeof(vertices), vertices, kStaticDraw);
    f.glBindBuffer(kElementArrayBuffer, buffers[1]);
    f.glBufferData(kElementArrayBuffer, sizeof(indices), indices, kStaticDraw);
    const GLuint name = program->GetCurrentProgram();
    // GL gives -1 for a uniform the program does not have, and setting location -1 is silently
    // ignored. A name out of step with the program text would therefore show in the image, not as
    // an error.
    const GLint matrixVP = f.glGetUniformLocation(name, "hlslcc_mtx4x4morix_MatrixVP");
    const GLint scaleOffset = f.glGetUniformLocation(name, "morix_DynamicLightmapST");
    const GLint colour = f.glGetUniformLocation(name, "_Color");
    const GLint position = f.glGetAttribLocation(name, "in_POSITION0");
    const GLint uv = f.glGetAttribLocation(name, "in_TEXCOORD1");
    Matrix4x4f ortho;
    // The projection takes 0 to 1 onto clip space's -1 to 1: a uv of 0.79 becomes 0.58, which the
    // 64-texel viewport puts at 50.56.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    const float albedo[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    MetaScene scene(*device);
    std::vector<uint8_t> image(size_t(kImageSize) * kImageSize * 4), lines(image.size());
    for (auto _ : state)
    {
        f.glBindFramebuffer(kFramebuffer, framebuffer);
        f.glViewport(0, 0, kImageSize, kImageSize);
        // Each of these tests could drop or alter fragments, and an enabled scissor test would
        // also limit the clear to its rectangle.
        f.glDisable(kDepthTest);
        f.glDisable(kCullFace);
        f.glDisable(kBlend);
        f.glDisable(kScissorTest);
        f.glUseProgram(name);
        // The program declares the matrix as an array of four vec4 and uses each as a column,
        // hence four vectors in place of a matrix upload.
        f.glUniform4fv(matrixVP, 4, ortho.GetPtr());
        f.glUniform4fv(colour, 1, albedo);
        f.glBindVertexArray(vertexArray);
        f.glBindBuffer(kArrayBuffer, buffers[0]);
        f.glBindBuffer(kElementArrayBuffer, buffers[1]);
        // The pointer arguments are byte offsets into the bound array buffer, so the buffer must
        // be bound first. A vertex is 20 bytes: the position at 0, the uv at 12.
        f.glVertexAttribPointer(GLuint(position), 3, kFloat, 0, 5 * sizeof(float), nullptr);
        f.glEnableVertexAttribArray(GLuint(position));
        f.glVertexAttribPointer(GLuint(uv), 2, kFloat, 0, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
        f.glEnableVertexAttribArray(GLuint(uv));
        f.glPixelStorei(kPackAlignment, 1);
        // Pass 0 draws solid into image, pass 1 draws outlines into lines. Each clears and reads
        // back separately, so the second image holds the outlines alone.
        for (int pass = 0; pass < 2; ++pass)
        {
            // The clear's zero alpha marks a texel as not drawn, while the program writes alpha 1.
            // Both the merge below and CoveredTexels rely on this difference.
            f.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            f.glClear(kColorBufferBit);
            f.glPolygonMode(kFrontAndBack, pass == 0 ? kFill : kLine);
            for (const GIMetaObject& object : scene.list)
            {
                f.glUniform4fv(scaleOffset, 1, object.lightmapScaleOffset);
                f.glDrawElements(kTriangles, 6, kUnsignedShort, nullptr);
            }
            f.glReadPixels(0, 0, kImageSize, kImageSize, kRGBA, kUnsignedByte, pass == 0 ? image.data() : lines.data());
        }
        // The polygon mode is context state and would otherwise stay on lines for whatever draws
        // next on this device.
        f.glPolygonMode(kFrontAndBack, kFill);
        // The lines fill what the solid drawing left uncovered, as the engine's do.
        for (size_t i = 0; i < image.size(); i += 4)
            if (image[i + 3] == 0)
                memcpy(&image[i], &lines[i], 4);
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["covered"] = double(CoveredTexels(image, 3));
    // The framebuffer is deleted before its texture, so the texture is no longer attached to
    // anything when it goes.
    f.glBindFramebuffer(kFramebuffer, 0);
    f.glDeleteFramebuffers(1, &framebuffer);
    f.glDeleteTextures(1, &texture);
    f.glBindVertexArray(0);
    f.glDeleteVertexArrays(1, &vertexArray);
    f.glDeleteBuffers(2, buffers);
    MORIX_DELETE(program, kMemGfxDevice);
    // The raw calls changed bindings, program and enables without the device knowing, so its
    // record of the GL state is dropped before the scene's destruction uses the device again.
    device->InvalidateState();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
} // namespace

BENCHMARK(BM_GIExtractAlbedoMorix)->Name("BM_GIExtractAlbedo100Quads/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GIExtractAlbedoPeer)->Name("BM_GIExtractAlbedo100Quads/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
