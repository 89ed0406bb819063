// Differential check of the forwarding client: every operation the client overrides is called
// once on a logging device driven directly (mode 0) and once through a client in front of the
// same kind of device (mode 1). The device logs each call with its arguments, client records
// shown as the device's own objects ("#3") or as "foreign" when something else arrived, and
// the two logs and answers must be equal, except for the operations the client answers itself,
// whose device log is given below.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientPool.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Zeroed memory handed out for opaque records and plain arrays; the logging device never
// reads it, and a pointer into it reads as "scratch" in both runs.
alignas(64) uint8_t g_DiffScratch[16384];

bool IsScratch(const void* pointer)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(pointer);
    return bytes >= g_DiffScratch && bytes < g_DiffScratch + sizeof(g_DiffScratch);
}

template<class T, class = void>
struct IsCompleteType : std::false_type
{
};
template<class T>
struct IsCompleteType<T, std::void_t<decltype(sizeof(T))>> : std::true_type
{
};

struct DiffCall
{
    std::string text;
    ThreadId thread;
    bool onOwnerThread;
};

// A device that logs every call and answers distinct values: objects it makes (numbered in
// order), 7 for numbers, true for questions.
class DiffSpyDevice final : public GfxDevice
{
public:
    DiffSpyDevice() : GfxDevice(GfxDeviceRenderer::Null)
    {
        m_BackBufferColor.backBuffer = 1;
        m_BackBufferDepth.backBuffer = 1;
        m_BackBufferDepth.colorSurface = 0;
        m_Names[&m_BackBufferColor] = "back-buffer colour";
        m_Names[&m_BackBufferDepth] = "back-buffer depth";
    }
    ~DiffSpyDevice() override { ReleaseDeviceResources(); }

#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null)                                                                \
    Return Name Params override                                                                                                            \
    {                                                                                                                                      \
        Record(#Name, FormatAll Args);                                                                                                     \
        return Answer<Return>(#Name);                                                                                                      \
    }
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION

    std::vector<DiffCall> calls;
    bool recording = true;

    std::string Label(const void* pointer) const
    {
        if (pointer == nullptr)
            return "null";
        auto found = m_Names.find(pointer);
        if (found != m_Names.end())
            return found->second;
        return IsScratch(pointer) ? "scratch" : "foreign";
    }

    template<class T>
    std::string Format(const T& value) const
    {
        using Bare = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<Bare, GfxBuffer* const*>)
        {
            // The first four streams (the scripts pass at least four).
            std::string text = "[";
            for (int i = 0; value != nullptr && i < 4 && value[i] != nullptr; ++i)
                text += (i == 0 ? "" : " ") + Label(value[i]);
            return text + "]";
        }
        else if constexpr (std::is_pointer_v<Bare> && std::is_function_v<std::remove_pointer_t<Bare>>)
            return value != nullptr ? "function" : "null";
        else if constexpr (std::is_same_v<Bare, const char*>)
            return value != nullptr ? "\"" + std::string(value) + "\"" : "null";
        else if constexpr (std::is_same_v<Bare, ConstantBufferHandle*>)
        {
            // The scripts pass three.
            std::string text = "[";
            for (int i = 0; value != nullptr && i < 3; ++i)
                text += (i == 0 ? "" : " ") + Label(reinterpret_cast<const void*>(value[i].object));
            return text + "]";
        }
        else if constexpr (std::is_pointer_v<Bare>)
            return Label(reinterpret_cast<const void*>(value));
        else if constexpr (std::is_enum_v<Bare>)
            return std::to_string(static_cast<int64_t>(value));
        else if constexpr (std::is_arithmetic_v<Bare>)
            return std::to_string(value);
        else if constexpr (std::is_same_v<Bare, ComputeProgramHandle> || std::is_same_v<Bare, ConstantBufferHandle>)
            return "handle " + Label(reinterpret_cast<const void*>(value.object));
        else if constexpr (std::is_same_v<Bare, RectInt>)
            return "(" + std::to_string(value.x) + "," + std::to_string(value.y) + "," + std::to_string(value.width) + "," +
                   std::to_string(value.height) + ")";
        else if constexpr (std::is_same_v<Bare, Matrix4x4f>)
        {
            std::string text = "[";
            for (int i = 0; i < 16; ++i)
                text += std::to_string(value[i]) + " ";
            return text + "]";
        }
        else if constexpr (std::is_same_v<Bare, RenderTargetsDesc>)
        {
            std::string text = "{colors " + std::to_string(value.colorCount) + ":";
            for (int i = 0; i < value.colorCount && i < kMaxColorRenderTargets; ++i)
                text += " " + Label(value.colors[i]);
            return text + "; depth " + Label(value.depth) + "; mip " + std::to_string(value.mipLevel) + " face " +
                   std::to_string(value.cubeFace) + " flags " + std::to_string(value.flags) + "}";
        }
        else if constexpr (std::is_same_v<Bare, RenderPassSetup>)
        {
            std::string text = "{pass " + std::to_string(value.subPasses.size()) + " sub-passes;";
            for (const RenderPassAttachmentSetup& attachment : value.attachments)
                text += " " + Label(attachment.surface) + " load " + std::to_string(attachment.loadAction);
            return text + "; depth " + std::to_string(value.depthAttachment) + "}";
        }
        else if constexpr (std::is_same_v<Bare, SkinOnGpuRecord>)
            return "{skin " + Label(value.skinning) + " bones " + std::to_string(value.boneCount) + " " + Label(value.sourceBuffer) + " " +
                   Label(value.destinationBuffer) + " " + Label(value.boneBuffer) + " vertices " + std::to_string(value.vertexCount) + "}";
        else if constexpr (std::is_same_v<Bare, DynamicBatchSetup>)
            return "{batch " + Label(value.declaration) + " channels " + std::to_string(value.channelMask) + " vertices " +
                   std::to_string(value.maxVertices) + "}";
        else if constexpr (std::is_same_v<Bare, GfxBufferDesc>)
            return "{size " + std::to_string(value.size) + " target " + std::to_string(value.target) + "}";
        else if constexpr (std::is_same_v<Bare, GfxDevice>)
            return "device";
        else if constexpr (std::is_same_v<Bare, ComputeShaderKernel>)
            return "{kernel " + std::to_string(value.cbs.size()) + " cbs " + std::to_string(value.inBuffers.size()) + " inputs}";
        else if constexpr (std::is_same_v<Bare, dynamic_array<ComputeShaderCB>> || std::is_same_v<Bare, dynamic_array<ComputeShaderParam>>)
            return "{" + std::to_string(value.size()) + " entries}";
        else if constexpr (std::conjunction_v<IsCompleteType<Bare>, std::is_trivially_copyable<Bare>>)
        {
            // Other records by their bytes.
            std::string text = "{";
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            for (size_t i = 0; i < sizeof(Bare) && i < 64; ++i)
                text += std::to_string(bytes[i]) + (i + 1 < sizeof(Bare) ? "." : "");
            return text + "}";
        }
        else
            return Label(&value);
    }

    template<class... Arguments>
    std::string FormatAll(const Arguments&... arguments) const
    {
        std::string text;
        ((text += (text.empty() ? "" : ", ") + Format(arguments)), ...);
        return text;
    }

    // An object of the device's own, named by the operation that made it and its number
    // among that operation's objects.
    template<class T>
    T* Make(const char* maker)
    {
        auto storage = std::make_unique<uint64_t[]>(64);
        T* object = reinterpret_cast<T*>(storage.get());
        if constexpr (std::conjunction_v<IsCompleteType<T>, std::is_default_constructible<T>>)
            new (object) T();
        m_Names[object] = std::string(maker) + "#" + std::to_string(m_MadeBy[maker]++);
        m_Objects.push_back(std::move(storage));
        return object;
    }

private:
    void Record(const char* name, std::string arguments)
    {
        // The render thread and the caller both reach the device in the recording modes.
        std::lock_guard<std::mutex> lock(m_CallsMutex);
        if (recording)
            calls.push_back({std::string(name) + "(" + arguments + ")", Thread::CurrentId(), IsBackendGfxDeviceOwnerThread()});
    }

    template<class Result>
    Result Answer(const char* name)
    {
        using Bare = std::remove_cvref_t<Result>;
        if constexpr (std::is_void_v<Result>)
            return;
        else if constexpr (std::is_same_v<Bare, RenderSurfaceHandle>)
        {
            if (std::strcmp(name, "GetBackBufferColorSurface") == 0)
                return &m_BackBufferColor;
            if (std::strcmp(name, "GetBackBufferDepthSurface") == 0)
                return &m_BackBufferDepth;
            RenderSurfaceBase* surface = Make<RenderSurfaceBase>(name);
            surface->textureID = 900 + static_cast<TextureID>(m_Objects.size());
            surface->width = 64;
            surface->height = 32;
            return surface;
        }
        else if constexpr (std::is_reference_v<Result>)
        {
            static Bare answer{};
            return answer;
        }
        else if constexpr (std::is_same_v<Bare, GfxBuffer*>)
        {
            GfxBuffer* buffer = Make<GfxBuffer>(name);
            buffer->desc.size = 256;
            return buffer;
        }
        else if constexpr (std::is_same_v<Bare, DynamicGeometryBuffer*>)
            return MORIX_NEW(DeviceDynamicGeometryBuffer, GetMemoryLabel(), this, kDynamicGeometryBufferPerChunk, 0u, 0u);
        else if constexpr (std::is_same_v<Bare, GpuProgram*> || std::is_same_v<Bare, GfxTimerQuery*>)
            return nullptr;
        else if constexpr (std::is_pointer_v<Bare>)
            return Make<std::remove_cv_t<std::remove_pointer_t<Bare>>>(name);
        else if constexpr (std::is_same_v<Bare, ComputeProgramHandle>)
            return ComputeProgramHandle{reinterpret_cast<uintptr_t>(Make<uint64_t>(name))};
        else if constexpr (std::is_same_v<Bare, bool>)
            return true;
        else if constexpr (std::is_integral_v<Bare> || std::is_enum_v<Bare>)
            return static_cast<Bare>(7);
        else
            return Bare{};
    }

    std::mutex m_CallsMutex;
    std::vector<std::unique_ptr<uint64_t[]>> m_Objects;
    std::map<const void*, std::string> m_Names;
    std::map<std::string, int> m_MadeBy;
    RenderSurfaceBase m_BackBufferColor;
    RenderSurfaceBase m_BackBufferDepth;

public:
    RenderSurfaceHandle GetBackBufferColorSurfaceRecord() { return &m_BackBufferColor; }
};

// The back buffer of the logging device is its own two records, so the client's attachment
// makes no objects that would shift the numbering.
struct DiffRun
{
    // mode: the threading mode the client runs in; direct (0) drives the device itself.
    explicit DiffRun(GfxThreadingMode mode)
    {
        previousOwner = GetBackendGfxDeviceOwnerThread();
        if (mode != kGfxThreadingModeDirect)
        {
            SetGfxThreadingMode(mode);
            client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
            client->AttachBackend(&spy);
            client->StartRenderThread();
            device = client.get();
        }
        else
            device = &spy;
        MakeFixture();
        // A job's client is attached to the device when the pool first makes it: one empty job
        // leaves it in the pool, so that a script's job starts from a client made before.
        if (mode == kGfxThreadingModeLegacyJobs)
            InsideJob([] { return std::string(); });
        Settle();
        spy.calls.clear();
    }
    ~DiffRun()
    {
        Settle();
        spy.recording = false;
        device->DeleteGpuSkinningData(skinning);
        device->DestroyComputeProgram(program);
        device->DeleteBuffer(buffer);
        for (GfxBuffer* stream : streams)
            device->DeleteBuffer(stream);
        device->DeallocRenderSurface(color);
        device->DeallocRenderSurface(depth);
        device->DestroySurfaceView(view);
        if (client != nullptr)
            GetGfxDeviceClientPool().Shutdown(*client);
        client.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetBackendGfxDeviceOwnerThread(previousOwner);
    }

