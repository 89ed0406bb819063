// Packing and instanced draws: run splitting, LOD fade quantisation, values looked up once per
// run of equal property-block layouts, integer and half conversions, the pack warnings, the
// array pack past an array's end, and what the draws ask of a device (uploads, sizes, base
// instances, instance counts, restored keys).
#include "Runtime/Rendering/Instancing/InstancedDraws.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/Instancing/PackingJobs.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Tests instancing from its small pure steps up to whole draws. Runs are split from keys, then
// property records are packed from render nodes or from arrays into plain byte buffers that the
// tests decode with memcpy. The draw tests feed a batch state, a node queue and its entries to the
// draw functions and read back what InstancingSpyDevice recorded. Nodes carry their own index as a
// translation, so a matrix in a buffer tells which node it came from. The last test checks that
// scheduled packing does not depend on the state staying unchanged.
int32_t Id(const char* name) { return ShaderPropertyNameToID(name); }

// A run ends when the key changes or the buffer is full. Its four values are the first node, the
// count, the position in the buffer, and whether the geometry differs from the run before.
TEST(InstancedRuns, SplitTable)
{
    struct Case
    {
        const char* name;
        std::vector<InstancedRunKey> keys;
        uint32_t limit;
        std::vector<InstancedRun> runs;
    };
    // Takes the list by value and returns it extended, so that calls can be nested to describe
    // mixed sequences.
    auto repeat = [](std::vector<InstancedRunKey> keys, InstancedRunKey key, uint32_t count) {
        keys.insert(keys.end(), count, key);
        return keys;
    };
    const InstancedRunKey a{1, 0}, b{2, 0}, aSub{1, 1};
    // With a limit of 100, 250 equal nodes give 100, 100 and 50. The later two start again at
    // buffer position 0 and are not marked as new geometry. In the 30 + 30 case the second mesh
    // continues in the same buffer at position 30, while a mesh change after exactly 100 nodes
    // starts a new buffer.
    const Case cases[] = {
        {"one node", {a}, 100, {{0, 1, 0, true}}},
        {"250 of one mesh", repeat({}, a, 250), 100, {{0, 100, 0, true}, {100, 100, 0, false}, {200, 50, 0, false}}},
        {"30 + 30 of two meshes", repeat(repeat({}, a, 30), b, 30), 100, {{0, 30, 0, true}, {30, 30, 30, true}}},
        {"change exactly at a full buffer", repeat(repeat({}, a, 100), b, 5), 100, {{0, 100, 0, true}, {100, 5, 0, true}}},
        {"another sub-mesh", {a, a, aSub}, 100, {{0, 2, 0, true}, {2, 1, 2, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<InstancedRun> runs(kMemTempAlloc);
        SplitInstancedRuns(c.keys.data(), uint32_t(c.keys.size()), c.limit, runs);
        EXPECT_EQ(std::vector<InstancedRun>(runs.begin(), runs.end()), c.runs);
    }
}

// Positive fades are cut down to a sixteenth and capped at 15/16: 0.99 * 16 = 15.84 gives 15, so
// 0.9375, and 1.0 gives the same. A negative fade comes back positive.
TEST(InstancedPacking, LODFadeInSixteenths)
{
    const std::pair<float, float> cases[] = {{0.5f, 0.5f},     {0.99f, 0.9375f}, {1.0f, 0.9375f}, {0.07f, 0.0625f},
                                             {0.03f, 0.0f},     {-0.25f, 0.25f}};
    for (const auto& [fade, quantized] : cases)
        EXPECT_EQ(QuantizeInstancedLODFade(fade), quantized) << fade;
    // Zero comes back as -0.0. That compares equal to 0.0, so the sign bit has to be tested by
    // itself.
    EXPECT_TRUE(std::signbit(QuantizeInstancedLODFade(0.0f)));
}

// Holds a node queue and the batch entries that point into it by index, the two inputs of
// PackFromNodes.
class InstancedPackingTest : public ::testing::Test
{
protected:
    // Appends a node and its entry together, so entry i refers to node i. A null block means that
    // the node has no values of its own, and x is stored as the translation. Nodes with the same
    // layout hash promise that their blocks are laid out alike.
    RenderNode& AddNode(const ShaderPropertyStore* block, int32_t layoutHash, float x = 0.0f)
    {
        RenderNode node;
        node.renderData.worldMatrix = Matrix4x4f::Identity();
        node.renderData.worldMatrix.Get(0, 3) = x;
        node.renderData.propertyBlock = const_cast<ShaderPropertyStore*>(block);
        node.propertyBlockSummary[1] = layoutHash;
        queue.GetNodes().push_back(node);
        entries.push_back({uint32_t(queue.GetNodeCount() - 1), 0});
        return queue.GetNodes().back();
    }
    // The blocks are locals of the test body and are already destroyed by now, so the pointers are
    // cleared before the nodes are.
    void TearDown() override
    {
        // The nodes borrow their blocks from the test.
        for (RenderNode& node : queue.GetNodes())
            node.renderData.propertyBlock = nullptr;
        queue.GetNodes().clear();
    }

    RenderNodeQueue queue{kMemTempAlloc};
    std::vector<BatchEntry> entries;
};

// Three nodes share the layout hash 77 but hold different values, so a lookup shared between them
// must still read each node's own block. The fourth node has no block and falls back to the
// material.
TEST_F(InstancedPackingTest, NodeValuesComeFromBlocksOfEqualLayoutsThenTheMaterial)
{
    ShaderPropertyStore blocks[3] = {ShaderPropertyStore(kMemTempAlloc), ShaderPropertyStore(kMemTempAlloc), ShaderPropertyStore(kMemTempAlloc)};
    for (int i = 0; i < 3; ++i)
    {
        blocks[i].SetVector(Id("_Tint"), Vector4f(float(i), 1, 2, 3), kShaderPropertyFlagsNone);
        // The target is an integer, and the conversion cuts toward zero: 2.7 becomes 2 and -2.7
        // becomes -2.
        blocks[i].SetFloat(Id("_Count"), kShaderPropertyFlagsNone, i == 0 ? 2.7f : -2.7f);
        AddNode(&blocks[i], 77);
    }
    AddNode(nullptr, 0);
    ShaderPropertyStore material(kMemTempAlloc);
    material.SetVector(Id("_Tint"), Vector4f(9, 8, 7, 6), kShaderPropertyFlagsNone);

    InstancedPropertyList list;
    // Each instance takes 32 bytes: four floats at 0, an integer at 16 and two floats at 20. Bytes
    // 28 to 31 belong to no property.
    list.Add(Id("_Tint"), 0, 0, 1, 4, 32, 0);
    list.Add(Id("_Count"), 0, 1, 1, 1, 32, 16);
    list.Add(Id("_Missing"), 0, 0, 1, 2, 32, 20);
    // The fill value makes it visible which bytes the packing wrote.
    std::vector<uint8_t> buffer(4 * 32, 0xAB);
    uint8_t* pointers[1] = {buffer.data()};
    InstancedPropertyList::PackFromNodes(list.data(), list.size(), pointers, 0, 4, &material, entries.data(), queue);

    for (int i = 0; i < 4; ++i)
    {
        float tint[4];
        std::memcpy(tint, buffer.data() + i * 32, 16);
        const Vector4f expected = i < 3 ? Vector4f(float(i), 1, 2, 3) : Vector4f(9, 8, 7, 6);
        EXPECT_EQ(Vector4f(tint[0], tint[1], tint[2], tint[3]), expected) << i;
        int32_t count = 0;
        std::memcpy(&count, buffer.data() + i * 32 + 16, 4);
        // The material has no _Count, so the node without a block gets 0.
        EXPECT_EQ(count, i == 0 ? 2 : i < 3 ? -2 : 0) << i;
        float missing[2];
        std::memcpy(missing, buffer.data() + i * 32 + 20, 8);
        // A property found in neither the block nor the material is written as zero; the fill
        // value does not survive.
        EXPECT_EQ(missing[0], 0.0f);
        EXPECT_EQ(missing[1], 0.0f);
        // Bytes between records stay as they were.
        EXPECT_EQ(buffer[size_t(i * 32 + 28)], 0xAB);
    }
}

// One node covers the built-in per-node values and the half format in a 160-byte record: two
// matrices, the fade at 128 and four halves at 132.
TEST_F(InstancedPackingTest, NodeMatricesLODFadeAndHalves)
{
    RenderNode& node = AddNode(nullptr, 0, 3.0f);
    node.lodFade = 0.99f;
    ShaderPropertyStore material(kMemTempAlloc);
    // One value for each special case: a denormal half, a negative zero, a number above the
    // largest half of 65504, and one that has to be rounded.
    const float halves[4] = {1e-5f, -0.0f, 131072.0f, 0.1f};
    material.SetVector(Id("_Half"), Vector4f(halves[0], halves[1], halves[2], halves[3]), kShaderPropertyFlagsNone);
    InstancedPropertyList list;
    list.Add(Id("morix_ObjectToWorldArray"), 0, 0, 4, 4, 160, 0);
    list.Add(Id("morix_WorldToObjectArray"), 0, 0, 4, 4, 160, 64);
    list.Add(Id("morix_LODFadeArray"), 0, 0, 1, 1, 160, 128);
    list.Add(Id("_Half"), 0, 3, 1, 4, 160, 132);
    // The two matrices lie next to each other at 0 and 64, so they can be handled as a pair. The
    // list grows from four records to five.
    list.MergeAdjacent(kInstancedObjectToWorld, kInstancedWorldToObject, kInstancedObjectToWorldPair);
    ASSERT_EQ(list.size(), 5u);
    std::vector<uint8_t> buffer(160, 0);
    uint8_t* pointers[1] = {buffer.data()};
    InstancedPropertyList::PackFromNodes(list.data(), list.size(), pointers, 0, 1, &material, entries.data(), queue);
    Matrix4x4f world, inverse;
    std::memcpy(world.m_Data, buffer.data(), 64);
    std::memcpy(inverse.m_Data, buffer.data() + 64, 64);
    EXPECT_EQ(world.Get(0, 3), 3.0f);
    // The node supplies just its world matrix. The inverse is worked out during packing, and
    // inverting a translation by 3 gives -3.
    EXPECT_EQ(inverse.Get(0, 3), -3.0f);
    float fade = 0;
    std::memcpy(&fade, buffer.data() + 128, 4);
    EXPECT_EQ(fade, 0.9375f);
    uint16_t packed[4];
    std::memcpy(packed, buffer.data() + 132, 8);
    // Half bit patterns as GCC's _Float16 conversion gives them (round to nearest, denormals and
    // infinity kept).
    EXPECT_EQ(packed[0], 0x00A8);
    EXPECT_EQ(packed[1], 0x8000);
    EXPECT_EQ(packed[2], 0x7C00);
    EXPECT_EQ(packed[3], 0x2E66);
}

// Three kinds of record cannot be filled: matrices in half format, an unsupported data type, and a
// sprite colour on a node that is no sprite. Each is reported, and packing goes on to the next
// record.
TEST_F(InstancedPackingTest, RecordsWithoutASourceAreReportedAndLeftUnwritten)
{
    AddNode(nullptr, 0);
    InstancedPropertyList list;
    list.Add(Id("morix_ObjectToWorldArray"), 0, 3, 4, 4, 160, 0);
    // Sixteen halves take 32 bytes, so offset 32 makes this matrix adjacent to the one before and
    // the merge applies.
    list.Add(Id("morix_WorldToObjectArray"), 0, 3, 4, 4, 160, 32);
    list.MergeAdjacent(kInstancedObjectToWorld, kInstancedWorldToObject, kInstancedObjectToWorldPair);
    list.Add(Id("_Flags"), 0, 2, 1, 1, 160, 64);
    list.Add(Id("morix_SpriteRendererColorArray"), 0, 0, 1, 4, 160, 96);
    std::vector<uint8_t> buffer(160, 0xCD);
    uint8_t* pointers[1] = {buffer.data()};
    // Has to exist before the packing call so that the warnings are caught.
    test::ConsoleCapture console;
    InstancedPropertyList::PackFromNodes(list.data(), list.size(), pointers, 0, 1, nullptr, entries.data(), queue);
    const std::string text = console.Text();
    EXPECT_NE(text.find("Instancing: Unhandled property '<noninit>'. Values are undefined."), std::string::npos) << text;
    EXPECT_NE(text.find("Instancing: Ignore property '_Flags' because the data type is not supported. Values are undefined."),
              std::string::npos);
    EXPECT_NE(text.find("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined."),
              std::string::npos);
    // The whole record still holds the fill value, so a reported property writes no bytes at all.
    EXPECT_EQ(std::vector<uint8_t>(160, 0xCD), buffer);
}

// Packing starts at instance 100 and covers 50, but there are just 120 tints. Slots 0 to 19 read
// tints 100 to 119, and slots 20 to 49 take the material's -1.
TEST(InstancedPackingArrays, InstancesPastTheArrayTakeTheMaterialValue)
{
    ShaderPropertyStore instances(kMemTempAlloc);
    std::vector<Vector4f> tints(120);
    for (size_t i = 0; i < tints.size(); ++i)
        tints[i] = Vector4f(float(i), 0, 0, 1);
    instances.SetFloatArray(Id("_Tint"), kShaderPropertyVector, tints.data(), int32_t(tints.size()));
    ShaderPropertyStore material(kMemTempAlloc);
    material.SetVector(Id("_Tint"), Vector4f(-1, -1, -1, -1), kShaderPropertyFlagsNone);
    std::vector<Matrix4x4f> matrices(150, Matrix4x4f::Identity());
    // The index goes into the y translation, so a slot shows which matrix it was given.
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i].Get(1, 3) = float(i);

    InstancedPropertyList list;
    list.Add(Id("morix_ObjectToWorldArray"), 0, 0, 4, 4, 80, 0);
    list.Add(Id("_Tint"), 0, 0, 1, 4, 80, 64);
    std::vector<uint8_t> buffer(50 * 80, 0);
    uint8_t* pointers[1] = {buffer.data()};
    // The start index applies to the source arrays, while the output begins at slot 0 of the
    // buffer.
    InstancedPropertyList::PackFromArrays(list.data(), list.size(), pointers, 100, 50, &material, matrices.data(), &instances);
    for (uint32_t slot = 0; slot < 50; ++slot)
    {
        Matrix4x4f world;
        std::memcpy(world.m_Data, buffer.data() + slot * 80, 64);
        EXPECT_EQ(world.Get(1, 3), float(100 + slot));
        float tint[4];
        std::memcpy(tint, buffer.data() + slot * 80 + 64, 16);
        EXPECT_EQ(tint[0], slot + 100 < 120 ? float(slot + 100) : -1.0f) << slot;
    }
}

// A device that keeps what the instanced draws asked of it.
class InstancingSpyDevice : public test::SpyGfxDevice
{
public:
    // One recorded draw, with the base instance that was last set when it was issued.
    struct Draw
    {
        int instanceCount;
        float baseInstanceId;
    };
    // Keeps the first buffer of a call, with its new and previous keys. A call with no buffers is
    // recorded as zeros instead of reading empty arrays.
    void SetConstantBuffers(size_t count, const uint64_t* bufferIds, const uint64_t* previousIds, uint32_t value) override
    {
        resizes.push_back({count != 0 ? bufferIds[0] : 0, count != 0 ? previousIds[0] : 0, value});
    }
    void UploadConstantBufferData(JobGroupHandle& fence, size_t count, void** blocks, const uint64_t* bufferIds, const size_t* sizes) override
    {
        // The bytes are the buffer's only once the packing job is done.
        SyncJobGroup(fence);
        uploads.push_back({count != 0 ? bufferIds[0] : 0, count != 0 ? sizes[0] : 0});
        if (count != 0 && blocks[0] != nullptr)
        {
            // The bytes are copied before the base class gets the blocks, so the tests do not
            // depend on how long that memory lives.
            const auto* bytes = static_cast<const uint8_t*>(blocks[0]);
            contents.emplace_back(bytes, bytes + sizes[0]);
        }
        GfxDevice::UploadConstantBufferData(fence, count, blocks, bufferIds, sizes);
    }
    // Notes the base instance and how many properties came with it. The value stays in lastBase,
    // so several draws after one application all report the same base.
    void SetShaderPropertiesCopied(const ShaderPropertyBlock& properties) override
    {
        const ShaderPropertyStore& store = AsPropertyStore(properties);
        const int32_t at = store.FindEntry(BaseInstanceIdNameId(), kShaderPropertyFloat);
        // A negative index means that no base instance was set. -100 marks this, as it cannot be
        // mistaken for a real base.
        lastBase = at >= 0 ? store.GetFloatAt(at) : -100.0f;
        applied.push_back(store.GetEntryCount());
    }
    void DrawBuffersWithTopology(GfxPrimitiveType, GfxBuffer*, GfxBuffer* const*, const int*, int, const DrawBuffersRange*, int,
                                 VertexDeclaration*, int instanceCount) override
    {
        draws.push_back({instanceCount, lastBase});
    }
    struct Resize
    {
        uint64_t newKey, oldKey;
        uint32_t count;
    };
    std::vector<Resize> resizes;
    std::vector<std::pair<uint64_t, size_t>> uploads;
    std::vector<std::vector<uint8_t>> contents;
    std::vector<Draw> draws;
    std::vector<int32_t> applied;
    float lastBase = -100.0f;
};

// FakePrepare is passed as a plain function pointer and has no object to count in, so the counter
// is global and SetUp resets it.
int s_PrepareCalls = 0;
// Stands in for the mesh preparation: it reports success and a range of six indices, whatever
// geometry it is asked for.
bool FakePrepare(const void*, uint32_t, int32_t, MeshDrawStreams&, DrawBuffersRange& range)
{
    ++s_PrepareCalls;
    range.indexCount = 6;
    return true;
}

// Makes the spy the current device, and puts the global instancing capabilities back to empty
// after each test because MakeState changes them.
class InstancedDrawsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentGfxDevice(&device);
        s_PrepareCalls = 0;
    }
    void TearDown() override
    {
        SetCurrentGfxDevice(nullptr);
        SetInstancingCapabilities({});
        queue.GetNodes().clear();
    }
    // A state of one buffer holding object-to-world matrices, with the given limit.
    void MakeState(int32_t limit, bool resize)
    {
        SetInstancingCapabilities(ComputeInstancingCapabilities(true, 65536, resize ? GfxDeviceRenderer::OpenGLCore : GfxDeviceRenderer::Null));
        // Starts from an empty state, since a test may call this several times.
        state.Reset();
        state.resizeBuffers = resize;
        // The limit is the number of instances one upload can hold.
        state.maxInstances = limit;
        state.bufferKeys.push_back(MakeInstancingBufferKey(128, Id("MorixInstancing_PerDraw0")));
        state.properties.Add(Id("morix_ObjectToWorldArray"), 0, 0, 4, 4, 64, 0);
        // Comes last, once the keys and properties it works from are in place.
        state.UpdateBufferSizeRecords();
    }
    // Adds nodes of one mesh behind those already there. The x translation is the entry count
    // before the push, so numbering runs on across calls.
    void AddNodes(int32_t geometry, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            RenderNode node;
            node.geometryKey = geometry;
            node.renderData.worldMatrix = Matrix4x4f::Identity();
            node.renderData.worldMatrix.Get(0, 3) = float(entries.size());
            queue.GetNodes().push_back(node);
            entries.push_back({uint32_t(queue.GetNodeCount() - 1), 0});
        }
    }

    InstancingSpyDevice device;
    RenderNodeQueue queue{kMemTempAlloc};
    std::vector<BatchEntry> entries;
    InstancingBatchState state;
};

