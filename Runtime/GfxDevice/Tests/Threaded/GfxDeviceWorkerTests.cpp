/*
 * Replays recorded commands on the test thread and checks which calls reach a spy device, with
 * which objects and bytes. Most tests go through ReplayFixture::Replay, which records into a
 * growable stream, runs the worker over those bytes and requires that none are left. One test
 * walks the whole command table: plain commands get arguments generated from their signatures,
 * special ones have hand-built rows. The others look at the translation of client records to
 * back-end objects, references and memory that pass to the replay, wrapping in a ring, and the
 * worker's counters, semaphores and statistics. The fixture makes the test thread the device's
 * owner and installs property block hooks for the duration of each test.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/JobStreamBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Tests/Threaded/AnsweringGfxDeviceSpy.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AnsweringSpy;

// A property block as the tests' hooks see it: a reference count and a few serialized bytes.
struct TestPropertyBlock
{
    // Starts at one for the test's own reference. The retain and release hooks move it, so a test
    // can read off whether a command took a reference and gave it back.
    std::atomic<int> references{1};
    // Zero means an empty block, which the property commands refuse to write. It must not exceed
    // 16, because the serializing hook copies this many bytes out of the array below.
    uint32_t size = 0;
    uint8_t bytes[16] = {};
    uint8_t applied[16] = {};
};
// The tests pass their own block under the real type's name. That works because the block is read
// through the hooks, which cast it back; it must not be used where other hooks are installed.
const TestPropertyBlock& AsTestBlock(const ShaderPropertyBlock& block) { return *reinterpret_cast<const TestPropertyBlock*>(&block); }
const ShaderPropertyBlock& AsBlock(const TestPropertyBlock& block) { return *reinterpret_cast<const ShaderPropertyBlock*>(&block); }
// A global because the hooks are plain function pointers, so their lambdas cannot capture a place
// to store the bytes.
std::vector<uint8_t> g_LastAppliedBlockBytes;

// Filled by position: has content, serialized size, serialize, retain, release, apply. The order
// has to follow the hooks' structure, since retain and release have the same type and swapping
// them would still compile.
const ShaderPropertyBlockHooks kTestPropertyBlockHooks{
    [](const ShaderPropertyBlock& block) { return AsTestBlock(block).size != 0; },
    [](const ShaderPropertyBlock& block) { return static_cast<size_t>(AsTestBlock(block).size); },
    [](const ShaderPropertyBlock& block, void* destination) {
        std::memcpy(destination, AsTestBlock(block).bytes, AsTestBlock(block).size);
    },
    [](const ShaderPropertyBlock& block) { const_cast<TestPropertyBlock&>(AsTestBlock(block)).references.fetch_add(1); },
    [](const ShaderPropertyBlock& block) { const_cast<TestPropertyBlock&>(AsTestBlock(block)).references.fetch_sub(1); },
    [](const void* bytes, size_t size, void (*apply)(const ShaderPropertyBlock&, void*), void* context) {
        // Keeps the full serialized bytes before the clamped copy below, so a test sees what
        // arrived even if it were longer than the view can hold.
        g_LastAppliedBlockBytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        // A temporary block that exists only during the callback; what apply calls must not keep a
        // pointer to it.
        TestPropertyBlock view;
        view.size = static_cast<uint32_t>(size);
        std::memcpy(view.bytes, bytes, std::min(size, sizeof(view.bytes)));
        apply(AsBlock(view), context);
    }};

// Replays recordings on the test thread, which owns the spy.
class ReplayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The owner thread is shared by the whole process, so the former owner is kept and put
        // back in TearDown. Replays run on this thread and need it to be the owner.
        m_PreviousOwner = GetBackendGfxDeviceOwnerThread();
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        worker.AttachBackend(static_cast<GfxDevice*>(&spy));
        SetShaderPropertyBlockHooks(&kTestPropertyBlockHooks);
    }
    void TearDown() override
    {
        // The hooks point into this test's code and are process-wide as well, so they are taken
        // out before another fixture runs.
        SetShaderPropertyBlockHooks(nullptr);
        SetBackendGfxDeviceOwnerThread(m_PreviousOwner);
    }

    // Replays the one command the writer writes and returns the spy's first call, checking that
    // the reader consumed exactly the writer's bytes.
    std::vector<std::string> Replay(const std::function<void(CrossThreadStream&)>& write, int commands = 1)
    {
        CrossThreadStream recording(CrossThreadStream::kModeGrowable, 0, kMemDefault);
        write(recording);
        // Reads straight from the recording's buffer, so the recording has to live until the
        // replay is done.
        CrossThreadStream replay(recording.GetReadBuffer(), recording.GetCurrentSize());
        spy.ClearCalls();
        // The count must match what the writer wrote: too few leaves bytes and fails the check
        // below, too many would read past the end of the recording.
        for (int i = 0; i < commands; ++i)
            worker.RunCommand(replay);
        EXPECT_FALSE(replay.HasDataToRead()) << "the reader left bytes of the command unread";
        // The log holds the calls since the ClearCalls above, in order, so a command that makes
        // several calls can be checked step by step.
        return spy.Log();
    }

    // Declared before the worker and thus destroyed after it, because the worker is given a
    // pointer to the spy in SetUp.
    AnsweringSpy spy;
    GfxDeviceWorker worker{nullptr};
    ThreadId m_PreviousOwner{};
};

// ---- Sample arguments of plain commands, by parameter type.

struct CountingUploadData : TextureUploadData
{
    // Counts instead of freeing, since the object is a member of the static samples. The table
    // test expects exactly one release at its end.
    void ReleaseUploadReference() override { ++releases; }
    int releases = 0;
};

// One set of records that the plain commands' sample arguments point into. Most have no back-end
// object, so the translated argument is expected to be null; the surface is given one and is
// expected as that object.
struct SampleRecords
{
    CountingUploadData upload;
    ClientBlendState blend;
    ClientDepthState depth;
    ClientStencilState stencil;
    ClientRasterState raster;
    ClientRenderSurface surface;
    RenderSurfaceBase backendSurface;
    ClientBuffer buffer;
    ClientComputeProgram program;
    ClientGpuSkinningData skinning;
    ScalableBufferFrame frame{};
    SkinBonePoses poses{};
    GfxSharedObject shared;
    MeshSharedData* mesh = CreateMeshSharedData(kMemDefault);
    // Only its address matters: it fills pointer parameters of types that have no sample of their
    // own, so what lies behind it must not be read as that type.
    int opaque = 0;

    SampleRecords()
    {
        surface.backend = &backendSurface;
        // Never released to zero by the replays of the table.
        shared.referenceCount = 1 << 20;
        // Kept for the whole run: the table's replay drops one reference of a few held.
        for (int i = 0; i < 8; ++i)
            RetainMeshSharedData(mesh);
    }
};
// A single instance for the whole run, so the addresses used when a command is written and when
// its expected text is built are the same ones.
SampleRecords& Samples()
{
    static SampleRecords records;
    return records;
}

template<class Function>
struct NoOpFunction;
// Takes a function pointer type apart to produce a function of exactly that type. Returning
// Return() also works for void, so callbacks of either kind are covered.
template<class Return, class... Arguments>
struct NoOpFunction<Return (*)(Arguments...)>
{
    static Return Call(Arguments...) { return Return(); }
};

// Picks a sample value by parameter type. The branches are tested in order, so exact types come
// before the general pointer, enum and integer branches; a type that fits none stops the build
// instead of travelling untested.
template<class T>
struct SampleOf
{
    // The index is the parameter's position and makes neighbours of the same type differ, so
    // swapped arguments show in the log. Small integers at positions 0, 1 and 2 become 11, 16 and
    // 21, and 64-bit ones start above 32 bits so that a cut shows.
    static T Make(int index)
    {
        SampleRecords& r = Samples();
        if constexpr (std::is_same_v<T, bool>)
            return index % 2 == 0;
        else if constexpr (std::is_same_v<T, const DeviceBlendState*>)
            return &r.blend;
        else if constexpr (std::is_same_v<T, const DeviceDepthState*>)
            return &r.depth;
        else if constexpr (std::is_same_v<T, const DeviceStencilState*>)
            return &r.stencil;
        else if constexpr (std::is_same_v<T, const DeviceRasterState*>)
            return &r.raster;
        else if constexpr (std::is_same_v<T, RenderSurfaceHandle>)
            return &r.surface;
        else if constexpr (std::is_same_v<T, GfxBuffer*>)
            return &r.buffer;
        else if constexpr (std::is_same_v<T, GpuSkinningData*>)
            return AsDeviceSkinningData(&r.skinning);
        else if constexpr (std::is_same_v<T, ComputeProgramHandle>)
            return AsComputeHandle(&r.program);
        else if constexpr (std::is_same_v<T, GfxSharedObject*>)
            return &r.shared;
        else if constexpr (std::is_same_v<T, TextureUploadData*>)
            return &r.upload;
        else if constexpr (std::is_same_v<T, const ScalableBufferFrame*>)
            return &r.frame;
        else if constexpr (std::is_same_v<T, const SkinBonePoses*>)
            return &r.poses; // the base reads the record
        else if constexpr (std::is_same_v<T, GpuProgram*>)
            return nullptr; // the base destroys a program it is given
        else if constexpr (std::is_same_v<T, MeshSharedData*>)
            return r.mesh; // the base drops one reference
        else if constexpr (std::is_same_v<T, DynamicGeometryJobData*>)
            return nullptr; // the base schedules nothing without records
        else if constexpr (std::is_same_v<T, SkinOnGpuRecord>)
        {
            // Skinning data and source buffer are set to sample records, so the reader has real
            // records to translate, and the vertex count is not zero.
            SkinOnGpuRecord skin;
            skin.skinning = AsDeviceSkinningData(&r.skinning);
            skin.sourceBuffer = &r.buffer;
            skin.vertexCount = 12;
            return skin;
        }
        else if constexpr (std::is_same_v<T, AsyncUploadHandle>)
            return AsyncUploadHandle{reinterpret_cast<AsyncUploadCommand*>(&r.opaque), static_cast<uint32_t>(7 + index)};
        else if constexpr (std::is_same_v<T, GfxTextureCopyRegion> || std::is_same_v<T, DynamicBatchMeshRecord> ||
                           std::is_same_v<T, DynamicGeometryChunkHandle>)
            return T{};
        else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
            return &NoOpFunction<T>::Call;
        else if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(&r.opaque);
        else if constexpr (std::is_enum_v<T>)
            return static_cast<T>(3 + index);
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(0.25 + index);
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
            return static_cast<T>(0x100000000ll + 5 * index);
        else if constexpr (std::is_integral_v<T>)
            return static_cast<T>(11 + 5 * index);
        else if constexpr (std::is_same_v<T, RectInt>)
            return RectInt(index, index + 1, 20 + index, 30 + index);
        else if constexpr (std::is_same_v<T, ColorRGBA>)
            return ColorRGBA{0.25f, 0.5f, 0.75f, 1.0f};
        else if constexpr (std::is_same_v<T, Matrix4x4f>)
        {
            // The sixteen elements count on from index * 16, so a matrix at position 1 holds 16 to
            // 31 and cannot be mistaken for one at position 0, which holds 0 to 15.
            Matrix4x4f matrix;
            for (int i = 0; i < 16; ++i)
                matrix.m_Data[i] = static_cast<float>(index * 16 + i);
            return matrix;
        }
        else if constexpr (std::is_same_v<T, GfxTextureParams>)
        {
            GfxTextureParams params;
            params.filterMode = 2;
            params.wrapV = 3;
            params.anisoLevel = 9;
            params.mipBias = -0.5f;
            params.hasMipMaps = true;
            params.value2 = 77;
            return params;
        }
        else
            static_assert(sizeof(T) == 0, "no sample for this parameter type");
    }

    // What the back end must receive: the records' back-end objects, which the table's sample
    // records leave empty, so a reader that forgets to translate passes a record and is seen.
    static T Expected(const T& sample)
    {
        // Five kinds of record have no back-end object in the samples, as does the skinning data,
        // so null is expected. The surface record does hold one and must arrive as that object;
        // anything else must arrive unchanged.
        if constexpr (std::is_same_v<T, const DeviceBlendState*> || std::is_same_v<T, const DeviceDepthState*> ||
                      std::is_same_v<T, const DeviceStencilState*> || std::is_same_v<T, const DeviceRasterState*> ||
                      std::is_same_v<T, GfxBuffer*> || std::is_same_v<T, GpuSkinningData*>)
            return nullptr;
        else if constexpr (std::is_same_v<T, ComputeProgramHandle>)
            return ComputeProgramHandle{};
        else if constexpr (std::is_same_v<T, RenderSurfaceHandle>)
            return &Samples().backendSurface;
        else
            return sample;
    }
};

// One command of the table: how to write it and what the spy must log for it. The writer runs when
// the test reaches the row, long after the row was built.
struct RowCase
{
    std::function<void(CrossThreadStream&)> write;
    // The spy's first call, or "" for commands that call nothing on the back end.
    std::string expected;
};

template<class Signature>
struct PlainRowCase;
// Splits an operation's signature into its parameter types, so that sample arguments and expected
// text both come from the declaration. A plain command added to the table is covered without a new
// line here.
template<class Return, class... Parameters>
struct PlainRowCase<Return(Parameters...)>
{
    template<class Writer>
    static RowCase Make(const char* name, Writer writer)
    {
        return Build(name, writer, std::index_sequence_for<Parameters...>{});
    }
    template<class Writer, size_t... I>
    static RowCase Build(const char* name, Writer writer, std::index_sequence<I...>)
    {
        using SampleTuple = std::tuple<gfx_codec::Stored<Parameters>...>;
        // Held by a shared pointer because the writer below outlives this function and is copied
        // into a std::function. The copies share one tuple, so the written arguments are those the
        // expected text was made from.
        auto samples = std::make_shared<SampleTuple>(SampleOf<gfx_codec::Stored<Parameters>>::Make(static_cast<int>(I))...);
        RowCase row;
        row.write = [samples, writer](CrossThreadStream& stream) {
            // Spreads the tuple into the writer's arguments as lvalues, which lets the row be
            // written again with the same values.
            std::apply([&](auto&... arguments) { writer(stream, arguments...); }, *samples);
        };
        // Built with the spy's own formatter, so the two texts differ only if the arguments do.
        // For an operation with one bool parameter, position 0 samples as true and the text is the
        // name followed by (true).
        row.expected = std::string(name) + "(" +
                       test::spy_detail::FormatArguments(SampleOf<gfx_codec::Stored<Parameters>>::Expected(std::get<I>(*samples))...) + ")";
        return row;
    }
};

// Includes the command table with a macro that turns each plain row into a map entry keyed by
// identifier. Special rows add nothing here and come from SpecialRowCases.
std::map<uint32_t, RowCase> PlainRowCases()
{
    std::map<uint32_t, RowCase> rows;
#define MORIX_GFX_COMMAND_CASE_Plain(Id, Name)                                                                                             \
    rows[Id] = PlainRowCase<gfx_operation_signature::Name>::Make(                                                                          \
        #Name, [](CrossThreadStream& stream, auto&... arguments) { WriteGfxCmd_##Name(stream, arguments...); });
// Expands to nothing on purpose: a special command has no generated writer call, so its arguments
// must be given by hand.
#define MORIX_GFX_COMMAND_CASE_Special(Id, Name)
// Pastes the row's kind onto the macro name, which selects one of the two cases above. A kind
// other than Plain or Special would fail to compile here.
#define MORIX_GFX_COMMAND(Id, Name, Kind, Publish, Done) MORIX_GFX_COMMAND_CASE_##Kind(Id, Name)
#include "Runtime/GfxDevice/Threaded/GfxCommands.inc"
#undef MORIX_GFX_COMMAND
#undef MORIX_GFX_COMMAND_CASE_Special
#undef MORIX_GFX_COMMAND_CASE_Plain
    return rows;
}

// Special commands whose replay comes with the parts of the device layer that own their
// records.
const std::set<uint32_t> kReplayedLater = {};

// The stream is static because the command carries only a reference to it and the table test still
// has to reset it after the replay.
ChainedCrossThreadStream& JobStreamStorage()
{
    static ChainedCrossThreadStream stream;
    return stream;
}

// A job's stream of one call, ended as every job stream is; the replay of the job command runs
// it to that end (the release of no device, on this thread, does nothing).
ChainedCrossThreadStream& OneCallJobStream()
{
    ChainedCrossThreadStream& stream = JobStreamStorage();
    // The stream needs its blocks before the first write, and the submit at the end makes the
    // written commands visible to the reader. The release command comes last, as it is what ends
    // the replay of the stream.
    JobStreamBlockPool::AttachStream(stream);
    WriteGfxCmd_SetWireframe(stream, true);
    WriteGfxCmd_ReleaseClientDevice(stream, nullptr, nullptr);
    stream.WriteSubmitData();
    return stream;
}

// A display list of one recorded call; the call's replay drops the only reference.
struct OneCallList final : DisplayListRecord
{
    // Records into a temporary stream and copies the bytes out, because that stream is gone when
    // the constructor returns. The end marker is needed so that the replay stops inside these
    // bytes.
    OneCallList() : DisplayListRecord(kMemGfxDevice)
    {
        CrossThreadStream recording(CrossThreadStream::kModeGrowable, 0u, kMemGfxThread);
        WriteGfxCmd_SetWireframe(recording, true);
        WriteGfxCmd_DisplayListEnd(recording);
        bytes.assign(recording.GetReadBuffer(), recording.GetReadBuffer() + recording.GetWritePosition());
    }
    // Does nothing, so the SetWireframe call expected for this list can only come from replaying
    // its bytes.
    void Replay(const ShaderPropertyStore*) override {}
};

// Static so that the table test can reach the surface again after the replay and give its back-end
// object back to the spy.
ClientRenderSurface& AllocatedSurface()
{
    static ClientRenderSurface record;
    return record;
}

// The special commands built here, each with sample arguments and the call it must make.
std::map<uint32_t, RowCase> SpecialRowCases()
{
    // These are static for two reasons: the writers run after this function has returned, and the
    // commands carry addresses of these objects that the replay follows later still.
    static ClientBlendState blend;
    static ClientDepthState depth;
    static ClientStencilState stencil;
    static ClientRasterState raster;
    static ClientRenderSurface color;
    static ClientRenderSurface depthSurface;
    static ClientRenderSurface named;
    static RenderSurfaceBase colorBackend;
    static RenderSurfaceBase depthBackend;
    static ClientBuffer buffer;
    static uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static SparseTextureInfo sparse;
    static bool flag;
    static ClientComputeProgram program;
    static ClientConstantBuffer constants[2] = {{64, {}}, {32, {}}};
    static ClientConstantBuffer* constantPointers[2] = {&constants[0], &constants[1]};
    // Matches the 16 sample bytes. Buffer commands take their data size from the description,
    // which is why UpdateBuffer is expected with 16 although no size is passed.
    buffer.desc.size = 16;
    color.backend = &colorBackend;
    depthSurface.backend = &depthBackend;
    // A local array, so the one writer that needs it captures a copy; a reference would dangle by
    // the time the row is replayed.
    const uint64_t ids[2] = {5, 6};
    std::map<uint32_t, RowCase> rows;
    rows[10008] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateBlendState(s, &blend); }, "CreateBlendState({})"};
    rows[10009] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateDepthState(s, &depth); }, "CreateDepthState({})"};
    rows[10010] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateStencilState(s, &stencil); }, "CreateStencilState({})"};
    rows[10011] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateRasterState(s, &raster); }, "CreateRasterState({})"};
    // The id 0x100000007 is 4294967303 in the expected text. Cut to 32 bits it would arrive as 7.
    rows[10039] = {[](CrossThreadStream& s) { WriteGfxCmd_UpdateConstantBuffer(s, 0x100000007ull, bytes, 10); },
                   "UpdateConstantBuffer(4294967303, ptr, 10)"};
    rows[10040] = {[ids](CrossThreadStream& s) { WriteGfxCmd_SetConstantBuffers(s, 2, ids, ids, 9); },
                   "SetConstantBuffers(2, ptr, ptr, 9)"};
    // An empty text means the command makes no call of its own to compare. The row is still
    // replayed, and Replay checks that the reader took exactly the bytes written.
    rows[10044] = {[](CrossThreadStream& s) { WriteGfxCmd_EndGeometryJob(s, 0x05000003u); }, ""};
    rows[10045] = {[](CrossThreadStream& s) { WriteGfxCmd_ScheduleGeometryJobs(s, nullptr, nullptr, 0); }, ""};
    rows[10154] = {[](CrossThreadStream& s) { WriteGfxCmd_IssuePluginCustomBlit(s, nullptr, PluginCustomBlitParams{}); },
                   "IssuePluginCustomBlit(null, ptr)"};
    rows[10055] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateGpuSkinningData(s, nullptr); }, ""};
    // The record is allocated inside the writer because nothing in the test frees it: the command
    // hands it to the replay. Rows that delete other records work the same way, and a static
    // record must not be used for them.
    rows[10056] = {[](CrossThreadStream& s) { WriteGfxCmd_DeleteGpuSkinningData(s, MORIX_NEW(ClientGpuSkinningData, kMemGfxThread)); }, ""};
    rows[10060] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateColorSurfacePlatform(s, &color, 3); },
                   "CreateColorSurfacePlatform(ptr, 3)"};
    rows[10061] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateDepthSurfacePlatform(s, &depthSurface, 4); },
                   "CreateDepthSurfacePlatform(ptr, 4)"};
    rows[10067] = {[](CrossThreadStream& s) { WriteGfxCmd_AliasRenderSurfacePlatform(s, &color, 12); },
                   "AliasRenderSurfacePlatform(ptr, 12)"};
    // A default description names one colour slot without a surface, no depth, and face -1, which
    // the expected text spells out.
    rows[10071] = {[](CrossThreadStream& s) { WriteGfxCmd_SetRenderTargets(s, RenderTargetsDesc{}); },
                   "SetRenderTargetsImpl({colors 1: null load 0 store 0; depth null; mip 0 face -1 slice 0 flags 0})"};
    // One description serves the six upload rows, each with a texture id of its own from 21 to 26,
    // so a row that reached the wrong texture would show.
    static GfxTextureUpload upload;
    upload.data = bytes;
    upload.dataSize = 16;
    upload.width = 2;
    upload.height = 2;
    rows[10079] = {[](CrossThreadStream& s) { WriteGfxCmd_UploadTexture2D(s, 21, upload); }, "UploadTexture2D(21, {})"};
    rows[10080] = {[](CrossThreadStream& s) { WriteGfxCmd_UploadTextureSubData2D(s, 22, upload, RectInt(0, 0, 2, 2)); },
                   "UploadTextureSubData2D(22, {}, (0,0,2,2))"};
    rows[10081] = {[](CrossThreadStream& s) { WriteGfxCmd_UploadTextureCube(s, 23, upload); }, "UploadTextureCube(23, {})"};
    rows[10082] = {[](CrossThreadStream& s) { WriteGfxCmd_UploadTexture3D(s, 24, upload); }, "UploadTexture3D(24, {})"};
    rows[10083] = {[](CrossThreadStream& s) { WriteGfxCmd_UploadTexture2DArray(s, 25, upload); }, "UploadTexture2DArray(25, {})"};
    rows[10084] = {[](CrossThreadStream& s) { WriteGfxCmd_UploadTextureCubeArray(s, 26, upload); }, "UploadTextureCubeArray(26, {})"};
    rows[10086] = {
        [](CrossThreadStream& s) { WriteGfxCmd_CreateSparseTexture(s, 4, 256, 128, static_cast<GraphicsFormat>(8), 3, &sparse); },
        "CreateSparseTexture(4, 256, 128, 8, 3)"};
    rows[10087] = {[](CrossThreadStream& s) { WriteGfxCmd_UploadSparseTextureTile(s, 4, 1, 2, 0, bytes, 16, 8, kUploadTextureNone); },
                   "UploadSparseTextureTile(4, 1, 2, 0, ptr, 16, 8)"};
    // The signal is false because nobody waits for this frame here. Parameter 0 already counts as
    // a parameter, so the call with a parameter is expected; minus one would give the plain call.
    rows[10093] = {[](CrossThreadStream& s) { WriteGfxCmd_PresentFrame(s, false, 0, 3); }, "PresentFrameWithParam(0)"};
    // The flag must outlive the writer, since the replay stores the answer through the pointer it
    // carries.
    rows[10094] = {[](CrossThreadStream& s) { WriteGfxCmd_HandleInvalidState(s, &flag); }, "HandleInvalidState()"};
    rows[10203] = {[](CrossThreadStream& s) { WriteGfxCmd_CheckValidState(s); }, "IsValidState()"};
    rows[10096] = {[](CrossThreadStream& s) { WriteGfxCmd_FinishRendering(s); }, "FinishRendering()"};
    rows[10097] = {[](CrossThreadStream& s) { WriteGfxCmd_InsertCpuFence(s); }, ""};
    rows[10105] = {[](CrossThreadStream& s) { WriteGfxCmd_CaptureScreenshot(s, RectInt(1, 2, 3, 4), bytes, &flag); },
                   "CaptureScreenshot((1,2,3,4), ptr)"};
    rows[10108] = {[](CrossThreadStream& s) { WriteGfxCmd_SetActiveContext(s, nullptr, &color, &depthSurface); }, "SetActiveContext(null)"};
    rows[10110] = {[](CrossThreadStream& s) { WriteGfxCmd_BeginFrameStats(s); }, "BeginFrameStats()"};
    rows[10111] = {[](CrossThreadStream& s) { WriteGfxCmd_EndFrameStats(s); }, "EndFrameStats()"};
    rows[10114] = {[](CrossThreadStream& s) { WriteGfxCmd_SynchronizeStats(s); }, ""};
    rows[10117] = {[](CrossThreadStream& s) { WriteGfxCmd_Quit(s); }, ""};
    rows[10118] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateBuffer(s, &buffer, bytes, kBufferDataCopied); }, "CreateBuffer({}, ptr)"};
    // The record has no back-end buffer, so the device is asked to delete null; the record itself
    // passes to the replay.
    rows[10119] = {[](CrossThreadStream& s) {
                       auto* record = MORIX_NEW(ClientBuffer, kMemGfxThread);
                       WriteGfxCmd_DeleteBuffer(s, record);
                   },
                   "DeleteBuffer(null)"};
    rows[10120] = {[](CrossThreadStream& s) { WriteGfxCmd_UpdateBuffer(s, &buffer, bytes, kBufferDataCopied); },
                   "UpdateBuffer(null, ptr, 16)"};
    // Size zero on a buffer that has no back-end object: nothing is mapped and no call is
    // expected, but the command still has to be read to its end.
    rows[10121] = {[](CrossThreadStream& s) { WriteGfxCmd_EndBufferWrite(s, &buffer, 0, bytes, 0); }, ""};
    // The list is allocated with one reference and that reference passes to the command, so a new
    // list is needed for every write.
    rows[10128] = {[](CrossThreadStream& s) { WriteGfxCmd_CallDisplayList(s, MORIX_NEW(OneCallList, kMemGfxDevice), nullptr, 0); },
                   "SetWireframe(true)"};
    rows[10129] = {[](CrossThreadStream& s) { WriteGfxCmd_DisplayListEnd(s); }, ""};
    // The job's stream is filled inside the writer, directly before its replay, so the blocks it
    // takes are not held from the time the rows are built.
    rows[10187] = {[](CrossThreadStream& s) { WriteGfxCmd_ExecuteGraphicsJobs(s, &OneCallJobStream()); }, "SetWireframe(true)"};
    rows[10188] = {[](CrossThreadStream& s) { WriteGfxCmd_ReleaseClientDevice(s, nullptr, nullptr); }, ""};
    rows[10138] = {[](CrossThreadStream& s) { WriteGfxCmd_AllocRenderSurface(s, &AllocatedSurface(), true); }, "AllocRenderSurface(true)"};
    rows[10140] = {[](CrossThreadStream& s) {
                       auto* record = MORIX_NEW(ClientRenderSurface, kMemGfxThread);
                       WriteGfxCmd_DeallocRenderSurface(s, record);
                   },
                   ""};
    rows[10141] = {[](CrossThreadStream& s) { WriteGfxCmd_AcquireThreadOwnership(s); }, "AcquireThreadOwnership()"};
    rows[10142] = {[](CrossThreadStream& s) { WriteGfxCmd_ReleaseThreadOwnership(s); }, "ReleaseThreadOwnership()"};
    // The writer takes the bytes before their size, while the spy logs the size before the
    // pointer; hence 5 comes before ptr in the text.
    rows[10155] = {[](CrossThreadStream& s) { WriteGfxCmd_IssuePluginEventAndData(s, nullptr, 7, bytes, 5); },
                   "IssuePluginEventAndData(null, 7, 5, ptr)"};
    rows[10157] = {[](CrossThreadStream& s) { WriteGfxCmd_SetComputeBufferData(s, &buffer, bytes, 12, 4); },
                   "SetComputeBufferData(null, ptr, 12, 4)"};
    rows[10158] = {[](CrossThreadStream& s) { WriteGfxCmd_GetComputeBufferData(s, &buffer, bytes, 8, 2); },
                   "GetComputeBufferData(null, ptr, 8, 2)"};
    rows[10164] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateComputeProgram(s, &program, bytes, 16); }, "CreateComputeProgram(ptr, 16)"};
    rows[10165] = {[](CrossThreadStream& s) { WriteGfxCmd_DestroyComputeProgram(s, MORIX_NEW(ClientComputeProgram, kMemGfxThread)); },
                   "DestroyComputeProgram({})"};
    rows[10167] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateComputeConstantBuffers(s, 2, constantPointers); },
                   "CreateComputeConstantBuffers(2, ptr, ptr)"};
    // The second entry is null, so the row also covers a gap in the list. The array itself is
    // local: the record pointers are copied into the stream, and the array is gone before the
    // replay.
    rows[10168] = {[](CrossThreadStream& s) {
                       ClientConstantBuffer* records[2] = {MORIX_NEW(ClientConstantBuffer, kMemGfxThread), nullptr};
                       WriteGfxCmd_DestroyComputeConstantBuffers(s, 2, records);
                   },
                   "DestroyComputeConstantBuffers(2, ptr)"};
    rows[10169] = {[](CrossThreadStream& s) {
                       // The list of updates is local as well, so its content has to be in the
                       // stream by the time the writer returns; the constant buffer records it
                       // points to are static.
                       const ComputeConstantBufferUpdate updates[1] = {{&constants[0], 16, 0, 2}};
                       WriteGfxCmd_UpdateComputeConstantBuffers(s, 1, updates, 1, bytes, 16);
                   },
                   "UpdateComputeConstantBuffers(1, ptr, 1, ptr, ptr, ptr, ptr)"};
    rows[10189] = {[](CrossThreadStream& s) { WriteGfxCmd_CreateGpuProgram(s); }, ""};
    rows[10190] = {[](CrossThreadStream& s) { WriteGfxCmd_SetTextureName(s, 3, "albedo"); }, "SetTextureName(3, albedo)"};
    rows[10191] = {[](CrossThreadStream& s) { WriteGfxCmd_SetRenderSurfaceName(s, &named, "target"); },
                   "SetRenderSurfaceName(null, target)"};
    rows[10192] = {[](CrossThreadStream& s) { WriteGfxCmd_SetBufferName(s, &buffer, "vertices"); }, "SetBufferName(null, vertices)"};
    rows[10193] = {[](CrossThreadStream& s) { WriteGfxCmd_SetGpuProgramName(s, nullptr, "program"); }, "SetGpuProgramName(null, program)"};
    rows[10194] = {[](CrossThreadStream& s) { WriteGfxCmd_SetComputeProgramName(s, &program, "kernel"); },
                   "SetComputeProgramName({}, kernel)"};
    rows[10195] = {[](CrossThreadStream& s) { WriteGfxCmd_SetActiveDisplay(s, 1, &color, &depthSurface); }, "SetActiveDisplay(1)"};
    static const GfxTextureBinding textureBindings[2] = {{1, 2, 0, 30}, {3, -1, 1, 31}};
    static const GfxSamplerBinding samplerBindings[1] = {{4, 99}};
    rows[10032] = {[](CrossThreadStream& s) { WriteGfxCmd_SetTextures(s, static_cast<ShaderStage>(1), 2, textureBindings); },
                   "SetTextures(1, 2, ptr)"};
    rows[10033] = {[](CrossThreadStream& s) { WriteGfxCmd_SetSamplers(s, static_cast<ShaderStage>(2), 1, samplerBindings); },
                   "SetSamplers(2, 1, ptr)"};
    rows[10037] = {[](CrossThreadStream& s) {
                       GpuProgramBindings bindings;
                       // An address that is no real program. It is enough because the replay
                       // passes it on without looking behind it, and only the pointer values are
                       // compared.
                       bindings.programs[1] = reinterpret_cast<GpuProgram*>(&flag);
                       bindings.values[1] = bytes;
                       bindings.valueSizes[1] = 6;
                       WriteGfxCmd_SetShadersThreadable(s, bindings);
                   },
                   "SetShadersMainThread({}, null)"};
    static TestPropertyBlock properties;
    // The size must not be zero: a block without content is refused by the writer, and the two
    // rows below would find no command to replay.
    properties.size = 8;
    rows[10035] = {[](CrossThreadStream& s) { WriteGfxCmd_SetShaderPropertiesCopied(s, AsBlock(properties)); },
                   "SetShaderPropertiesCopied({})"};
    rows[10036] = {[](CrossThreadStream& s) { WriteGfxCmd_SetShaderPropertiesShared(s, AsBlock(properties)); },
                   "SetShaderPropertiesShared({})"};
    // The blocks come from job memory and are freed by the replay, so they are allocated anew in
    // the writer. The default fence stands for a job group with nothing to wait for.
    rows[10041] = {[](CrossThreadStream& s) {
                       JobGroupHandle fence;
                       void* blocks[1] = {MORIX_MALLOC(kMemTempJobAlloc, 4)};
                       std::memset(blocks[0], 3, 4);
                       const uint64_t bufferIds[1] = {5};
                       const size_t sizes[1] = {4};
                       WriteGfxCmd_UploadConstantBufferData(s, fence, 1, blocks, bufferIds, sizes);
                   },
                   "UpdateConstantBuffer(5, ptr, 4)"};
    // Static because the replay stores the back end's declaration in this record when it first
    // needs one.
    static ClientVertexDeclaration declaration;
    rows[10048] = {[](CrossThreadStream& s) {
                       DynamicBatchSetup setup;
                       setup.declaration = AsDeviceVertexDeclaration(&declaration);
                       WriteGfxCmd_BeginDynamicBatching(s, setup);
                   },
                   "BeginDynamicBatching({})"};
    static GfxImageTarget image;
    rows[10106] = {[](CrossThreadStream& s) { WriteGfxCmd_ReadbackImage(s, &image, 1, 2, 3, 4, 5, 6, &flag); },
                   "ReadbackImage({}, 1, 2, 3, 4, 5, 6)"};
    static GfxBuffer* const vertexBuffers[1] = {&buffer};
    static const int strides[1] = {12};
    static const DrawBuffersRange ranges[1] = {};
    rows[10123] = {[](CrossThreadStream& s) { WriteGfxCmd_DrawBuffers(s, &buffer, vertexBuffers, strides, 1, ranges, 1, nullptr, 2); },
                   "DrawBuffers(null, ptr, ptr, 1, ptr, 1, null, 2)"};
    // The topology's number is taken from the constant, so the expected text follows if the
    // enumeration changes. No index buffer is given, which covers the null case beside the indexed
    // draw above.
    rows[10124] = {[](CrossThreadStream& s) {
                       WriteGfxCmd_DrawBuffersWithTopology(s, kPrimitiveLines, nullptr, vertexBuffers, strides, 1, ranges, 1, nullptr, 3);
                   },
                   "DrawBuffersWithTopology(" + std::to_string(static_cast<int>(kPrimitiveLines)) +
                       ", null, ptr, ptr, 1, ptr, 1, null, 3)"};
    rows[10202] = {[](CrossThreadStream& s) {
                       WriteGfxCmd_DrawBuffersIndirect(s, &buffer, vertexBuffers, strides, 1, nullptr, 5u, kPrimitiveLines, &buffer, 20u);
                   },
                   "DrawBuffersIndirect(null, ptr, ptr, 1, null, 5, " + std::to_string(static_cast<int>(kPrimitiveLines)) + ", null, 20)"};
    static ComputeResources resources;
    static ComputeShaderKernel kernel;
    static dynamic_array<ComputeShaderCB> constantBuffers;
    static dynamic_array<ComputeShaderParam> looseParams;
    // The chunk commands call the back end's buffer, not the device (their own tests follow
    // the calls); here their bytes must be read exactly.
    rows[10125] = {[](CrossThreadStream& s) {
                       // Strides and counts give 4 * 3 = 12 vertex bytes and 2 * 3 = 6 index
                       // bytes, both within the 16 sample bytes that the writer reads from.
                       DynamicGeometryReleaseRecord record{};
                       record.vertexStride = 4;
                       record.vertexCount = 3;
                       record.indexStride = 2;
                       record.indexCount = 3;
                       WriteGfxCmd_DynamicGeometryReleaseChunk(s, record, bytes, bytes);
                   },
                   ""};
    rows[10126] = {[](CrossThreadStream& s) {
                       DynamicGeometryDrawRecord record{};
                       // Must equal the number of ranges passed below, since the array carries no
                       // length of its own.
                       record.rangeCount = 2;
                       // The second range starts where the first ends: 3 vertices of 12 bytes give
                       // offset 36, and 3 indices of 2 bytes give offset 6.
                       const DynamicChunkRange chunkRanges[2] = {{12, 0, 3, 2, 0, 3}, {12, 36, 3, 2, 6, 3}};
                       WriteGfxCmd_DynamicGeometryDrawChunk(s, record, chunkRanges);
                   },
                   ""};
    rows[10166] = {[](CrossThreadStream& s) {
                       WriteGfxCmd_ApplyComputeProgramResources(s, {&program, &kernel, &constantBuffers, &looseParams, true});
                   },
                   "ApplyComputeProgramResources({}, {}, {}, {}, true)"};
    rows[10171] = {[](CrossThreadStream& s) { WriteGfxCmd_UpdateComputeResources(s, resources); }, "UpdateComputeResources({})"};
    // The pass stays open on the spy after this row, and the rows for the next sub-pass and the
    // end of the pass build on it. The three must therefore be replayed in this order.
    rows[10184] = {[](CrossThreadStream& s) {
                       RenderPassSetup pass;
                       pass.attachments.push_back(RenderPassAttachmentSetup::Color(&color, kLoadActionClear, kStoreActionKeep));
                       RenderSubPass subPass;
                       subPass.colors.push_back(0);
                       pass.subPasses.push_back(subPass);
                       WriteGfxCmd_BeginRenderPass(s, pass);
                   },
                   "BeginRenderPassImpl({})"};
    // The pass above has one sub-pass: the device refuses the next (logged) and ends the pass.
    rows[10185] = {[](CrossThreadStream& s) { WriteGfxCmd_NextSubPass(s); }, ""};
    rows[10186] = {[](CrossThreadStream& s) { WriteGfxCmd_EndRenderPass(s); }, "EndRenderPassImpl()"};
    rows[10199] = {[](CrossThreadStream& s) { WriteGfxCmd_InsertGpuFence(s, nullptr, 0); }, "InsertGpuFence(null)"};
    rows[10200] = {[](CrossThreadStream& s) { WriteGfxCmd_WaitOnGpuFence(s, nullptr, 0); }, "WaitOnGpuFence(null)"};
    // The size logged is that of one float, 4, and again comes before the pointer. The value is a
    // local, so its bytes have to travel in the stream.
    rows[10201] = {[](CrossThreadStream& s) {
                       ComputeShaderParam parameter;
                       const float value = 2.0f;
                       WriteGfxCmd_SetComputeUniform(s, nullptr, parameter, &value, sizeof(value));
                   },
                   "SetComputeUniform({}, {}, 4, ptr)"};
    return rows;
}

TEST_F(ReplayFixture, EveryCommandOfTheTableReplaysItsCall)
{
    // Special rows are laid over the plain ones by identifier. A command of the table found in
    // neither fails below, so a new special command cannot be added without a row here.
    std::map<uint32_t, RowCase> rows = PlainRowCases();
    for (auto& [id, row] : SpecialRowCases())
        rows[id] = row;
    // The replay table is indexed from the first command's identifier, so an entry is found at id
    // minus kGfxCommandFirstId.
    const GfxCommandReplayFunction* table = GetGfxCommandReplayTable();
    for (const GfxCommandInfo& info : gfx_command_table::kRows)
    {
        SCOPED_TRACE(info.name);
        if (kReplayedLater.count(info.id) != 0)
        {
            // A command named in that set must have no replay function. Once it gets one this
            // check fails, which forces the name out of the set and a row into the cases.
            EXPECT_EQ(table[info.id - kGfxCommandFirstId], nullptr);
            continue;
        }
        auto found = rows.find(info.id);
        ASSERT_NE(found, rows.end()) << "no case for command " << info.id;
        ASSERT_NE(table[info.id - kGfxCommandFirstId], nullptr);
        // All rows share one spy and one worker, so state left by a row, such as an open render
        // pass, is seen by the next.
        const std::vector<std::string> log = Replay(found->second.write);
        if (found->second.expected.empty())
            continue;
        ASSERT_FALSE(log.empty()) << info.id << " called nothing";
        // A plain command's operation is its only call; a special one may ask the device
        // for more first (back-buffer surfaces, records).
        if (info.plain)
            EXPECT_EQ(log.front(), found->second.expected) << info.id;
        else
            EXPECT_NE(std::find(log.begin(), log.end(), found->second.expected), log.end())
                << info.id << " " << found->second.expected << "; called: " << testing::PrintToString(log);
    }
    // The row for AllocRenderSurface left a back-end surface in the static record. It is given
    // back directly to the spy, outside a replay, so it does not outlive the test.
    spy.DeallocRenderSurface(AllocatedSurface().backend);
    // A job stream's last command gives its client back on the render thread, which resets the
    // stream: its block list is job temporary memory, which must not outlive the frame. This
    // thread gives no client back, so the stream is reset here as that release would.
    JobStreamStorage().ResetBlocks();
    // The uploader's reference came back once, through the texture-upload release.
    EXPECT_EQ(Samples().upload.releases, 1);
}

TEST_F(ReplayFixture, RecordsBecomeTheBackEndObjectsTheyHold)
{
    RenderSurfaceBase backendSurface;
    ClientRenderSurface surface;
    surface.backend = &backendSurface;
    // The writer is given the client record; the spy must see the back-end surface behind it, not
    // the record's address.
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_SetColorSurfaceInUse(s, &surface, true); });
    EXPECT_EQ(spy.lastSurface, &backendSurface);

    ClientBlendState blend;
    // Creating stores the new back-end object in the record. The set command that follows depends
    // on this, because it translates the record to whatever is stored there.
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_CreateBlendState(s, &blend); });
    EXPECT_EQ(blend.backend, &spy.backendBlend);
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_SetBlendState(s, &blend); });
    EXPECT_EQ(spy.lastBlend, &spy.backendBlend);
}

TEST_F(ReplayFixture, DrawsAndPassesNameTheBackEndsObjectsAndMakeTheDeclarationOnce)
{
    // Each client record is tied to a back-end buffer of its own, so a mix-up of index and vertex
    // buffers shows in the addresses below.
    GfxBuffer backendVertices, backendIndices;
    ClientBuffer vertices, indices;
    vertices.backend = &backendVertices;
    indices.backend = &backendIndices;
    ClientVertexDeclaration declaration;
    declaration.key.words[0] = 0xABCD;
    // The second slot is empty on purpose: null has to stay null in its position, so that the
    // strides still belong to the right buffers.
    GfxBuffer* const buffers[2] = {&vertices, nullptr};
    const int strides[2] = {24, 8};
    DrawBuffersRange ranges[2];
    ranges[0].indexCount = 6;
    ranges[1].firstVertex = 3;
    ranges[1].vertexCount = 9;
    // Drawn twice with the same declaration record, so that the second replay can show that the
    // declaration is reused.
    for (int draw = 0; draw < 2; ++draw)
        Replay([&](CrossThreadStream& s) {
            WriteGfxCmd_DrawBuffersWithTopology(s, kPrimitiveLines, &indices, buffers, strides, 2, ranges, 2,
                                                AsDeviceVertexDeclaration(&declaration), 1);
        });
    EXPECT_EQ(spy.drawnIndexBuffer, &backendIndices);
    EXPECT_EQ(spy.drawnBuffers, (std::vector<GfxBuffer*>{&backendVertices, nullptr}));
    EXPECT_EQ(spy.drawnStrides, (std::vector<int>{24, 8}));
    ASSERT_EQ(spy.drawnRanges.size(), 2u);
    EXPECT_EQ(spy.drawnRanges[0].indexCount, 6u);
    EXPECT_EQ(spy.drawnRanges[1].vertexCount, 9u);
    // Made on the first draw from the recorder's key, kept in its record for the second.
    EXPECT_EQ(spy.declarationKeys, std::vector<uint64_t>{0xABCD});
    EXPECT_EQ(declaration.backend, reinterpret_cast<VertexDeclaration*>(&spy.declarationStandIn));
    EXPECT_EQ(spy.drawnDeclaration, declaration.backend);

    test::LogCapture log;
    GfxBuffer* const many[17] = {};
    int manyStrides[17] = {};
    CrossThreadStream refused(CrossThreadStream::kModeGrowable, 0, kMemDefault);
    // Seventeen vertex buffers are refused as a whole: the writer answers false and the stream
    // stays empty, so the reader never meets a draw with a truncated list.
    EXPECT_FALSE(WriteGfxCmd_DrawBuffers(refused, nullptr, many, manyStrides, 17, ranges, 1, nullptr, 1));
    EXPECT_EQ(refused.GetCurrentSize(), 0u);

    RenderSurfaceBase colorBackend, depthBackend;
    ClientRenderSurface color, depth;
    color.backend = &colorBackend;
    depth.backend = &depthBackend;
    // Only the back end's record says depth: the device checks the surfaces it was given.
    depthBackend.colorSurface = 0;
    RenderPassSetup pass;
    pass.attachments.push_back(RenderPassAttachmentSetup::Color(&color, kLoadActionClear, kStoreActionKeep));
    pass.attachments.push_back(RenderPassAttachmentSetup::Depth(&depth, kLoadActionClear, kStoreActionDontCare));
    // An index into the attachments pushed above: 0 is the colour surface, 1 the depth surface.
    pass.depthAttachment = 1;
    // Two sub-passes, so that one NextSubPass is valid between begin and end. The second also
    // reads attachment 0 as input while drawing into it.
    for (int i = 0; i < 2; ++i)
    {
        RenderSubPass subPass;
        subPass.colors.push_back(0);
        if (i == 1)
            subPass.inputs.push_back(0);
        pass.subPasses.push_back(subPass);
    }
    // The three commands go into one recording and are replayed in a row, because the next and end
    // commands need the pass that the first one opens.
    const std::vector<std::string> calls = Replay(
        [&](CrossThreadStream& s) {
            WriteGfxCmd_BeginRenderPass(s, pass);
            WriteGfxCmd_NextSubPass(s);
            WriteGfxCmd_EndRenderPass(s);
        },
        3);
    // The attachments arrive as back-end surfaces in the order they were added, which keeps the
    // indices used by the sub-passes valid.
    EXPECT_EQ(spy.passSurfaces, (std::vector<RenderSurfaceHandle>{&colorBackend, &depthBackend}));
    EXPECT_EQ(spy.passColors, (std::vector<std::vector<int32_t>>{{0}, {0}}));
    EXPECT_EQ(spy.passDepth, 1);
    // Searched for rather than expected at a fixed place, as beginning a pass may log more than
    // one call; only the end is known to be last.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "NextSubPassImpl()"), calls.end()) << testing::PrintToString(calls);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "EndRenderPassImpl()");
}

TEST_F(ReplayFixture, BindingsAndComputeResourcesArriveWhole)
{
    const GfxTextureBinding textures[2] = {{1, 2, 0, 30}, {3, -1, 1, 31}};
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_SetTextures(s, static_cast<ShaderStage>(0), 2, textures); });
    ASSERT_EQ(spy.boundTextures.size(), 2u);
    EXPECT_EQ(spy.boundTextures[1].textureId, 31u);
    // The sampler index is signed, and minus one must come through as such.
    EXPECT_EQ(spy.boundTextures[1].samplerIndex, -1);

    const uint32_t ids[2] = {40, 50}, dimensions[2] = {2, 5}, bindPoints[2] = {4, 7};
    const uint32_t bufferIds[1] = {90}, bufferPoints[1] = {9};
    const uint64_t bufferCounters[1] = {0xFEDCBA9876543210ull};
    ComputeResources resources;
    resources.textureCount = 2;
    resources.textureIds = ids;
    resources.textureDimensions = dimensions;
    resources.textureBindPoints = bindPoints;
    resources.bufferCount = 1;
    resources.bufferIds = bufferIds;
    resources.bufferBindPoints = bufferPoints;
    resources.bufferCounters = bufferCounters;
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_UpdateComputeResources(s, resources); });
    // The arrays are interleaved per resource: the first texture gives 40, 2, 4 and the second 50,
    // 5, 7, followed by the buffer's 90, 9. The counter is kept apart because it is 64 bits wide.
    EXPECT_EQ(spy.computeWords, (std::vector<uint32_t>{40, 2, 4, 50, 5, 7, 90, 9}));
    EXPECT_EQ(spy.computeWides, std::vector<uint64_t>{0xFEDCBA9876543210ull});
}

TEST_F(ReplayFixture, ShaderStagesArriveWithTheirPreparedValuesAndTheMatrixBitsAreCleared)
{
    // Two variables whose addresses serve as programs and layouts; the test compares pointers and
    // nothing reads behind them.
    int programA = 0, programB = 0;
    const uint8_t valuesA[5] = {1, 2, 3, 4, 5};
    const uint8_t valuesB[8] = {9, 9, 9, 9, 8, 8, 8, 8};
    GpuProgramBindings bindings;
    bindings.programs[0] = reinterpret_cast<GpuProgram*>(&programA);
    bindings.values[0] = valuesA;
    bindings.valueSizes[0] = 5;
    // Stages 0 and 4 are used and those between are empty, so the reader must place each stage by
    // its number and not by its order in the stream.
    bindings.programs[4] = reinterpret_cast<GpuProgram*>(&programB);
    bindings.layouts[4] = reinterpret_cast<const GpuProgramParameters*>(&programB);
    bindings.values[4] = valuesB;
    bindings.valueSizes[4] = 8;
    // An unused stage's layout and values do not travel.
    bindings.layouts[2] = reinterpret_cast<const GpuProgramParameters*>(&programA);
    bindings.values[2] = valuesA;
    bindings.valueSizes[2] = 5;
    // Setting a matrix raises changed bits, and the next line makes sure of it. Otherwise the zero
    // expected after the replay would prove nothing.
    spy.SetViewMatrix(Matrix4x4f());
    ASSERT_NE(spy.GetMatrixChangedBits(), 0u);
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_SetShadersThreadable(s, bindings); });
    EXPECT_EQ(spy.boundPrograms.programs[0], bindings.programs[0]);
    EXPECT_EQ(spy.boundPrograms.programs[4], bindings.programs[4]);
    EXPECT_EQ(spy.boundPrograms.layouts[4], bindings.layouts[4]);
    EXPECT_EQ(spy.boundPrograms.layouts[2], nullptr);
    // Five bytes is no multiple of four, so this also shows that the size arrives exact and
    // without padding.
    EXPECT_EQ(spy.boundValues[0], std::vector<uint8_t>(valuesA, valuesA + 5));
    EXPECT_EQ(spy.boundValues[4], std::vector<uint8_t>(valuesB, valuesB + 8));
    // Stage 2 has values but no program. They must be left out by the writer, or the reader would
    // take them for the values of stage 4.
    EXPECT_TRUE(spy.boundValues[2].empty());
    EXPECT_EQ(spy.GetMatrixChangedBits(), 0u);
}

TEST_F(ReplayFixture, PropertyBlocksTravelCopiedOrSharedAndTheSharedReferenceIsDropped)
{
    TestPropertyBlock block;
    block.size = 6;
    for (uint8_t i = 0; i < 6; ++i)
        block.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    // The global may still hold bytes from an earlier test, so it is emptied before the copied
    // block is applied.
    g_LastAppliedBlockBytes.clear();
    Replay([&](CrossThreadStream& s) { EXPECT_TRUE(WriteGfxCmd_SetShaderPropertiesCopied(s, AsBlock(block))); });
    EXPECT_EQ(g_LastAppliedBlockBytes, std::vector<uint8_t>(block.bytes, block.bytes + 6));

    // The count goes from 1 to 2 when the command is written and back to 1 after the replay.
    // Unlike the copied form, the block itself has to stay alive in between.
    const std::vector<std::string> calls = Replay([&](CrossThreadStream& s) {
        EXPECT_TRUE(WriteGfxCmd_SetShaderPropertiesShared(s, AsBlock(block)));
        // The recorder's reference holds the block until the render thread has used it.
        EXPECT_EQ(block.references.load(), 2);
    });
    EXPECT_EQ(calls.front(), "SetShaderPropertiesShared({})");
    // Back to the test's own reference. One more would mean a leaked block, one less a block
    // released twice.
    EXPECT_EQ(block.references.load(), 1);

    TestPropertyBlock empty;
    CrossThreadStream nothing(CrossThreadStream::kModeGrowable, 0, kMemDefault);
    // An empty block produces no command in either form. The shared form must also leave the count
    // at 1, since there would be no replay to drop an added reference.
    EXPECT_FALSE(WriteGfxCmd_SetShaderPropertiesCopied(nothing, AsBlock(empty)));
    EXPECT_FALSE(WriteGfxCmd_SetShaderPropertiesShared(nothing, AsBlock(empty)));
    EXPECT_EQ(nothing.GetCurrentSize(), 0u);
    EXPECT_EQ(empty.references.load(), 1);
}

TEST_F(ReplayFixture, ConstantUploadsReachTheirBuffersAndTheBlocksAreFreed)
{
    void* blocks[2];
    // Each block gets its own fill, 0x30 and 0x31, to tell which one the device received last.
    for (int i = 0; i < 2; ++i)
    {
        blocks[i] = MORIX_MALLOC(kMemTempJobAlloc, 8);
        std::memset(blocks[i], 0x30 + i, 8);
    }
    const uint64_t bufferIds[2] = {0x100000001ull, 2};
    // The second block is 8 bytes long but uploads 3, so the size given with the command decides,
    // not the size of the allocation.
    const size_t sizes[2] = {8, 3};
    JobGroupHandle fence;
    const std::vector<std::string> calls =
        Replay([&](CrossThreadStream& s) { WriteGfxCmd_UploadConstantBufferData(s, fence, 2, blocks, bufferIds, sizes); });
    EXPECT_EQ(calls, (std::vector<std::string>{"UpdateConstantBuffer(4294967297, ptr, 8)", "UpdateConstantBuffer(2, ptr, 3)"}));
    // The spy keeps the bytes of the last upload, so these are the first 3 bytes of the second
    // block. The id 0x100000001 is logged as 4294967297, which shows that it was not cut to 32
    // bits.
    EXPECT_EQ(spy.received, std::vector<uint8_t>(3, 0x31));
    // The blocks are the render thread's to free: the leak checker sees any left behind.
}

// The three arrays travel as one piece each on both sides, so they wrap at the ring's end
// where the reader expects them.
TEST_F(ReplayFixture, ConstantUploadArraysWrapAtTheRingEndOnBothSides)
{
    // The command takes about 100 bytes: starting 152 to 244 bytes in, it meets the end at
    // every point of its arrays.
    for (uint32_t lead = 38; lead < 62; ++lead)
    {
        SCOPED_TRACE(lead);
        // Written to a ring directly instead of through Replay, whose growable recording has no
        // end to wrap at.
        CrossThreadStream ring(CrossThreadStream::kModeRing, 256, kMemDefault);
        for (uint32_t i = 0; i < lead; ++i)
            ring.WriteValue<uint32_t>(0);
        ring.WriteSubmitData();
        for (uint32_t i = 0; i < lead; ++i)
            ring.ReadValue<uint32_t>();
        // Released before the command is written, so the start of the ring is free when the
        // command wraps. Writer and reader now stand at the same offset, lead * 4.
        ring.ReadReleaseData();
        void* blocks[3];
        for (int i = 0; i < 3; ++i)
        {
            // New blocks for every lead, because each replay frees those it was given.
            blocks[i] = MORIX_MALLOC(kMemTempJobAlloc, 4);
            std::memset(blocks[i], 0x40 + i, 4);
        }
        const uint64_t bufferIds[3] = {11, 12, 13};
        const size_t sizes[3] = {4, 4, 2};
        JobGroupHandle fence;
        WriteGfxCmd_UploadConstantBufferData(ring, fence, 3, blocks, bufferIds, sizes);
        ring.WriteSubmitData();
        spy.ClearCalls();
        worker.RunCommand(ring);
        EXPECT_EQ(spy.Log(), (std::vector<std::string>{"UpdateConstantBuffer(11, ptr, 4)", "UpdateConstantBuffer(12, ptr, 4)",
                                                       "UpdateConstantBuffer(13, ptr, 2)"}));
        // The last upload is block 2, filled with 0x42, and its size is 2. A wrong wrap in the
        // size array would change this length or the calls above.
        EXPECT_EQ(spy.received, std::vector<uint8_t>(2, 0x42));
        EXPECT_FALSE(ring.HasDataToRead());
    }
}

void FillGeometryOutput(void* output)
{
    // Runs as the geometry job and writes through the pointer the replay stored in the output
    // record. The null check covers a job that was given no vertex memory.
    auto* record = static_cast<GeometryJobOutput*>(output);
    if (record->vertexData != nullptr)
        std::memset(record->vertexData, 0x7A, record->vertexBytes);
}

TEST_F(ReplayFixture, GeometryJobsWriteIntoTheBackEndsBuffersAndEndByIndex)
{
    GfxBuffer backend;
    // Leaves room for the range used below: offset 8 plus 16 bytes ends at 24 of 64.
    backend.desc.size = 64;
    ClientBuffer record;
    record.backend = &backend;
    // The job writes through this record after it has been scheduled, so it has to live until the
    // end command has been replayed.
    GeometryJobOutput output;
    GeometryJobData job{};
    // The end command finds the job by this number, so it must match the index in the handle
    // below, where 0x05000002 carries index 2 in its low bits.
    job.jobIndex = 2;
    job.output = &output;
    job.vertexBuffer = &record;
    job.vertexOffset = 8;
    job.vertexBytes = 16;
    const std::vector<std::string> calls = Replay(
        [&](CrossThreadStream& s) {
            WriteGfxCmd_ScheduleGeometryJobs(s, &FillGeometryOutput, &job, 1);
            // A client fence handle: generation 5 over index 2.
            WriteGfxCmd_EndGeometryJob(s, 0x05000002u);
        },
        2);
    ASSERT_GE(calls.size(), 2u);
    // The buffer is mapped when the jobs are scheduled, and unmapped by the end command once the
    // job has filled it. The order matters: unmapping first would lose the job's bytes.
    EXPECT_EQ(calls[0], "BeginBufferWrite(ptr, 8, 16)");
    EXPECT_EQ(calls[1], "EndBufferWrite(ptr, 16)");
    // Sixteen bytes of the job's fill: the job wrote into the memory the back end mapped, not into
    // a copy.
    EXPECT_EQ(spy.mapped, std::vector<uint8_t>(16, 0x7A));
    EXPECT_EQ(spy.lastMappedBuffer, &backend);
}

TEST_F(ReplayFixture, TexelsArriveInLineOrByPointerAndTheDataBufferIsLetGo)
{
    std::vector<uint8_t> texels(300);
    // The values wrap at 256, so element 86 is 258 - 256 = 2. The sequence does not repeat within
    // the 300 bytes, and a shifted or shortened block would differ.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>(i * 3);
    // Flag 0 copies the texels into the stream, flag 1 sends their address. The device must see
    // the same 300 bytes either way.
    for (uint32_t flags : {0u, 1u})
    {
        SCOPED_TRACE(flags);
        GfxTextureUpload upload;
        upload.data = texels.data();
        upload.dataSize = texels.size();
        upload.uploadFlags = flags;
        Replay([&](CrossThreadStream& s) { WriteGfxCmd_UploadTexture2D(s, 5, upload); });
        EXPECT_EQ(spy.uploaded, texels);
        // By pointer the device gets the uploader's own texels; in line a copy in the stream.
        EXPECT_EQ(spy.uploadedPointer == texels.data(), flags == 1u);
        // Neither form goes through the worker's data buffer, so it must hold no memory after the
        // upload.
        EXPECT_EQ(worker.GetDataBufferCapacity(), 0u);
    }
}

TEST_F(ReplayFixture, PluginBlitDestinationBecomesTheBackEndSurface)
{
    RenderSurfaceBase backendSurface;
    ClientRenderSurface surface;
    surface.backend = &backendSurface;
    PluginCustomBlitParams params;
    params.command = 4;
    // The parameters travel as a structure with the surface inside it, so the translation has to
    // reach into the structure and not just the command's own arguments.
    params.destination = &surface;
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_IssuePluginCustomBlit(s, nullptr, params); });
    EXPECT_EQ(spy.lastBlitDestination, &backendSurface);
    EXPECT_EQ(spy.lastBlitCommand, 4u);
}

TEST_F(ReplayFixture, RenderTargetSlotsWithoutABackEndSurfaceDrawIntoTheBackBuffer)
{
    RenderSurfaceBase backColor, backDepth, drawn;
    // Marks this surface as depth; RenderSurfaceBase counts as a colour surface by default.
    backDepth.colorSurface = 0;
    // The device falls back to these two surfaces, so they must be set before the replay asks for
    // them.
    spy.SetBackBufferColorDepthSurfaces(&backColor, &backDepth);
    ClientRenderSurface first, second;
    // Only the first record has a back-end surface. The second is named in the setup but has none,
    // which is the case under test.
    first.backend = &drawn;
    RenderTargetsDesc setup;
    setup.colorCount = 2;
    setup.colors[0] = &first;
    setup.colors[1] = &second;
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_SetRenderTargets(s, setup); });
    EXPECT_EQ(spy.lastTargets.colors[0], &drawn);
    EXPECT_EQ(spy.lastTargets.colors[1], &backColor);
    // Slot 2 lies beyond colorCount and stays null, so the fallback applies to used slots only.
    // Depth was not named at all and still falls back to the back buffer's.
    EXPECT_EQ(spy.lastTargets.colors[2], nullptr);
    EXPECT_EQ(spy.lastTargets.depth, &backDepth);
}

TEST_F(ReplayFixture, CreatingCommandsStoreTheirResultsWhereTheRecorderSaid)
{
    // Starts at zero so that the 1 expected below must have been written by the replay through the
    // pointer given to the writer.
    SparseTextureInfo info{0, 0};
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_CreateSparseTexture(s, 1, 64, 64, static_cast<GraphicsFormat>(0), 1, &info); });
    EXPECT_EQ(info.tileWidth, 1); // the base device's answer

    bool valid = false;
    // The answer is stored during the replay, so the variable has to live until then; in this test
    // the replay is over when the call returns.
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_HandleInvalidState(s, &valid); });
    EXPECT_TRUE(valid);

    ClientRenderSurface color;
    color.width = 32;
    RenderSurfaceBase backend;
    color.backend = &backend;
    // The spy's platform creation fails: both records carry the failure bit.
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_CreateColorSurfacePlatform(s, &color, 0); });
    // The description reaches the back end's record even though the creation failed, because it is
    // copied there before the platform is asked.
    EXPECT_EQ(backend.width, 32);
    EXPECT_NE(color.flags & kSurfaceCreateFailed, 0u);
    EXPECT_NE(backend.flags & kSurfaceCreateFailed, 0u);
}

// The main thread goes on using a surface's record (its pending load and store actions) while
// the render thread creates the surface: the back end gets the description as it was recorded,
// and the replay reads nothing else of the record.
TEST_F(ReplayFixture, SurfacesAreCreatedFromTheDescriptionAsRecorded)
{
    // Recorded and replayed by hand, since the record has to change between the two and Replay
    // leaves no room for that.
    CrossThreadStream recording(CrossThreadStream::kModeGrowable, 0, kMemDefault);
    ClientRenderSurface color;
    color.width = 32;
    color.height = 16;
    color.loadAction = 1;
    RenderSurfaceBase backend;
    color.backend = &backend;
    WriteGfxCmd_CreateColorSurfacePlatform(recording, &color, 0);
    WriteGfxCmd_AliasRenderSurfacePlatform(recording, &color, 12);
    // Changed after both commands were written. A replay that read the record instead of the
    // stream would deliver 64 and load action 2.
    color.width = 64;
    color.loadAction = 2;

    CrossThreadStream replay(recording.GetReadBuffer(), recording.GetCurrentSize());
    worker.RunCommand(replay);
    EXPECT_EQ(backend.width, 32);
    EXPECT_EQ(backend.height, 16);
    EXPECT_EQ(backend.loadAction, 1);
    // Cleared so that the width seen after the second command must come from that command's own
    // copy of the description.
    backend.width = 0;
    worker.RunCommand(replay);
    EXPECT_EQ(backend.width, 32);
    EXPECT_FALSE(replay.HasDataToRead());
}

TEST_F(ReplayFixture, BufferWriteRangesAreCheckedWithoutWrapping)
{
    GfxBuffer backend;
    backend.desc.size = 64;
    ClientBuffer record;
    record.backend = &backend;
    const uint8_t data[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        bool accepted;
    };
    // The buffer holds 64 bytes: 48 + 16 ends exactly there and fits, 56 + 16 = 72 does not, and
    // 65 is outside even with no bytes. The last offset is 2^64 - 4, so adding 8 wraps to 4, which
    // a check of the plain sum would accept.
    const Case cases[] = {{0, 16, true}, {48, 16, true}, {56, 16, false}, {65, 0, false}, {~0ull - 3, 8, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        test::LogCapture log;
        const std::vector<std::string> calls = Replay(
            [&](CrossThreadStream& s) {
                WriteGfxCmd_EndBufferWrite(s, &record, c.offset, data, c.size);
                // A second command acts as a marker: if the refused write left its data unread,
                // this one would be decoded from the wrong bytes.
                WriteGfxCmd_DisableScissor(s);
            },
            2);
        EXPECT_EQ(log.Contains("Illegal offset/size in BeginBufferWrite()"), !c.accepted);
        // The data block is consumed either way: the next command replays.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "DisableScissor()");
        if (c.accepted)
        {
            // Three calls are begin, end and the marker. A refused range leaves the marker alone,
            // as the buffer is not mapped at all.
            ASSERT_EQ(calls.size(), 3u);
            EXPECT_EQ(calls[1], "EndBufferWrite(ptr, " + std::to_string(c.size) + ")");
            EXPECT_EQ(std::memcmp(spy.mapped.data(), data, static_cast<size_t>(c.size)), 0);
        }
        else
            EXPECT_EQ(calls.size(), 1u);
    }
}

TEST_F(ReplayFixture, NameWithoutTerminatorInsideItsBytesIsNotSet)
{
    test::LogCapture log;
    const std::vector<std::string> calls = Replay([](CrossThreadStream& s) {
        // Built by hand because the regular writer adds the terminator itself. Texture 1 and a
        // length of 4 are followed by four letters, so no zero lies inside the stated length.
        gfx_codec::WriteCommandId(s, kGfxCmd_SetTextureName);
        s.WriteValue<uint32_t>(1);
        s.WriteValue<uint32_t>(4);
        gfx_codec::WriteBytes(s, "abcd", 4);
    });
    // The name is dropped with a message, and Replay has still checked that its bytes were
    // consumed.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Contains("no terminator"));
}

TEST_F(ReplayFixture, CpuFenceCounterSkipsZeroWhenItWraps)
{
    // The next fence would be 0xFFFFFFFF + 1 = 0. Zero is passed over, so the counter goes to 1.
    worker.SetCpuFenceCounterForTesting(0xFFFFFFFFu);
    Replay([](CrossThreadStream& s) { WriteGfxCmd_InsertCpuFence(s); });
    EXPECT_EQ(worker.GetCpuFenceCounter(), 1u);
    // A fence already passed returns without waiting.
    worker.SetCpuFenceCounterForTesting(7);
    // The counter stands at 7, past fence 5. Nothing else advances it here, so a wait that did not
    // return at once would hang the test.
    worker.WaitOnCpuFence(5);
}

TEST_F(ReplayFixture, PresentWithoutParameterCallsPresentFrameAndStoresItsNumber)
{
    struct Case
    {
        int parameter;
        const char* call;
    };
    const Case cases[] = {{-1, "PresentFrame(-1)"}, {0, "PresentFrameWithParam(0)"}, {5, "PresentFrameWithParam(5)"}};
    // Raised before each write, so the three frames are 41, 42 and 43 and a number left over from
    // the previous frame is noticed.
    uint32_t number = 40;
    for (const Case& c : cases)
    {
        const std::vector<std::string> calls =
            Replay([&](CrossThreadStream& s) { WriteGfxCmd_PresentFrame(s, true, c.parameter, ++number); });
        // Minus one selects the call without a parameter; 0 and 5 are real parameters and select
        // the other.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), c.call);
        EXPECT_EQ(worker.GetPresentNumber(), number);
        // The signal byte posted the present semaphore.
        worker.WaitOnSemaphore(GfxDeviceWorker::kPresentSemaphore);
    }
}

// Sets the time only if the statistics type has such a field, and reports whether it did, so the
// test builds with either kind of type and skips the timing checks when the field is absent.
template<class Stats>
bool SetRenderThreadSeconds(Stats& stats, double seconds)
{
    if constexpr (requires { stats.renderThreadSeconds; })
    {
        stats.renderThreadSeconds = static_cast<decltype(stats.renderThreadSeconds)>(seconds);
        return true;
    }
    return false;
}
// Counterpart of the setter: answers 0.0 for a type without the field, which the caller avoids
// comparing by testing the setter's result first.
template<class Stats>
double GetRenderThreadSeconds(const Stats& stats)
{
    if constexpr (requires { stats.renderThreadSeconds; })
        return static_cast<double>(stats.renderThreadSeconds);
    return 0.0;
}

TEST_F(ReplayFixture, FrameStatisticsLeaveTheWaitTimeOutAndTheCopyFollowsSynchronize)
{
    // Beginning a frame sets the measured wait back to zero, so stalls of earlier tests do not
    // count.
    Replay([](CrossThreadStream& s) { WriteGfxCmd_BeginFrameStats(s); });
    EXPECT_EQ(GetRenderThreadWaitMicroseconds(), 0u);
    // The two hook calls bracket a stall, and the time between them is added to the wait. The
    // sleep lasts at least 20 ms, hence at least 20000 microseconds.
    RenderThreadStallHook(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RenderThreadStallHook(false);
    EXPECT_GE(GetRenderThreadWaitMicroseconds(), 20000u);
    const bool timed = SetRenderThreadSeconds(spy.GetFrameStats(), 1.0);
    spy.GetFrameStats().drawCalls = 12;
    const std::vector<std::string> calls = Replay([](CrossThreadStream& s) { WriteGfxCmd_EndFrameStats(s); });
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "EndFrameStats()");
    if (timed)
    {
        // Of the 1.0 second set above, the 20 ms wait must be taken off, giving about 0.98. The
        // limit of 0.985 leaves 5 ms of tolerance, and the lower bound of 0.5 catches a wait
        // subtracted in the wrong unit.
        EXPECT_LT(GetRenderThreadSeconds(spy.GetFrameStats()), 1.0 - 0.015);
        EXPECT_GT(GetRenderThreadSeconds(spy.GetFrameStats()), 0.5);
    }

    GfxDeviceStats copy;
    worker.GetLastFrameStats(copy);
    // Ending the frame does not publish the numbers: the copy still holds zero draw calls until
    // the synchronize command has been replayed.
    EXPECT_EQ(copy.drawCalls, 0);
    Replay([](CrossThreadStream& s) { WriteGfxCmd_SynchronizeStats(s); });
    worker.GetLastFrameStats(copy);
    EXPECT_EQ(copy.drawCalls, 12);
}

TEST_F(ReplayFixture, StopCommandsEndTheReplayOfARecordingOnly)
{
    CrossThreadStream recording(CrossThreadStream::kModeGrowable, 0, kMemDefault);
    WriteGfxCmd_DisableScissor(recording);
    WriteGfxCmd_DisplayListEnd(recording);
    // Written after the end marker and must not run. If it did, its name would be in the spy's
    // list and it would be the last command.
    WriteGfxCmd_Flush(recording);
    worker.ReplayRecording(recording.GetReadBuffer(), recording.GetCurrentSize());
    EXPECT_EQ(spy.Names(), std::vector<std::string>{"DisableScissor"});
    // The stop command itself counts as replayed, so it is the one remembered.
    EXPECT_EQ(worker.GetLastCommand(), kGfxCmd_DisplayListEnd);
}

TEST_F(ReplayFixture, OwnershipCommandsMoveTheDeviceAndSignalDone)
{
    Replay([](CrossThreadStream& s) { WriteGfxCmd_ReleaseThreadOwnership(s); });
    EXPECT_FALSE(worker.OwnsDevice());
    // Takes the signal that the release posted. Left in place, it would satisfy the wait after the
    // acquire and hide a missing signal there.
    worker.WaitForDone();
    Replay([](CrossThreadStream& s) { WriteGfxCmd_AcquireThreadOwnership(s); });
    // Taken back on the same thread, which leaves the worker owning the device again for the
    // fixture's teardown.
    EXPECT_TRUE(worker.OwnsDevice());
    EXPECT_TRUE(IsBackendGfxDeviceOwnerThread());
    worker.WaitForDone();
}

TEST_F(ReplayFixture, GpuFenceCommandsDropTheRecordersReference)
{
    GpuFenceManager* manager = CreateGpuFenceManager();
    GpuFenceRecord* fence = AcquireGpuFence(*manager);
    // An extra reference for the recorder, which the insert command is expected to drop; the one
    // from acquiring stays with the test and is released at the end.
    AddGpuFenceReference(fence);
    const int before = fence->referenceCount.load();
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_InsertGpuFence(s, fence, 0); });
    EXPECT_EQ(fence->referenceCount.load(), before - 1);
    // The fence is still pending: the manager goes first, so the last reference frees the
    // record instead of pooling it in a manager that lists it as pending too.
    DestroyGpuFenceManager();
    ReleaseGpuFenceReference(fence);
}

TEST_F(ReplayFixture, StreamedAndInLineBlocksReachTheDeviceWhole)
{
    // Compute code always streams, even in a recording, and lands in the worker's data buffer.
    std::vector<uint8_t> code(10000);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<uint8_t>(i * 7);
    ClientComputeProgram program;
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_CreateComputeProgram(s, &program, code.data(), code.size()); });
    // The buffer grew to hold at least the whole program, which shows the code took the streamed
    // path and not the in-line one.
    EXPECT_GE(worker.GetDataBufferCapacity(), code.size());

    // 4099 is one short of a multiple of four, so the block is padded in the stream; the device
    // must still get 4099 bytes, not 4100.
    std::vector<uint8_t> block(4099, 0x3C);
    Replay([&](CrossThreadStream& s) { WriteGfxCmd_UpdateConstantBuffer(s, 1, block.data(), block.size()); });
    EXPECT_EQ(spy.received, block);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