    // Waits until the render thread has replayed everything recorded so far; the wait's own
    // call leaves the log.
    void Settle()
    {
        // Inside a job the render thread waits for the job's stream to end: nothing to wait for.
        if (inJob)
            return;
        if (client == nullptr || client->GetWorker() == nullptr || !client->GetWorker()->IsThreaded() || !client->IsRecordingCommands())
            return;
        client->FinishRendering();
        std::lock_guard<std::mutex> lock(spyMutex);
        if (!spy.calls.empty() && spy.calls.back().text == "FinishRendering()")
            spy.calls.pop_back();
    }

    void MakeFixture()
    {
        color = device->AllocRenderSurface(true);
        color->width = 64;
        color->height = 32;
        color->textureID = 11;
        depth = device->AllocRenderSurface(false);
        depth->width = 64;
        depth->height = 32;
        depth->textureID = 12;
        // The device's own record of the depth surface is a depth surface too.
        Settle();
        if (client != nullptr)
            static_cast<ClientRenderSurface*>(depth)->backend->colorSurface = 0;
        else
            depth->colorSurface = 0;
        GfxBufferDesc desc;
        desc.size = 512;
        desc.target = 1;
        buffer = device->CreateBuffer(desc, nullptr);
        for (GfxBuffer*& stream : streams)
            stream = device->CreateBuffer(desc, nullptr);
        GfxBlendState blendDesc;
        blendDesc.alphaToMask = 1;
        blend = device->CreateBlendState(blendDesc);
        GfxDepthState depthDesc;
        depthDesc.depthWrite = 0;
        depthState = device->CreateDepthState(depthDesc);
        GfxStencilState stencilDesc;
        stencilDesc.enabled = 1;
        stencil = device->CreateStencilState(stencilDesc);
        GfxRasterState rasterDesc;
        rasterDesc.depthBias = 3;
        raster = device->CreateRasterState(rasterDesc);
        VertexDeclarationKey key;
        key.words[0] = 0x1234;
        declaration = device->GetVertexDeclaration(key);
        skinning = device->CreateGpuSkinningData();
        program = device->CreateComputeProgram(g_DiffScratch, 16);
        view = device->CreateSurfaceView();
        targets.colors[0] = color;
        targets.depth = depth;
        targets.colorCount = 1;
        pass.attachments.push_back(RenderPassAttachmentSetup::Color(color, kLoadActionClear, kStoreActionKeep));
        pass.attachments.push_back(RenderPassAttachmentSetup::Depth(depth, kLoadActionClear, kStoreActionKeep));
        for (int i = 0; i < 2; ++i)
        {
            RenderSubPass subPass;
            subPass.colors.push_back(0);
            pass.subPasses.push_back(subPass);
        }
        pass.depthAttachment = 1;
        matrix.SetIdentity();
        matrix[12] = 5.0f;
    }