TEST_F(InstancedDrawsTest, RunsOfOneMeshUploadPerFullBufferAndPrepareOnce)
{
    MakeState(100, false);
    AddNodes(1, 250);
    DrawRenderNodesInstanced(state, queue, entries.data(), uint32_t(entries.size()), 0x1, &FakePrepare);
    ASSERT_EQ(device.draws.size(), 3u);
    EXPECT_EQ(device.draws[0].instanceCount, 100);
    EXPECT_EQ(device.draws[1].instanceCount, 100);
    EXPECT_EQ(device.draws[2].instanceCount, 50);
    // Every upload starts a fresh buffer, so each draw has base 0, passed on as 0.5.
    for (const auto& draw : device.draws)
        EXPECT_EQ(draw.baseInstanceId, 0.5f);
    // The mesh stays the same across the full-buffer splits, so it is prepared once and reused for
    // all three draws.
    EXPECT_EQ(s_PrepareCalls, 1);
    ASSERT_EQ(device.uploads.size(), 3u);
    EXPECT_EQ(device.uploads[0].second, 100u * 64);
    EXPECT_EQ(device.uploads[2].second, 50u * 64);
    // Without resize mode the declared buffers stay.
    EXPECT_TRUE(device.resizes.empty());
    // The third upload starts with node 200's matrix.
    Matrix4x4f first;
    std::memcpy(first.m_Data, device.contents[2].data(), 64);
    EXPECT_EQ(first.Get(0, 3), 200.0f);
}

