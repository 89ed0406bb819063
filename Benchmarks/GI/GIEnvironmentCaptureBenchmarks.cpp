// The realtime GI's environment cube of a one-pass sky on the OpenGL device (llvmpipe):
// CaptureSkyboxCube into 8 x 8 faces (the frame, the temporary target, the saved and restored
// device state, the sun's globals, six clears, sky draws and read-backs, each face converted to
// linear floats) against the same six clears, sky draws and read-backs made directly in a plain
// loop into the same kind of temporary target. Both wait for the GPU (the read-backs do).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/GI/BenchmarkTemporaryTargets.h"
#include "Runtime/GI/Enlighten/GIEnvironmentCapture.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/BuiltinLoop/AmbientProbeProjection.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Renders a small sky into six cube faces and brings the pixels back to the CPU, once through the
// engine's capture call and once step by step. SkyDevice holds what both need: the offscreen
// device, the temporary targets, and a shader and material that MakeSky adds once the device is
// known to exist. Each benchmark checks the device first, then installs it, makes the sky and
// enters the timed loop. The peer loop shows the bare sequence of target, projection, view, clear,
// draw and read-back.
constexpr int kFaceSize = 8;

// One source serves both stages, split by the VERTEX and FRAGMENT defines. The position is
// multiplied by the four columns with w taken as 1, and doubles as the view direction. The colour
// is 0.5 + 0.3 * direction, so it stays within 0.2 to 0.8 and differs by face: straight along +x
// gives (0.8, 0.5, 0.5).
const char* kSkyProgram = "#version 150\n#ifdef VERTEX\n"
                          "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
                          "in vec4 in_POSITION0;\nout vec3 v_Dir;\n"
                          "void main()\n{\n"
                          "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4morix_MatrixVP[1] * in_POSITION0.y +\n"
                          "                  hlslcc_mtx4x4morix_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
                          "    v_Dir = in_POSITION0.xyz;\n"
                          "}\n#endif\n#ifdef FRAGMENT\nin vec3 v_Dir;\nout vec4 SV_Target0;\n"
                          "void main()\n{\n    SV_Target0 = vec4(vec3(0.5) + 0.3 * normalize(v_Dir), 1.0);\n}\n#endif\n";

// The device with a temporary target pool, the global shader state and the sky.
struct SkyDevice
{
    // Declared before targets, so it is destroyed after them and the pooled textures are freed
    // while their device still exists.
    benchmarks::OffscreenGLDevice gl{kFaceSize};
    benchmarks::TemporaryTargetsScope targets;
    Shader* shader = nullptr;
    Material* material = nullptr;
    // Needs a live device, so it can't run in the constructor, where Device() may still turn out
    // null.
    void MakeSky(GfxDeviceGLES& device)
    {
        const GpuProgramType type = GpuProgramType(device.GetGLApi().GetGLCapabilities().programKinds[0]);
        // The sphere is seen from inside, so culling is off. The depth comparison passes for any
        // depth.
        shader = benchmarks::MakeBenchmarkGLSLShader(type, "Bench/GISky", kSkyProgram, kGfxCompareAlways, false, kGfxCullOff);
        material = Material::CreateWithShader(shader, kHideFlagNone);
    }
    ~SkyDevice()
    {
        // Runs before the members are destroyed, with the device still there. The material goes
        // before the shader it was made with, and the null checks cover the return taken when
        // there was no device.
        ReleaseSkyboxBuffers();
        if (material != nullptr)
            Object::Delete(material);
        if (shader != nullptr)
            Object::Delete(shader);
    }
};

void BM_GIEnvironmentCubeMorix(benchmark::State& state)
{
    SkyDevice sky;
    GfxDeviceGLES* device = sky.gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    sky.MakeSky(*device);
    // Six faces of 8 x 8 texels with 4 floats each: 1536 floats.
    std::vector<float> cube(size_t(6) * kFaceSize * kFaceSize * 4);
    for (auto _ : state)
        if (!CaptureSkyboxCube(sky.material, kFaceSize, cube.data(), 1.0f))
            state.SkipWithError("the capture failed");
    state.counters["texel0"] = cube[0];
    device->InvalidateState();
    // One item is one face, so both benchmarks report faces per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * 6);
}

void BM_GIEnvironmentCubePeer(benchmark::State& state)
{
    SkyDevice sky;
    GfxDeviceGLES* device = sky.gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    sky.MakeSky(*device);
    // Room for one face only, 256 floats, which each read-back writes over.
    std::vector<float> pixels(size_t(kFaceSize) * kFaceSize * 4);
    Matrix4x4f projection;
    // A 90 degree field of view at aspect 1 makes each face a sixth of the sphere, so the six
    // views meet without gaps or overlap.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    for (auto _ : state)
    {
        // Fetched and released inside the loop, so the pool's work counts in the peer's time as
        // well.
        RenderTexture* target =
            TempRenderTexturePool::Instance()->GetWithParameters(kFaceSize, kFaceSize, 1, 2, kTempRequestNone, 0, 1, kRTMemorylessNone);
        RenderTexture::SetActive(target, 0, -1, 0);
        device->SetProjectionMatrix(projection);
        device->SetWorldMatrix(Matrix4x4f::identity);
        GfxImageTarget read;
        read.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        read.width = read.height = kFaceSize;
        // 4 floats of 4 bytes a texel, so a row of 8 texels takes 128 bytes.
        read.rowBytes = kFaceSize * 16;
        read.format = kTexFormatARGBFloat;
        for (const AmbientProjectionFace& face : kAmbientProjectionFaces)
        {
            Matrix4x4f view = Matrix4x4f::identity;
            const Vector3f rows[3] = {face.right, face.up, face.forward};
            // The face's axes become the rows of the rotation, so a world direction is turned into
            // its dot products with right, up and forward. A direction equal to forward ends up as
            // (0, 0, 1). The translation stays zero, which keeps the eye at the centre of the
            // sphere.
            for (int row = 0; row < 3; ++row)
                view.Get(row, 0) = rows[row].x, view.Get(row, 1) = rows[row].y, view.Get(row, 2) = rows[row].z;
            device->SetViewMatrix(view);
            device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
            DrawSkyboxSphere(sky.material);
            // Stays inside the face loop because the next face clears and redraws the same target.
            device->ReadbackImage(read, 0, 0, kFaceSize, kFaceSize, 0, 0);
        }
        TempRenderTexturePool::Instance()->Release(target);
        RenderTexture::SetActive(nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Taken from the last face drawn, the only one still in the buffer.
    state.counters["texel0"] = pixels[1];
    device->InvalidateState();
    state.SetItemsProcessed(int64_t(state.iterations()) * 6);
}
} // namespace

BENCHMARK(BM_GIEnvironmentCubeMorix)->Name("BM_GIEnvironmentCube8/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GIEnvironmentCubePeer)->Name("BM_GIEnvironmentCube8/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