    // An argument of a declared parameter type, at a position of the call.
    template<class Parameter>
    decltype(auto) Sample(int position)
    {
        using Bare = std::remove_cvref_t<Parameter>;
        if constexpr (std::is_same_v<Parameter, RenderSurfaceHandle>)
            return position % 2 == 0 ? color : depth;
        else if constexpr (std::is_same_v<Bare, GfxBuffer*>)
            return buffer;
        else if constexpr (std::is_same_v<Bare, GfxBuffer* const*>)
            return static_cast<GfxBuffer* const*>(streams);
        else if constexpr (std::is_same_v<Bare, const DeviceBlendState*>)
            return blend;
        else if constexpr (std::is_same_v<Bare, const DeviceDepthState*>)
            return depthState;
        else if constexpr (std::is_same_v<Bare, const DeviceStencilState*>)
            return stencil;
        else if constexpr (std::is_same_v<Bare, const DeviceRasterState*>)
            return raster;
        else if constexpr (std::is_same_v<Bare, VertexDeclaration*>)
            return declaration;
        else if constexpr (std::is_same_v<Bare, GpuSkinningData*>)
            return skinning;
        else if constexpr (std::is_same_v<Parameter, ComputeProgramHandle>)
            return program;
        else if constexpr (std::is_same_v<Bare, const char*>)
            return "name";
        else if constexpr (std::is_same_v<Bare, SurfaceView*>)
            return static_cast<SurfaceView*&>(view);
        else if constexpr (std::is_pointer_v<Bare> && std::is_function_v<std::remove_pointer_t<Bare>>)
            return static_cast<Bare>(nullptr);
        else if constexpr (std::is_pointer_v<Bare>)
            return reinterpret_cast<Bare>(g_DiffScratch + 64 * position);
        else if constexpr (std::is_same_v<Bare, bool>)
            return true;
        else if constexpr (std::is_floating_point_v<Bare>)
            return static_cast<Bare>(0.25 * (position + 1));
        else if constexpr (std::is_integral_v<Bare> || std::is_enum_v<Bare>)
            return static_cast<Bare>(position + 1);
        else if constexpr (std::is_same_v<Bare, RectInt>)
            return Keep(RectInt{position + 1, 2, 30, 40});
        else if constexpr (std::is_same_v<Bare, Matrix4x4f>)
            return Keep(matrix);
        else if constexpr (std::is_same_v<Bare, RenderTargetsDesc>)
            return static_cast<const RenderTargetsDesc&>(targets);
        else if constexpr (std::is_same_v<Bare, RenderPassSetup>)
            return static_cast<const RenderPassSetup&>(pass);
        else if constexpr (std::is_same_v<Bare, SkinOnGpuRecord>)
        {
            SkinOnGpuRecord record;
            record.skinning = skinning;
            record.boneCount = 5;
            record.sourceBuffer = streams[0];
            record.destinationBuffer = streams[1];
            record.boneBuffer = buffer;
            record.vertexCount = 9;
            return static_cast<const SkinOnGpuRecord&>(Keep(record));
        }
        else if constexpr (std::is_same_v<Bare, DynamicBatchSetup>)
        {
            DynamicBatchSetup setup;
            setup.declaration = declaration;
            setup.channelMask = 3;
            setup.maxVertices = 300;
            return static_cast<const DynamicBatchSetup&>(Keep(setup));
        }
        else if constexpr (std::is_same_v<Bare, GfxDevice>)
            return static_cast<GfxDevice&>(other);
        else if constexpr (std::is_same_v<Bare, SurfaceView*>)
            return static_cast<SurfaceView*&>(view);
        else if constexpr (std::conjunction_v<IsCompleteType<Bare>, std::is_default_constructible<Bare>, std::is_trivially_destructible<Bare>>)
            return KeepDefault<Bare>();
        else if constexpr (std::conjunction_v<IsCompleteType<Bare>, std::is_default_constructible<Bare>, std::is_copy_constructible<Bare>>)
            return Keep(Bare{});
        else
            return *reinterpret_cast<Bare*>(g_DiffScratch + 64 * position);
    }

