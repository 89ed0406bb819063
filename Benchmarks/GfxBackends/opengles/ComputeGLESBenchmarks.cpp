// The OpenGL device's compute and skinning paths:
// - 10,000 BindComputeBuffer calls (id lookup, binding cache, barrier bookkeeping) on a GL
//   table of no-op entry points, beside 10,000 raw glBindBufferBase calls through the same
//   no-op table, so only the CPU side is timed;
// - IssuePendingBarriers with nothing pending beside an empty call that cannot be inlined;
// - transform-feedback skinning of 10,000 vertices with 4 bones (positions, normals, tangents)
//   on llvmpipe at core 4.5, waited for with glFinish, beside a CPU loop doing the same blend
//   and transforms in floats on one thread (llvmpipe shades vertices on the calling thread).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Compute/ComputeGLES.h"
#include "Runtime/GfxBackends/opengles/Compute/MemoryBarrierTracker.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Skinning/TransformFeedbackSkinning.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLNoOpTable.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Ten thousand is not a multiple of eight by accident of the names only: it is also 625 rounds of
// the 16 buffers, so each timed pass starts again at buffer 0 and slot 0.
constexpr int kBindCalls = 10000;
// Twice the 8 slots the loops use, so no bind repeats what its slot already holds: call 0 puts
// buffer 0 in slot 0, call 8 puts buffer 8 there, and call 16 puts buffer 0 back.
constexpr int kBoundBuffers = 16;
constexpr GLenum kShaderStorageBuffer = 0x90D2;

// Owns its buffers through the device that made them, so it has to be destroyed before that
// device. Both rows declare it after the OffscreenGLDevice, and locals are destroyed in reverse
// order.
struct ComputeBuffers
{
    explicit ComputeBuffers(GfxDeviceGLES& device) : device(device)
    {
        for (int i = 0; i < kBoundBuffers; ++i)
        {
            GfxBufferDesc desc;
            desc.size = 256;
            desc.target = 0x08; // raw
            desc.stride = 4;
            // The id is taken from the device first and travels in the descriptor. The same number
            // is kept in ids, since BindComputeBuffer is given ids rather than buffer pointers.
            desc.reserved = int32_t(device.CreateBufferID());
            buffers.push_back(device.CreateBuffer(desc, nullptr));
            ids.push_back(uint32_t(desc.reserved));
            // The driver's own name for the same buffer, kept at the same index as its id, so the
            // raw row binds the buffers in the order the device row does.
            names.push_back(static_cast<BufferGLES*>(buffers.back())->buffer->GetName());
        }
    }
    ~ComputeBuffers()
    {
        for (GfxBuffer* buffer : buffers)
            device.DeleteBuffer(buffer);
    }
    GfxDeviceGLES& device;
    std::vector<GfxBuffer*> buffers;
    std::vector<uint32_t> ids;
    std::vector<GLuint> names;
};

void BM_BindComputeBufferMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(16);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    ComputeBuffers buffers(*device);
    // A copy of the whole table, not a reference, because the next call replaces the entries in
    // place. The buffers are created above this point and so come from the real driver.
    const GLFunctions saved = device->GetGLApi().gl;
    benchmarks::MakeNoOpGLTable(device->GetGLApi());
    ComputeGLES& compute = device->GetCompute();
    // Packed once outside the loop from a default counter, so the packing is not timed.
    const uint64_t noCounter = PackComputeBufferCounter({});
    for (auto _ : state)
    {
        for (int i = 0; i < kBindCalls; ++i)
            compute.BindComputeBuffer(buffers.ids[size_t(i % kBoundBuffers)], uint32_t(i % 8), noCounter, true, false);
        benchmark::ClobberMemory();
    }
    // The real entry points must be back before the function returns: the destructors of buffers
    // and gl run after this and have to reach the driver, or the GL objects would not be deleted.
    device->GetGLApi().gl = saved;
    state.SetItemsProcessed(int64_t(state.iterations()) * kBindCalls);
}