// Both meshes fit in one buffer of 60 matrices, 3840 bytes. The second draw finds its data through
// the base 30 + 0.5, and the change of mesh costs a second prepare call.
TEST_F(InstancedDrawsTest, TwoMeshesShareOneUploadWithIncreasingBaseInstances)
{
    MakeState(100, false);
    AddNodes(1, 30);
    AddNodes(2, 30);
    DrawRenderNodesInstanced(state, queue, entries.data(), uint32_t(entries.size()), 0x1, &FakePrepare);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].second, 60u * 64);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].instanceCount, 30);
    EXPECT_EQ(device.draws[0].baseInstanceId, 0.5f);
    EXPECT_EQ(device.draws[1].instanceCount, 30);
    EXPECT_EQ(device.draws[1].baseInstanceId, 30.5f);
    EXPECT_EQ(s_PrepareCalls, 2);
}

// The first call swaps the declared buffer for one with the size the upload needs, and the second
// swaps it back, so a later draw finds the declared key again.
TEST_F(InstancedDrawsTest, ResizeModeResizesPerUploadAndRestoresTheDeclaredKeys)
{
    MakeState(40, true);
    AddNodes(1, 33);
    DrawRenderNodesInstanced(state, queue, entries.data(), uint32_t(entries.size()), 0x1, &FakePrepare);
    const uint64_t declared = state.bufferKeys[0];
    const uint64_t resized = MakeInstancingBufferKey(4096, Id("MorixInstancing_PerDraw0"));
    ASSERT_EQ(device.resizes.size(), 2u);
    EXPECT_EQ(device.resizes[0].oldKey, declared);
    EXPECT_EQ(device.resizes[0].newKey, resized);
    // The resize passes the state's limit of 40, not the 33 instances drawn; the restore passes 0.
    EXPECT_EQ(device.resizes[0].count, 40u);
    EXPECT_EQ(device.resizes[1].oldKey, resized);
    EXPECT_EQ(device.resizes[1].newKey, declared);
    EXPECT_EQ(device.resizes[1].count, 0u);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].first, resized);
    // The upload covers the data alone, 33 * 64 = 2112 bytes, although the key names a size of
    // 4096.
    EXPECT_EQ(device.uploads[0].second, 33u * 64);
}