    // A default value made in zeroed storage: the spy logs a record's bytes, and padding left
    // as the stack had it would differ between runs (a recorded copy does not carry it).
    template<class T>
    T& KeepDefault()
    {
        struct alignas(T) Storage
        {
            std::byte bytes[sizeof(T)]{};
        };
        auto storage = std::make_shared<Storage>();
        T* object = new (storage->bytes) T;
        kept.push_back(storage);
        return *object;
    }

    template<class T>
    T& Keep(T value)
    {
        auto holder = std::make_shared<T>(value);
        kept.push_back(holder);
        return *holder;
    }

    template<class Result, class... Parameters, size_t... Index>
    std::string CallWithSamples(Result (GfxDevice::*operation)(Parameters...), std::index_sequence<Index...>)
    {
        // Each argument made first, at its position, then the call.
        std::tuple<decltype(Sample<Parameters>(static_cast<int>(Index)))...> arguments(Sample<Parameters>(static_cast<int>(Index))...);
        if constexpr (std::is_void_v<Result>)
        {
            (device->*operation)(std::get<Index>(arguments)...);
            return "";
        }
        else
            return spy.Format((device->*operation)(std::get<Index>(arguments)...));
    }
    template<class Result, class... Parameters>
    std::string Call(Result (GfxDevice::*operation)(Parameters...))
    {
        return CallWithSamples(operation, std::index_sequence_for<Parameters...>());
    }

    // Runs the script in one graphics job of the client, on the job's own client, and waits
    // for the job; its answer.
    std::string InsideJob(const std::function<std::string()>& script)
    {
        struct ScriptJob final : GraphicsJobContext
        {
            DiffRun* run = nullptr;
            const std::function<std::string()>* script = nullptr;
            std::string answer;
        };
        ScriptJob* job = MORIX_NEW(ScriptJob, kMemGfxDevice);
        job->run = this;
        job->script = &script;
        GraphicsJobContext* contexts[] = {job};
        auto body = [](GraphicsJobContext* context, void*) {
            auto* scriptJob = static_cast<ScriptJob*>(context);
            DiffRun& run = *scriptJob->run;
            GfxDevice* mainDevice = run.device;
            run.device = context->device;
            run.jobThread = Thread::CurrentId();
            run.inJob = true;
            scriptJob->answer = (*scriptJob->script)();
            run.inJob = false;
            run.device = mainDevice;
        };
        client->ExecuteGraphicsJobs(1, body, contexts, nullptr, JobGroupHandle{});
        client->WaitForDeviceJobs();
        std::string answer = job->answer;
        job->Release();
        return answer;
    }

