// What scripts copy and draw at once. A whole-texture copy of a readable 1024 x 1024 RGBA32
// texture (the checks and the readable half; the null device's half costs nothing) against one
// memcpy of its 4 MiB. DrawMeshNowFromScript of an uploaded triangle (the pass and material
// checks, the view and world matrices saved and restored, the draw source prepared and
// released) against DrawMeshBuffers of the same prepared streams called directly, on a null
// device.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Scripting/ScriptDraws.h"
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kCopySide = 1024;

Texture2D& ReadableTexture(uint8_t fill)
{
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    texture->InitTexture(kCopySide, kCopySide, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
    std::memset(texture->GetImageData()->GetData(), fill, texture->GetImageData()->GetDataSize());
    return *texture;
}

class DrawBenchDevice : public NullGfxDevice
{
public:
    DrawBenchDevice() : NullGfxDevice(GfxDeviceRenderer::Null) {}
};

void WholeTextureCopyMorix(benchmark::State& state)
{
    // A device hands the textures their ids; two textures without one would count as the same.
    DrawBenchDevice device;
    GfxDevice* previousMain = GetMainGfxDevice();
    GfxDevice* previousBackend = BackendGfxDevice();
    SetMainGfxDevice(&device);
    SetCurrentGfxDevice(&device);
    SetBackendGfxDevice(&device);
    Texture2D& source = ReadableTexture(1);
    Texture2D& destination = ReadableTexture(2);
    if (!CopyTexture(&source, &destination))
        state.SkipWithError("the copy was refused");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(CopyTexture(&source, &destination));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(source.GetImageData()->GetDataSize()));
    Object::Delete(&source);
    Object::Delete(&destination);
    SetBackendGfxDevice(previousBackend);
    SetCurrentGfxDevice(previousMain);
    SetMainGfxDevice(previousMain);
}

void WholeTextureCopyPeer(benchmark::State& state)
{
    const size_t bytes = size_t(kCopySide) * kCopySide * 4;
    std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> destination(bytes, 2);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

// The mesh layouts keep the declarations the row's device made, by channel mask only: left,
// a later device's position-only draws got this null device's and drew nothing (the shadow
// caster row's map had no triangle after these rows).
void ForgetDeviceDeclarations()
{
    if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
        manager->ClearDeclarations();
    ProcessDeferredReleases();
}

Mesh& Triangle()
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    const Vector3f positions[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
    mesh->SetVertices(positions, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0);
    mesh->UploadToGpu();
    return *mesh;
}

void DrawMeshNowMorix(benchmark::State& state)
{
    DrawBenchDevice device;
    GfxDevice* previousMain = GetMainGfxDevice();
    SetMainGfxDevice(&device);
    SetCurrentGfxDevice(&device);
    Mesh& mesh = Triangle();
    auto* material =
        static_cast<Material*>(ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    RecordLastScriptSetPass(1, int32_t(kShaderChannelMaskVertex), material->GetInstanceID());
    const Matrix4x4f matrix = Matrix4x4f::Identity();
    for (auto _ : state)
        DrawMeshNowFromScript(mesh, 0, matrix, kScriptDrawTransformPlain);
    state.SetItemsProcessed(state.iterations());
    RecordLastScriptSetPass(0, 0, 0);
    Object::Delete(material);
    Object::Delete(&mesh);
    ForgetDeviceDeclarations();
    SetCurrentGfxDevice(previousMain);
    SetMainGfxDevice(previousMain);
}

void DrawMeshNowPeer(benchmark::State& state)
{
    DrawBenchDevice device;
    GfxDevice* previousMain = GetMainGfxDevice();
    SetMainGfxDevice(&device);
    SetCurrentGfxDevice(&device);
    Mesh& mesh = Triangle();
    MeshDrawSource source;
    FillMeshDrawSource(source, mesh, nullptr, 0, 0, 0);
    MeshDrawStreams streams;
    MeshDrawRange range;
    source.PrepareDraw(kShaderChannelMaskVertex, 0, streams, range, false);
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    for (int i = 0; i < streams.streamCount; ++i)
    {
        buffers[i] = streams.streams[i].buffer;
        strides[i] = streams.streams[i].stride;
    }
    for (auto _ : state)
        device.DrawMeshBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
    state.SetItemsProcessed(state.iterations());
    source.Release();
    Object::Delete(&mesh);
    ForgetDeviceDeclarations();
    SetCurrentGfxDevice(previousMain);
    SetMainGfxDevice(previousMain);
}

BENCHMARK(WholeTextureCopyMorix)->Name("BM_ScriptCopyTexture1024/Morix")->UseRealTime();
BENCHMARK(WholeTextureCopyPeer)->Name("BM_ScriptCopyTexture1024/Peer")->UseRealTime();
BENCHMARK(DrawMeshNowMorix)->Name("BM_ScriptDrawMeshNow/Morix")->UseRealTime();
BENCHMARK(DrawMeshNowPeer)->Name("BM_ScriptDrawMeshNow/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