void BM_BindComputeBufferPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(16);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    ComputeBuffers buffers(*device);
    const GLFunctions saved = device->GetGLApi().gl;
    benchmarks::MakeNoOpGLTable(device->GetGLApi());
    // A reference to the live table, so the calls below go through the no-op entries; saved still
    // holds the real ones.
    const GLFunctions& f = device->GetGLApi().gl;
    for (auto _ : state)
    {
        for (int i = 0; i < kBindCalls; ++i)
            f.glBindBufferBase(kShaderStorageBuffer, GLuint(i % 8), buffers.names[size_t(i % kBoundBuffers)]);
        benchmark::ClobberMemory();
    }
    device->GetGLApi().gl = saved;
    state.SetItemsProcessed(int64_t(state.iterations()) * kBindCalls);
}

void RecordBarrierNothing(GLbitfield) {}

// Needs no window or context: the GLApi is built without Init, and the one entry point filled in
// by hand is a stub. No barrier is ever marked on the tracker, so each pass measures the
// nothing-pending case.
void BM_IssuePendingBarriersMorix(benchmark::State& state)
{
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    api.gl.glMemoryBarrier = &RecordBarrierNothing;
    MemoryBarrierTracker tracker(api);
    for (auto _ : state)
    {
        tracker.IssuePendingBarriers();
        benchmark::DoNotOptimize(tracker);
    }
}

// Takes the tracker by reference like the member call it stands beside, so both rows pay for one
// call with one pointer. DoNotOptimize keeps the body from being seen as free of effects and the
// call from being dropped.
__attribute__((noinline)) void EmptyCall(MemoryBarrierTracker& tracker) { benchmark::DoNotOptimize(tracker); }

void BM_IssuePendingBarriersPeer(benchmark::State& state)
{
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    MemoryBarrierTracker tracker(api);
    for (auto _ : state)
    {
        EmptyCall(tracker);
        benchmark::DoNotOptimize(tracker);
    }
}

// ---- Skinning.

constexpr uint32_t kSkinVertices = 10000;
constexpr uint32_t kSkinBones = 32;
// 3 + 3 + 4 floats, which makes a stride of 40 bytes. The tangent's fourth float is at index 9.
constexpr uint32_t kSourceFloats = 10; // position, normal, tangent

// Builds the same data every time it is constructed, as the generator has a fixed seed; both
// skinning rows therefore work on equal vertices, weights and bones.
struct SkinInput
{
    std::vector<float> source = std::vector<float>(size_t(kSkinVertices) * kSourceFloats);
    // Four weights then four indices a vertex, as the skin stream holds them.
    std::vector<uint32_t> skin = std::vector<uint32_t>(size_t(kSkinVertices) * 8);
    std::vector<Matrix4x4f> bones = std::vector<Matrix4x4f>(kSkinBones);
    SkinInput()
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (float& f : source)
            f = unit(random);
        for (Matrix4x4f& bone : bones)
        {
            for (int i = 0; i < 16; ++i)
                bone[i] = unit(random);
            // The matrices are column-major, so elements 3, 7, 11 and 15 are the bottom row.
            // Setting it to 0, 0, 0, 1 keeps each bone affine, which lets the CPU loop blend only
            // three rows.
            bone[3] = bone[7] = bone[11] = 0.0f;
            bone[15] = 1.0f;
        }
        for (uint32_t v = 0; v < kSkinVertices; ++v)
        {
            float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            // The stream is typed as 32-bit words, so the floats are copied in bit for bit. The
            // weights add up to 1, which keeps the blended matrix affine too.
            std::memcpy(&skin[size_t(v) * 8], weights, sizeof(weights));
            for (uint32_t k = 0; k < 4; ++k)
                skin[size_t(v) * 8 + 4 + k] = (v * 3 + k * 7) % kSkinBones;
        }
    }
};