    DiffSpyDevice spy;
    std::mutex spyMutex;
    ThreadId previousOwner{};
    NullGfxDevice other;
    std::unique_ptr<GfxDeviceClient> client;
    GfxDevice* device = nullptr;
    bool inJob = false;
    ThreadId jobThread{};
    // A fence a script handed the device, its references not yet counted.
    GpuFenceRecord* pendingFence = nullptr;
    std::string TakeFenceAnswer()
    {
        const std::string held = "references " + std::to_string(pendingFence->referenceCount.load());
        std::memset(g_DiffScratch, 0, sizeof(GpuFenceRecord));
        pendingFence = nullptr;
        return held;
    }
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    GfxBuffer* buffer = nullptr;
    GfxBuffer* streams[6] = {};
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencil = nullptr;
    const DeviceRasterState* raster = nullptr;
    VertexDeclaration* declaration = nullptr;
    GpuSkinningData* skinning = nullptr;
    ComputeProgramHandle program;
    SurfaceView* view = nullptr;
    RenderTargetsDesc targets;
    RenderPassSetup pass;
    Matrix4x4f matrix;
    std::vector<std::shared_ptr<void>> kept;
};

using DiffScript = std::string (*)(DiffRun&);

// A fence the caller holds one reference of: whoever else takes one gives it back once.
std::string FenceScript(DiffRun& run, void (GfxDevice::*operation)(GpuFenceRecord*))
{
    auto* fence = new (g_DiffScratch) GpuFenceRecord();
    fence->referenceCount.store(1);
    (run.device->*operation)(fence);
    run.pendingFence = fence;
    // Inside a job the references are counted once the render thread has replayed the job.
    if (run.inJob)
        return std::string();
    run.Settle();
    return run.TakeFenceAnswer();
}

// Operations whose script is not the generated call with samples: those that make or destroy
// objects (made and given back here, so nothing leaks), the checked entries of render passes,
// and geometry jobs, whose runner would read the job records.
const std::map<std::string, DiffScript>& CustomScripts()
{
    static const std::map<std::string, DiffScript> scripts = {
        {"AllocRenderSurface",
         [](DiffRun& run) {
             RenderSurfaceHandle surface = run.device->AllocRenderSurface(true);
             std::string answer = std::to_string(surface->colorSurface);
             run.device->DeallocRenderSurface(surface);
             return answer;
         }},
        {"DeallocRenderSurface",
         [](DiffRun& run) {
             run.device->DeallocRenderSurface(run.device->AllocRenderSurface(false));
             return std::string();
         }},
        {"CreateBuffer",
         [](DiffRun& run) {
             GfxBufferDesc desc;
             desc.size = 48;
             run.device->DeleteBuffer(run.device->CreateBuffer(desc, g_DiffScratch));
             return std::string();
         }},
        {"DeleteBuffer",
         [](DiffRun& run) {
             run.device->DeleteBuffer(run.device->CreateBuffer(GfxBufferDesc(), nullptr));
             return std::string();
         }},
        {"CreateGpuSkinningData",
         [](DiffRun& run) {
             run.device->DeleteGpuSkinningData(run.device->CreateGpuSkinningData());
             return std::string();
         }},
        {"DeleteGpuSkinningData",
         [](DiffRun& run) {
             run.device->DeleteGpuSkinningData(run.device->CreateGpuSkinningData());
             return std::string();
         }},
        {"CreateComputeProgram",
         [](DiffRun& run) {
             ComputeProgramHandle program = run.device->CreateComputeProgram(g_DiffScratch, 8);
             std::string answer = program.object != 0 ? "made" : "none";
             run.device->DestroyComputeProgram(program);
             return answer;
         }},
        {"DestroyComputeProgram",
         [](DiffRun& run) {
             ComputeProgramHandle program = run.device->CreateComputeProgram(g_DiffScratch, 8);
             run.device->DestroyComputeProgram(program);
             return std::string();
         }},
        {"CreateComputeConstantBuffers",
         [](DiffRun& run) {
             uint32_t* sizes = reinterpret_cast<uint32_t*>(g_DiffScratch + 8192);
             ConstantBufferHandle buffers[3];
             run.device->CreateComputeConstantBuffers(3, sizes, buffers);
             run.device->UpdateComputeConstantBuffers(3, buffers, 5u, g_DiffScratch, sizes, sizes, nullptr);
             run.device->DestroyComputeConstantBuffers(3, buffers);
             return std::string();
         }},
        {"DestroyComputeConstantBuffers", [](DiffRun& run) { return CustomScripts().at("CreateComputeConstantBuffers")(run); }},
        {"UpdateComputeConstantBuffers", [](DiffRun& run) { return CustomScripts().at("CreateComputeConstantBuffers")(run); }},
        {"CreateSurfaceView",
         [](DiffRun& run) {
             SurfaceView* view = run.device->CreateSurfaceView();
             run.device->SetSurfaceView(view, run.color, 2);
             run.device->DestroySurfaceView(view);
             return std::string(view == nullptr ? "cleared" : "kept");
         }},
        {"SetSurfaceView", [](DiffRun& run) { return CustomScripts().at("CreateSurfaceView")(run); }},
        {"DestroySurfaceView", [](DiffRun& run) { return CustomScripts().at("CreateSurfaceView")(run); }},
        {"CreateDynamicGeometryBuffer",
         [](DiffRun& run) {
             DynamicGeometryBuffer* buffer = run.device->CreateDynamicGeometryBuffer();
             std::string answer = buffer != nullptr ? "made" : "none";
             MORIX_DELETE(buffer, run.device->GetMemoryLabel());
             return answer;
         }},
        {"BeginRenderPassImpl",
         [](DiffRun& run) {
             run.device->BeginRenderPass(run.pass);
             run.device->NextSubPass();
             run.device->EndRenderPass();
             return std::string();
         }},
        {"NextSubPassImpl", [](DiffRun& run) { return CustomScripts().at("BeginRenderPassImpl")(run); }},
        {"EndRenderPassImpl", [](DiffRun& run) { return CustomScripts().at("BeginRenderPassImpl")(run); }},
        {"CreateBlendState",
         [](DiffRun& run) {
             run.device->CreateBlendState(GfxBlendState());
             return std::string();
         }},
        {"CreateDepthState",
         [](DiffRun& run) {
             run.device->CreateDepthState(GfxDepthState());
             return std::string();
         }},
        {"CreateStencilState",
         [](DiffRun& run) {
             run.device->CreateStencilState(GfxStencilState());
             return std::string();
         }},
        {"CreateRasterState",
         [](DiffRun& run) {
             run.device->CreateRasterState(run.KeepDefault<GfxRasterState>());
             return std::string();
         }},
        {"SetRenderTargetsImpl",
         [](DiffRun& run) {
             run.device->SetRenderTargets(run.targets);
             return std::string();
         }},
        {"ScheduleGeometryJobs",
         [](DiffRun& run) {
             run.device->ScheduleGeometryJobs(nullptr, nullptr, 0);
             return std::string();
         }},
        {"ScheduleDynamicGeometryJobs",
         [](DiffRun& run) {
             DynamicGeometryChunkHandle chunk;
             run.device->ScheduleDynamicGeometryJobs(nullptr, nullptr, nullptr, nullptr, 0, kPrimitiveTriangles, chunk);
             return std::string();
         }},
        {"InsertGpuFence", [](DiffRun& run) { return FenceScript(run, &GfxDevice::InsertGpuFence); }},
        {"WaitOnGpuFence", [](DiffRun& run) { return FenceScript(run, &GfxDevice::WaitOnGpuFence); }},
        {"EndGeometryJob",
         [](DiffRun& run) {
             run.device->EndGeometryJob(run.device->CreateGeometryJobFence());
             return std::string();
         }},
    };
    return scripts;
}

// What the device receives through the client where that differs by design from the direct
// call: the client answers these itself, or does its part before or after forwarding.
const std::map<std::string, std::vector<std::string>>& ClientOwnLogs()
{
    static const std::map<std::string, std::vector<std::string>> logs = {
        {"BeforePluginEvent", {}},
        {"AfterPluginEvent", {}},
        {"SetStencilRefBits", {}},
        {"GetSRGBWrite", {}},
        {"GetWireframe", {}},
        {"GetViewport", {}},
        {"IsScissorEnabled", {}},
        {"GetScissorRect", {}},
        {"IsShaderActive", {}},
        {"GetVertexDeclaration", {}},
        {"FlushVertexDeclarationCache", {}},
        {"MarkActiveSurfacesRestored", {}},
        {"MarkSurfaceRestored", {}},
        {"BeforeDrawCall", {}},
        {"GetActiveRenderColorSurface", {}},
        {"GetActiveRenderDepthSurface", {}},
        {"GetActiveRenderTargetCount", {}},
        {"GetActiveRenderSurfaceWidth", {}},
        {"GetActiveRenderSurfaceHeight", {}},
        {"IsActiveRenderTargetBackBuffer", {}},
        {"GetRenderSurfaceRecordSize", {}},
        {"GetNativeRenderSurfacePointer", {}},
        {"HasRandomWriteTargets", {}},
        {"GetDeviceStateStamp", {}},
        {"ManagesJobSync", {}},
        {"CreateSurfaceView", {}},
        {"SetSurfaceView", {}},
        {"DestroySurfaceView", {}},
        {"CopyContextDataFrom", {}},
        // The client runs the jobs itself, each on a client of its own: a job without a
        // function sends nothing.
        {"ExecuteGraphicsJobs", {}},
        {"InsertCpuFence", {}},
        {"GetNextCpuFence", {}},
        {"WaitOnCpuFence", {}},
        {"AcquireThreadOwnership", {}},
        {"ReleaseThreadOwnership", {}},
        {"BeginRecording", {}},
        {"EndRecording", {}},
        {"SynchronizeStats", {}},
        {"ScheduleGeometryJobs", {}},
        {"ScheduleDynamicGeometryJobs", {}},
        {"EndGeometryJob", {}},
        {"EndAllGeometryJobs", {}},
        {"CreateDynamicGeometryBuffer", {}},
        {"HandleInvalidState", {"IsValidState()"}},
        {"BeginFrame", {"GetDeviceStateStamp()", "BeginFrame()"}},
        {"EndFrame", {}},
        {"SetActiveContext", {"SetActiveContext(scratch)", "GetBackBufferColorSurface()", "GetBackBufferDepthSurface()"}},
        {"SetActiveDisplay", {"SetActiveDisplay(1)", "GetBackBufferColorSurface()", "GetBackBufferDepthSurface()"}},
    };
    return logs;
}

struct DiffOutcome
{
    std::vector<std::string> log;
    std::string answer;
    bool onCallingThread = true;
    // Every call came from the thread that owned the device then.
    bool onOwnerThread = true;
    // The calls that came from the caller's thread, and from a thread not owning the device.
    std::vector<std::string> onCaller;
    std::vector<std::string> offOwner;
};

bool IsOwnershipCall(const std::string& text) { return text == "AcquireThreadOwnership()" || text == "ReleaseThreadOwnership()"; }

// Where a script runs: on the thread that drives the client, or inside one graphics job.
enum class DiffPlace
{
    Caller,
    Job
};

// The settings a job's stream starts with and the main stream sends again after the jobs.
bool IsJobSetting(const std::string& text)
{
    static const char* const names[] = {"SetInvertProjectionMatrix(", "SetInvertCulling(", "SetForcedCullMode(", "SetGlobalDepthBias(",
                                        "SetSRGBWrite("};
    for (const char* name : names)
        if (text.rfind(name, 0) == 0)
            return true;
    return false;
}
constexpr size_t kJobSettingCount = 5;

// The generated call of one operation with sample arguments; its answer as the spy formats it.
using GeneratedCall = std::string (*)(DiffRun&);

// One function for every operation: only the generated call is the operation's own.
DiffOutcome RunDifferential(const char* name, GeneratedCall generated, GfxThreadingMode mode, DiffPlace place)
{
    DiffRun run(mode);
    DiffOutcome outcome;
    auto custom = CustomScripts().find(name);
    auto script = [&] { return custom != CustomScripts().end() ? custom->second(run) : generated(run); };
    outcome.answer = place == DiffPlace::Job ? run.InsideJob(script) : script();
    run.Settle();
    if (run.pendingFence != nullptr)
        outcome.answer = run.TakeFenceAnswer();
    // Inside a job, what the job asked the device itself comes first (the render thread may
    // replay the job's stream before or after), then what the render thread replayed.
    std::vector<DiffCall> asked;
    std::vector<DiffCall> calls;
    for (const DiffCall& call : run.spy.calls)
    {
        // The hand-over of the device between the threads is the recording modes' own.
        if (mode >= kGfxThreadingModeThreaded && IsOwnershipCall(call.text))
            continue;
        (place == DiffPlace::Job && call.thread == run.jobThread ? asked : calls).push_back(call);
    }
    if (place == DiffPlace::Job)
    {
        // The job's settings before its calls, the main client's after them: the jobs' own.
        bool framed = calls.size() >= 2 * kJobSettingCount;
        for (size_t i = 0; framed && i < kJobSettingCount; ++i)
            framed = IsJobSetting(calls[i].text) && IsJobSetting(calls[calls.size() - kJobSettingCount + i].text);
        EXPECT_TRUE(framed) << name << ": the job's calls are framed by the settings";
        if (framed)
            calls = std::vector<DiffCall>(calls.begin() + kJobSettingCount, calls.end() - kJobSettingCount);
        calls.insert(calls.begin(), asked.begin(), asked.end());
    }
    for (const DiffCall& call : calls)
    {
        const bool onCaller = place == DiffPlace::Job ? call.thread == run.jobThread : call.thread == Thread::CurrentId();
        outcome.log.push_back(call.text);
        outcome.onCallingThread = outcome.onCallingThread && onCaller;
        if (onCaller)
            outcome.onCaller.push_back(call.text);
        if (!call.onOwnerThread)
            outcome.offOwner.push_back(call.text);
        outcome.onOwnerThread = outcome.onOwnerThread && call.onOwnerThread;
    }
    return outcome;
}

struct DiffRow
{
    const char* name;
    GeneratedCall generated;
    DiffOutcome run(GfxThreadingMode mode, DiffPlace place) const { return RunDifferential(name, generated, mode, place); }
};

const std::vector<DiffRow>& OverriddenOperations()
{
#define MORIX_DIFF_ROW_Override(Name) DiffRow{#Name, [](DiffRun& run) { return run.Call(&GfxDevice::Name); }},
#define MORIX_DIFF_ROW_Keep(Name)
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_DIFF_ROW_##Client(Name)
    static const std::vector<DiffRow> rows = {
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
    };
#undef MORIX_GFX_OPERATION
#undef MORIX_DIFF_ROW_Keep
#undef MORIX_DIFF_ROW_Override
    return rows;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class ClientForwarding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_NativePasses = GraphicsCapabilitiesInstance().hasNativeRenderPass;
        GraphicsCapabilitiesInstance().hasNativeRenderPass = true;
    }
    void TearDown() override { GraphicsCapabilitiesInstance().hasNativeRenderPass = m_NativePasses; }

private:
    bool m_NativePasses = false;
};