// No instance count is passed in; it comes from the length of the matrix array. Each chunk is
// uploaded from the start of the buffer, and here the base is 0, without the half that node draws
// add.
TEST_F(InstancedDrawsTest, InstancedMeshDrawsChunksFromBufferStartAndAppliesPlainUniformsOnce)
{
    MakeState(100, false);
    // Marks _Plain as an ordinary uniform. _PerInstanceElsewhere gets no such entry, so it is left
    // out of the properties applied.
    state.nameShapes.push_back({Id("_Plain"), kPlainUniform});
    ShaderPropertyStore* instances = ShaderPropertyStore::Create(kMemTempAlloc);
    std::vector<Matrix4x4f> matrices(250, Matrix4x4f::Identity());
    instances->SetFloatArray(Id("morix_ObjectToWorldArray"), kShaderPropertyMatrix, matrices.data(), 250);
    instances->SetFloat(Id("_Plain"), kShaderPropertyFlagsNone, 4.0f);
    instances->SetFloat(Id("_PerInstanceElsewhere"), kShaderPropertyFlagsNone, 5.0f);
    MeshDrawStreams streams;
    DrawBuffersRange range;
    range.indexCount = 6;
    DrawInstancedMesh(state, *instances, streams, range, 0x1);
    ASSERT_EQ(device.draws.size(), 3u);
    EXPECT_EQ(device.draws[0].instanceCount, 100);
    EXPECT_EQ(device.draws[1].instanceCount, 100);
    EXPECT_EQ(device.draws[2].instanceCount, 50);
    for (const auto& draw : device.draws)
        EXPECT_EQ(draw.baseInstanceId, 0.0f);
    // One application: the base instance and the plain uniform.
    EXPECT_EQ(device.applied, (std::vector<int32_t>{2}));
    // Any reference taken for packing has been given back by the time the draw returns, so the
    // Release below drops the last one.
    EXPECT_EQ(instances->GetRefCount(), 1);
    instances->Release();
}