void BM_SkinTransformFeedbackMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(16);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GraphicsCapabilitiesGL& glCaps = const_cast<GraphicsCapabilitiesGL&>(device->GetGLApi().GetGLCapabilities());
    const bool saved = glCaps.hasTransformFeedbackSkinning;
    // Switches the capability on whatever the device had set, for this row only; the saved value
    // is put back at the end.
    glCaps.hasTransformFeedbackSkinning = true;
    SkinInput input;
    auto makeBuffer = [&](const void* data, size_t size, int stride, int mode) {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = 1; // vertex
        desc.usage = mode;
        desc.stride = stride;
        return device->CreateBuffer(desc, data);
    };
    // 100,000 floats, so 400,000 bytes. The skin buffer below is 80,000 words with 32 bytes a
    // vertex: four weights and four indices.
    GfxBuffer* source = makeBuffer(input.source.data(), input.source.size() * 4, kSourceFloats * 4, kBufferModeStatic);
    GfxBuffer* skin = makeBuffer(input.skin.data(), input.skin.size() * 4, 32, kBufferModeStatic);
    // Same size and layout as the source, but created without data, since the skinning writes it.
    GfxBuffer* destination = makeBuffer(nullptr, input.source.size() * 4, kSourceFloats * 4, kBufferModeGPUWritten);
    GpuSkinningData* poses = device->CreateGpuSkinningData();
    SkinBonePoses record;
    // Points into input, which lives until the function returns.
    record.matrices = input.bones.data();
    record.boneCount = kSkinBones;
    device->UpdateSkinBonePoses(poses, &record);
    SkinOnGpuRecord skinning;
    skinning.skinning = poses;
    skinning.sourceBuffer = source;
    skinning.destinationBuffer = destination;
    skinning.skinBuffer = skin;
    skinning.vertexCount = kSkinVertices;
    skinning.bonesPerVertex = 4;
    skinning.channelMask = kSkinningChannelPosition | kSkinningChannelNormal | kSkinningChannelTangent;
    skinning.flush = true;
    // The program is made before the timing.
    device->SkinOnGpu(skinning);
    // Waits for the warm-up call, so that none of its work falls into the first timed pass.
    device->FinishRendering();
    for (auto _ : state)
    {
        device->SkinOnGpu(skinning);
        device->FinishRendering();
    }
    // Clean-up runs while gl still holds the device and its context: the poses and buffers go
    // first, then what the skinning path keeps for this GLApi.
    device->DeleteGpuSkinningData(poses);
    for (GfxBuffer* buffer : {source, skin, destination})
        device->DeleteBuffer(buffer);
    ReleaseTransformFeedbackSkinning(device->GetGLApi());
    glCaps.hasTransformFeedbackSkinning = saved;
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertices);
}

void BM_SkinTransformFeedbackPeer(benchmark::State& state)
{
    SkinInput input;
    std::vector<float> output(input.source.size());
    for (auto _ : state)
    {
        for (uint32_t v = 0; v < kSkinVertices; ++v)
        {
            const uint32_t* skin = &input.skin[size_t(v) * 8];
            float weights[4];
            std::memcpy(weights, skin, sizeof(weights));
            // The blended bone as three rows of four, with the translation in elements 3, 7 and
            // 11. It starts at zero because the four bones are added into it.
            float m[12] = {};
            for (uint32_t k = 0; k < 4; ++k)
            {
                const float* bone = input.bones[skin[4 + k]].GetPtr();
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        m[r * 4 + c] += weights[k] * bone[c * 4 + r];
            }
            const float* in = &input.source[size_t(v) * kSourceFloats];
            float* out = &output[size_t(v) * kSourceFloats];
            for (int r = 0; r < 3; ++r)
            {
                // The position takes the translation in m[r * 4 + 3]. The normal and tangent below
                // are directions and leave it out; they are not normalized afterwards.
                out[r] = m[r * 4] * in[0] + m[r * 4 + 1] * in[1] + m[r * 4 + 2] * in[2] + m[r * 4 + 3];
                out[3 + r] = m[r * 4] * in[3] + m[r * 4 + 1] * in[4] + m[r * 4 + 2] * in[5];
                out[6 + r] = m[r * 4] * in[6] + m[r * 4 + 1] * in[7] + m[r * 4 + 2] * in[8];
            }
            // The tangent's fourth float is no part of the direction, so it is copied
            // untransformed.
            out[9] = in[9];
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertices);
}
} // namespace

BENCHMARK(BM_BindComputeBufferMorix)->Name("BindComputeBuffer10000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BindComputeBufferPeer)->Name("BindComputeBuffer10000/Peer")->Unit(benchmark::kMicrosecond);
// With no unit given, the library reports nanoseconds, which suits a row that times a single call.
BENCHMARK(BM_IssuePendingBarriersMorix)->Name("IssuePendingBarriersNothingPending/Morix");
BENCHMARK(BM_IssuePendingBarriersPeer)->Name("IssuePendingBarriersNothingPending/Peer");
BENCHMARK(BM_SkinTransformFeedbackMorix)->Name("SkinTransformFeedback10000x4/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinTransformFeedbackPeer)->Name("SkinTransformFeedback10000x4/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