// Every overridden operation reaches the device as the direct call would, with the device's
// own objects in place of the client's records, and answers as the device did.
TEST_F(ClientForwarding, EveryOverriddenOperationReachesTheDeviceAsTheDirectCallWould)
{
    for (const DiffRow& row : OverriddenOperations())
    {
        SCOPED_TRACE(row.name);
        const DiffOutcome direct = row.run(kGfxThreadingModeDirect, DiffPlace::Caller);
        const DiffOutcome forwarded = row.run(kGfxThreadingModeNonThreadedClient, DiffPlace::Caller);
        EXPECT_TRUE(forwarded.onCallingThread);
        auto own = ClientOwnLogs().find(row.name);
        if (own != ClientOwnLogs().end())
        {
            EXPECT_EQ(Joined(forwarded.log), Joined(own->second));
            continue;
        }
        ASSERT_FALSE(direct.log.empty()) << "the direct call reached the device";
        std::vector<std::string> expected = direct.log;
        // A draw or a batch makes the device's declaration first, from the key the client's holds.
        if (std::string(row.name).rfind("DrawBuffers", 0) == 0 || std::string(row.name) == "BeginDynamicBatching")
            expected.insert(expected.begin(), "GetVertexDeclaration({52.18.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0})");
        EXPECT_EQ(Joined(forwarded.log), Joined(expected));
        EXPECT_EQ(forwarded.answer, direct.answer);
        for (const std::string& line : forwarded.log)
            EXPECT_EQ(line.find("foreign"), std::string::npos) << line;
    }
}