// Without matrices there are no instances and so no draw. The properties are still applied once,
// and in resize mode the restoring call with count 0 is still made.
TEST_F(InstancedDrawsTest, InstancedMeshWithoutMatricesDrawsNothing)
{
    MakeState(100, true);
    ShaderPropertyStore instances(kMemTempAlloc);
    MeshDrawStreams streams;
    DrawBuffersRange range;
    DrawInstancedMesh(state, instances, streams, range, 0x1);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(device.applied.size(), 1u);
    ASSERT_EQ(device.resizes.size(), 1u);
    EXPECT_EQ(device.resizes[0].count, 0u);
}
// Jobs on eight workers pack slices of the node list while the state they were scheduled from is
// reset and rebuilt for another pass: each job packs with its own copy of the records (run under
// ThreadSanitizer with -DMORIX_SANITIZE=thread).
TEST_F(InstancedDrawsTest, PackingJobsUseTheirOwnCopiesWhileTheStateIsRebuilt)
{
    test::ScopedJobWorkers workers(8);
    // If packing ran inline, the state would not be touched until the work was done, and the test
    // would prove nothing.
    ASSERT_FALSE(PacksInstancingInline());
    AddNodes(1, 256);
    std::vector<uint8_t> buffer(256 * 64, 0);
    JobGroupHandle jobs[16];
    for (uint32_t k = 0; k < 16; ++k)
    {
        MakeState(100, false);
        // Each job gets 16 nodes and its own 16 * 64 = 1024 bytes of the buffer, so no two jobs
        // write to the same place. The pointer array itself ends with this loop pass, so the job
        // cannot rely on it later.
        void* pointers[1] = {buffer.data() + k * 16 * 64};
        ScheduleNodePackingJob(state, jobs[k], pointers, 16, entries.data() + k * 16, queue);
        // The next pass: another layout of the same buffer.
        state.Reset();
        state.bufferKeys.push_back(MakeInstancingBufferKey(256, Id("MorixInstancing_Other")));
        // A job that read this layout by mistake would step by 16 bytes from offset 8, and the
        // matrices below would not match.
        state.properties.Add(Id("_Tint"), 0, 0, 1, 4, 16, 8);
        state.UpdateBufferSizeRecords();
    }
    // All jobs must be finished before the buffer is read, and before the nodes and entries they
    // use go away.
    for (JobGroupHandle& job : jobs)
        SyncJobGroup(job);
    for (uint32_t i = 0; i < 256; ++i)
    {
        Matrix4x4f world;
        std::memcpy(world.m_Data, buffer.data() + i * 64, 64);
        EXPECT_EQ(world.Get(0, 3), float(i)) << i;
        // The buffer started as zeros, so a 1 on the diagonal shows that the matrix was really
        // written, node 0 included.
        EXPECT_EQ(world.Get(0, 0), 1.0f) << i;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