// What the device receives from the render thread where that differs by design from the
// forwarding client's calls: the client answers at once, or the command carries its arguments
// in another form (the stream's copies, the threadable binding of prepared values).
const std::map<std::string, std::vector<std::string>>& RecordedOwnLogs()
{
    static const std::map<std::string, std::vector<std::string>> logs = {
        {"PresentFrame", {"PresentFrameWithParam(1)"}},
        {"ScheduleGeometryJobs", {}},
        {"EndGeometryJob", {}},
        {"ScheduleDynamicGeometryJobs", {"*ScheduleDynamicGeometryJobs"}},
        {"EndAllGeometryJobs", {"EndAllGeometryJobs()"}},
        // Recorded without a render-thread call: the client answers or stages itself, and
        // without installed property-block hooks a block records nothing.
        {"IsThreaded", {}},
        {"AllocateConstantBufferData", {}},
        {"BeginBufferWrite", {}},
        {"EndBufferWrite", {}},
        {"SetShaderPropertiesCopied", {}},
        {"SetShaderPropertiesShared", {}},
        {"UpdateBuffer", {"BeginBufferWrite(CreateBuffer#0, 0, 3)", "EndBufferWrite(CreateBuffer#0, 3)"}},
        // Replayed from records the stream rebuilt (only the calls are compared, "*" + name).
        {"UploadConstantBufferData", {"*UpdateConstantBuffer", "*UpdateConstantBuffer"}},
        {"SetShadersMainThread", {"*SetShadersMainThread"}},
        {"UpdateComputeResources", {"*UpdateComputeResources"}},
        {"CreateComputeConstantBuffers", {"*CreateComputeConstantBuffers", "*UpdateComputeConstantBuffers", "*DestroyComputeConstantBuffers"}},
        {"DestroyComputeConstantBuffers", {"*CreateComputeConstantBuffers", "*UpdateComputeConstantBuffers", "*DestroyComputeConstantBuffers"}},
        {"UpdateComputeConstantBuffers", {"*CreateComputeConstantBuffers", "*UpdateComputeConstantBuffers", "*DestroyComputeConstantBuffers"}},
    };
    return logs;
}

// Answers the recording client gives without the render thread, where the device's differ.
const std::map<std::string, std::string>& RecordedOwnAnswers()
{
    static const std::map<std::string, std::string> answers = {
        {"GetStereoEyeTexture", "0"},
        {"BeginBufferWrite", "foreign"}, // the client's staging memory
    };
    return answers;
}

// What reaches the device on the caller's thread in the recording modes: the questions
// always forwarded, and the calls made while the caller holds the device.
bool MayRunOnCaller(const std::string& line)
{
    static const char* const names[] = {"GetGraphicsJobCount",    "GetGraphicsJobMinItems", "IsRenderTargetSizeSupported",
                                        "GetDefaultRTFormat",     "GetDefaultHDRRTFormat",  "SupportsStereoFeature",
                                        "IsValidState",           "GetFeatureLevel",        "GetDeviceStateStamp",
                                        "GetNativeDevicePointer", "GetNativeTexturePointer", "GetNativeBufferPointer",
                                        "HandleInvalidState"};
    for (const char* name : names)
        if (line.rfind(std::string(name) + "(", 0) == 0)
            return true;
    return false;
}

// Inside a job: the calls refused on a job's client, whose stream no render thread answers
// while the job records and which may not take the device from the render thread. Nothing
// reaches the device and the answer is neutral.
struct JobOutcome
{
    std::vector<std::string> log;
    std::string answer;
};
const std::map<std::string, JobOutcome>& JobOwnOutcomes()
{
    static const std::map<std::string, JobOutcome> outcomes = {
        // They wait for the render thread's answer.
        {"ApplyComputeProgramResources", {{}, ""}},
        {"CaptureScreenshot", {{}, "0"}},
        {"CreateSparseTexture", {{}, "{0.0.0.0.0.0.0.0}"}},
        {"FinishRendering", {{}, ""}},
        {"GetComputeBufferData", {{}, ""}},
        {"ReadbackImage", {{}, "0"}},
        {"SetActiveContext", {{}, ""}},
        // They take the device from the render thread.
        {"GetNativeDevicePointer", {{}, "null"}},
        {"GetNativeTexturePointer", {{}, "0"}},
        {"GetNativeBufferPointer", {{}, "0"}},
        // Answered from the validity the render thread last learnt; restoring is the main client's.
        {"IsValidState", {{}, "1"}},
        {"HandleInvalidState", {{}, "1"}},
    };
    return outcomes;
}

// The recorded run of an operation against its direct run: the same calls from the thread that
// owned the device then, except where the recorded form differs by design.
void ExpectReplayedAsDirect(const DiffRow& row, const DiffOutcome& direct, const DiffOutcome& recorded, DiffPlace place)
{
    for (const std::string& line : recorded.offOwner)
        EXPECT_TRUE(MayRunOnCaller(line)) << line << " reached the device off its owner thread";
    for (const std::string& line : recorded.onCaller)
        EXPECT_TRUE(MayRunOnCaller(line)) << line << " ran on the caller's thread";
    if (auto own = JobOwnOutcomes().find(row.name); place == DiffPlace::Job && own != JobOwnOutcomes().end())
    {
        EXPECT_EQ(Joined(recorded.log), Joined(own->second.log));
        EXPECT_EQ(recorded.answer, own->second.answer);
        return;
    }
    std::vector<std::string> expected = direct.log;
    if (auto own = RecordedOwnLogs().find(row.name); own != RecordedOwnLogs().end())
        expected = own->second;
    else if (auto forwarded = ClientOwnLogs().find(row.name); forwarded != ClientOwnLogs().end())
    {
        EXPECT_EQ(Joined(recorded.log), Joined(forwarded->second));
        return;
    }
    else if (std::string(row.name).rfind("DrawBuffers", 0) == 0 || std::string(row.name) == "BeginDynamicBatching")
        expected.insert(expected.begin(), "GetVertexDeclaration({52.18.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0})");
    // Data the stream copied arrives at the copy's address: compared as the caller's.
    std::vector<std::string> log = recorded.log;
    for (size_t i = 0; i < log.size(); ++i)
    {
        for (size_t at = log[i].find("foreign"); at != std::string::npos; at = log[i].find("foreign"))
            log[i].replace(at, 7, "scratch");
        if (i < expected.size() && !expected[i].empty() && expected[i][0] == '*')
        {
            log[i] = log[i].rfind(expected[i].substr(1) + "(", 0) == 0 ? expected[i] : log[i];
        }
    }
    EXPECT_EQ(Joined(log), Joined(expected));
    auto answer = RecordedOwnAnswers().find(row.name);
    EXPECT_EQ(recorded.answer, answer != RecordedOwnAnswers().end() ? answer->second : direct.answer);
}

// In modes 2 and 3 every operation reaches the device as the forwarding client's call would,
// replayed by the render thread, from the thread that owns the device at that moment.
TEST_F(ClientForwarding, TheRecordingModesReplayEveryOperationOnTheRenderThreadAsTheDirectCallWould)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeThreaded, kGfxThreadingModeLegacyJobs})
    {
        for (const DiffRow& row : OverriddenOperations())
        {
            SCOPED_TRACE(std::string(row.name) + " in mode " + std::to_string(static_cast<int>(mode)));
            ExpectReplayedAsDirect(row, row.run(kGfxThreadingModeDirect, DiffPlace::Caller), row.run(mode, DiffPlace::Caller),
                                   DiffPlace::Caller);
        }
    }
}

// In mode 3 every operation called inside a graphics job, on the job's own client, reaches the
// device from the render thread as the direct call would, between the job's settings.
TEST_F(ClientForwarding, InsideAGraphicsJobEveryOperationReplaysAsTheDirectCallWould)
{
    test::ScopedJobWorkers workers(2);
    for (const DiffRow& row : OverriddenOperations())
    {
        SCOPED_TRACE(std::string(row.name) + " inside a job");
        ExpectReplayedAsDirect(row, row.run(kGfxThreadingModeDirect, DiffPlace::Caller), row.run(kGfxThreadingModeLegacyJobs, DiffPlace::Job),
                               DiffPlace::Job);
    }
}

// The hand-written scripts and exceptions name operations of the table (a renamed row would
// silently fall back to the generated call otherwise).
TEST_F(ClientForwarding, TheScriptsNameOverriddenOperations)
{
    std::map<std::string, bool> names;
    for (const DiffRow& row : OverriddenOperations())
        names[row.name] = true;
    for (const auto& [name, script] : CustomScripts())
        EXPECT_TRUE(names.count(name) != 0) << name;
    for (const auto& [name, log] : ClientOwnLogs())
        EXPECT_TRUE(names.count(name) != 0) << name;
    for (const auto& [name, log] : RecordedOwnLogs())
        EXPECT_TRUE(names.count(name) != 0) << name;
    for (const auto& [name, outcome] : JobOwnOutcomes())
        EXPECT_TRUE(names.count(name) != 0) << name;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
