// Sprite masks: the class as the module registers it, the keys of the two sort entries, the range
// clamp and the setters' rules, the layer ID error, the sprite link, the stored form (type-tree
// rows), and the command-buffer node (the front bound alone, decrementing).
#include "Modules/SpriteMask/SpriteMask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Modules/SpriteMask/SpriteMaskNodes.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SpriteMaskTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        for (Object* object : m_Objects)
            Object::Delete(object);
        m_Objects.clear();
    }

    SpriteMask& MakeMask()
    {
        GameObject* gameObject = CreateGameObject("Mask", "Transform", "SpriteMask", nullptr);
        m_Made.push_back(gameObject);
        return *gameObject->QueryComponent<SpriteMask>();
    }

    Sprite& MakeSprite()
    {
        auto* sprite =
            static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(sprite);
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite->SetRectAndPivot(Rectf(0, 0, 32, 16), Vector2f(0.5f, 0.5f));
        sprite->SetPixelsToUnits(16.0f);
        sprite->GetRenderData().GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 16.0f);
        return *sprite;
    }

    std::vector<GameObject*> m_Made;
    std::vector<Object*> m_Objects;
};

TEST_F(SpriteMaskTest, TheModuleRegistersTheSealedClass331)
{
    const TypeRecord* type = FindTypeByName("SpriteMask");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 331);
    EXPECT_STREQ(type->module, "SpriteMask");
    EXPECT_EQ(type->isSealed, 1);
    EXPECT_EQ(type->base, &Renderer::s_TypeRecord);
    EXPECT_EQ(MakeMask().GetRendererType(), kRendererSpriteMask);
}

TEST_F(SpriteMaskTest, WithoutACustomRangeTheMaskCoversEverything)
{
    SpriteMask& mask = MakeMask();
    EXPECT_EQ(mask.GetSortingKey(0), 0u);
    EXPECT_EQ(mask.GetSortingKey(1), 0xFFFFFFFFu);
    EXPECT_EQ(mask.GetSortingGroupSlotCount(), 2);
    EXPECT_EQ(mask.GetSortingGroupID(0), kSortingGroupNone);
    EXPECT_EQ(mask.GetSortingGroupID(1), kSortingGroupNone);
    EXPECT_EQ(mask.GetAlphaCutoff(), 0.2f);

    // With the range, front = back share one key.
    mask.SetCustomRangeActive(true);
    EXPECT_EQ(mask.GetSortingKey(0), 0x80008000u);
    EXPECT_EQ(mask.GetSortingKey(1), 0x80008000u);
}

TEST_F(SpriteMaskTest, TheBackBoundIsClampedToTheFrontNeverTheOtherWay)
{
    SpriteMask& mask = MakeMask();
    mask.SetCustomRangeActive(true);
    mask.SetFrontSortingOrder(3);
    mask.SetBackSortingOrder(5);
    EXPECT_EQ(mask.GetBackSortingOrder(), 3) << "raising the back stops at the front";
    EXPECT_EQ(mask.GetFrontSortingOrder(), 3);
    mask.SetFrontSortingOrder(-2);
    EXPECT_EQ(mask.GetBackSortingOrder(), -2) << "lowering the front drags the back";
    EXPECT_EQ(mask.GetSortingKey(1), 0x80007FFEu);
    EXPECT_EQ(mask.GetSortingKey(0), 0x80007FFEu);
    mask.SetBackSortingOrder(-7);
    EXPECT_EQ(mask.GetSortingKey(0), 0x80007FF9u);

    // 65536 keeps its low 16 bits: 0.
    mask.SetFrontSortingOrder(65536);
    EXPECT_EQ(mask.GetFrontSortingOrder(), 0);
    EXPECT_EQ(mask.GetSortingKey(1), 0x80008000u);
}

TEST_F(SpriteMaskTest, TheCutoffIsClampedAndTinyChangesAreIgnored)
{
    SpriteMask& mask = MakeMask();
    mask.SetAlphaCutoff(1.5f);
    EXPECT_EQ(mask.GetAlphaCutoff(), 1.0f);
    mask.SetAlphaCutoff(0.2f);
    mask.SetAlphaCutoff(0.2f + 1e-7f);
    EXPECT_EQ(mask.GetAlphaCutoff(), 0.2f);
    mask.SetAlphaCutoff(-3.0f);
    EXPECT_EQ(mask.GetAlphaCutoff(), 0.0f);
}

TEST_F(SpriteMaskTest, AnInvalidLayerIDLogsItsBoundAndChangesNothing)
{
    SpriteMask& mask = MakeMask();
    mask.SetCustomRangeActive(true);
    for (int32_t bound : {0, 1})
    {
        test::LogCapture log;
        mask.SetSortingLayerID(bound, 12345);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message,
                  "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the "
                  "list). UniqueID : 12345 Node : " +
                      std::to_string(bound));
        EXPECT_EQ(log.Records()[0].instanceID, 0);
    }
    EXPECT_EQ(mask.GetFrontSortingLayer(), 0);
    EXPECT_EQ(mask.GetBackSortingLayer(), 0);
    test::LogCapture log;
    mask.SetBackSortingLayerID(0);
    EXPECT_TRUE(log.Records().empty()) << "the default layer's ID is always valid";
}

TEST_F(SpriteMaskTest, TheSpriteGivesTheBoundsAndADestroyedOneKeepsItsID)
{
    SpriteMask& mask = MakeMask();
    EXPECT_EQ(mask.GetSpriteBounds().GetExtent(), Vector3f(0.0f, 0.0f, 0.0f));
    Sprite& sprite = MakeSprite();
    mask.SetSprite(sprite.GetInstanceID());
    EXPECT_EQ(mask.GetCachedSprite(), &sprite);
    const AABB bounds = mask.GetSpriteBounds();
    EXPECT_EQ(bounds.GetCenter(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(1.0f, 0.5f, 0.1f));
    EXPECT_EQ(mask.GetRenderData().localAABB.GetExtent(), Vector3f(1.0f, 0.5f, 0.1f));

    const InstanceID id = sprite.GetInstanceID();
    m_Objects.clear();
    DestroyObjectImmediate(&sprite);
    EXPECT_EQ(mask.GetCachedSprite(), nullptr);
    EXPECT_EQ(mask.GetSprite(), id);
    mask.RefreshSprite(true);
    EXPECT_EQ(mask.GetCachedSprite(), nullptr);
    EXPECT_EQ(mask.GetRenderData().localAABB.GetExtent(), Vector3f(1.0f, 0.5f, 0.1f)) << "unchanged: nothing new resolved";
}

TEST_F(SpriteMaskTest, ACommandBufferDrawGivesTheFrontNodeAloneAndAMaskWithoutSpriteNone)
{
    SpriteMask& mask = MakeMask();
    mask.SetMaterialCount(1);
    RenderNodeQueue queue(kMemRenderer);
    queue.AddRenderer(mask);
    EXPECT_EQ(queue.GetNodeCount(), 0) << "no sprite, no node";

    Sprite& sprite = MakeSprite();
    mask.SetSprite(sprite.GetInstanceID());
    mask.SetCustomRangeActive(true);
    mask.SetFrontSortingOrder(4);
    RenderNodeQueue front(kMemRenderer);
    front.AddRenderer(mask);
    ASSERT_EQ(front.GetNodeCount(), 1);
    const RenderNode& node = front.GetNode(0);
    EXPECT_EQ(node.renderData.sortingKey, 0x80008004u) << "the front bound's key";
    ASSERT_NE(node.customData, nullptr);
    const auto* record = static_cast<const SpriteMaskNodeData*>(node.customData);
    EXPECT_EQ(record->increment, 0) << "the front node decrements";
    EXPECT_NE(record->mesh, nullptr);
    EXPECT_EQ(node.batchDrawCallback, nullptr) << "mask nodes draw one by one";
    front.Clear();
}

TEST_F(SpriteMaskTest, TheStoredFormListsTheLayersBeforeTheOrders)
{
    SpriteMask& mask = MakeMask();
    TypeTree tree;
    test::BuildObjectTypeTree(mask, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<test::NodeRow> own;
    bool after = false;
    for (const test::NodeRow& row : rows)
    {
        if (row.depth != 1)
            continue;
        after = after || row.name == "m_Sprite";
        if (after)
            own.push_back(row);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {{"m_Sprite", "PPtr<Sprite>"},      {"m_MaskAlphaCutoff", "float"},
                                                                       {"m_FrontSortingLayer", "SInt16"}, {"m_BackSortingLayer", "SInt16"},
                                                                       {"m_FrontSortingOrder", "SInt16"}, {"m_BackSortingOrder", "SInt16"},
                                                                       {"m_IsCustomRangeActive", "bool"}};
    ASSERT_EQ(own.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(own[i].name, expected[i].first);
        EXPECT_EQ(own[i].type, expected[i].second) << own[i].name;
    }
    EXPECT_EQ(own[2].metaFlags & 1u, 1u);
    EXPECT_EQ(own[6].metaFlags & 0x804000u, 0x804000u) << "not animatable, aligned after";
    EXPECT_STREQ(tree.Root().TypeName(), "SpriteMask");
}
// The mask's own fields as the independent writer lays them after offset bytes of the base.
std::vector<uint8_t> StoredMaskFields(size_t offset, const std::string& fields)
{
    return test::BytesFromHex(
        test::CommandOutput("/usr/bin/python3 " MORIX_SPRITE_STORED_FORMS " mask " + std::to_string(offset) + " " + fields + " 2>&1"));
}

// The binary stream's tail after the renderer base against the independent writer, both ways;
// loading keeps what the file holds (an inverted range, a NaN cutoff) and the consistency check
// and the awake mend it.
TEST_F(SpriteMaskTest, TheStoredFieldsMatchAnIndependentWriterAndLoadingDoesNotClamp)
{
    SpriteMask& mask = MakeMask();
    mask.SetAlphaCutoff(0.75f);
    mask.SetCustomRangeActive(true);
    mask.SetFrontSortingOrder(7);
    mask.SetBackSortingOrder(-3);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(mask);
    const std::string fields = "alpha_cutoff=0.75 front_order=7 back_order=-3 custom_range=1";
    const std::vector<uint8_t> guess = StoredMaskFields(0, fields);
    ASSERT_FALSE(guess.empty());
    ASSERT_GT(written.size(), guess.size());
    const size_t base = written.size() - guess.size();
    const std::vector<uint8_t> expected = StoredMaskFields(base, fields);
    ASSERT_EQ(base + expected.size(), written.size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + std::ptrdiff_t(base), written.end()), expected);

    const std::vector<uint8_t> other = StoredMaskFields(base, "alpha_cutoff=nan front_order=3 back_order=9 custom_range=1");
    ASSERT_EQ(other.size(), expected.size());
    dynamic_array<uint8_t> stream;
    stream.assign(written.data(), written.data() + base);
    stream.insert(stream.end(), other.data(), other.data() + other.size());
    // Read back into the same mask, so that the base (its game object link) stays its own.
    SpriteMask& read = mask;
    EXPECT_EQ(test::ReadObjectBytes(stream, read), stream.size());
    EXPECT_TRUE(std::isnan(read.GetAlphaCutoff())) << "loading does not clamp";
    EXPECT_EQ(read.GetBackSortingOrder(), 9);
    EXPECT_EQ(read.GetFrontSortingOrder(), 3);
    EXPECT_TRUE(read.IsCustomRangeActive());
    // The awake after a load mends the range (through the sorting keys), not the cutoff.
    read.AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(read.GetBackSortingOrder(), 3) << "the back bound never passes the front";
    EXPECT_EQ(read.GetSortingKey(0), 0x80008003u);
    EXPECT_TRUE(std::isnan(read.GetAlphaCutoff()));
    ASSERT_EQ(test::ReadObjectBytes(stream, read), stream.size());
    EXPECT_EQ(read.GetBackSortingOrder(), 9);
    read.CheckConsistency();
    EXPECT_EQ(read.GetAlphaCutoff(), 0.2f) << "NaN takes the default";
    EXPECT_EQ(read.GetBackSortingOrder(), 3) << "the back bound never passes the front";
    EXPECT_EQ(read.GetFrontSortingOrder(), 3);
}
// Many masks in one build on four workers: each gives its back node (entry 0, incrementing) and
// its front node (entry 1, decrementing) side by side, in the visible order, and the queue grows
// by exactly one node a mask however its room grows.
TEST_F(SpriteMaskTest, ManyMasksBuildTheirTwoNodesEachInTheVisibleOrder)
{
    test::ScopedJobWorkers workers(4);
    auto* material =
        static_cast<Material*>(ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    m_Objects.push_back(material);
    Sprite& sprite = MakeSprite();
    constexpr int32_t kMasks = 300;
    std::vector<SpriteMask*> masks;
    std::vector<int32_t> visible;
    for (int32_t i = 0; i < kMasks; ++i)
    {
        SpriteMask& mask = MakeMask();
        mask.GetGameObject().QueryTransform()->SetPosition(Vector3f(float(i % 20), float(i / 20), 0.0f));
        mask.SetMaterialCount(1);
        mask.SetMaterialID(0, material->GetInstanceID());
        mask.SetSprite(sprite.GetInstanceID());
        mask.SetCustomRangeActive(true);
        mask.SetFrontSortingOrder(i % 40 + 1);
        mask.SetBackSortingOrder(i % 7 - 3);
        masks.push_back(&mask);
        visible.push_back(mask.GetSceneHandle());
    }
    SyncRendererTransformsBeforeCulling();
    RenderableScene& scene = GetRenderableScene();
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    sceneData[1] = RenderNodeSceneData{scene.GetBoundsData(), scene.GetNodes().data(), scene.GetNodeCount()};
    lists[1] = RenderNodeVisibleList{visible.data(), int32_t(visible.size()), 0};
    RenderNodeQueue queue(kMemTempJobAlloc);
    EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, kRenderNodeQueueNone, nullptr));
    ASSERT_EQ(queue.GetNodeCount(), 2 * kMasks);
    EXPECT_EQ(queue.GetExtraNodeCount(), kMasks);
    for (int32_t i = 0; i < kMasks; ++i)
    {
        for (int32_t entry = 0; entry < 2; ++entry)
        {
            const RenderNode& node = queue.GetNode(2 * i + entry);
            const auto* record = static_cast<const SpriteMaskNodeData*>(node.customData);
            ASSERT_NE(record, nullptr) << "mask " << i;
            EXPECT_EQ(record->increment, entry == 0 ? 1 : 0) << "mask " << i;
            EXPECT_EQ(record->stencil, SpriteMask::GetStencilState(entry == 0)) << "mask " << i << " draws with its entry's stencil";
            EXPECT_EQ(record->mesh, sprite.GetRenderData().GetMeshData()) << "mask " << i;
            const uint64_t sorting = masks[size_t(i)]->GetSortingEntry(entry);
            EXPECT_EQ(node.renderData.sortingKey, uint32_t(sorting)) << "mask " << i << " entry " << entry;
            EXPECT_EQ(node.renderData.sortingGroup, uint32_t(sorting >> 32)) << "mask " << i << " entry " << entry;
        }
    }
    queue.Clear();
}
// The mask's own fields of the type tree: both reference nodes of "m_Sprite" hidden and not
// animatable, the root "Base" of type "SpriteMask".
TEST_F(SpriteMaskTest, TheSpriteReferenceNodesAreHiddenAndTheRootIsBase)
{
    SpriteMask& mask = MakeMask();
    TypeTree tree;
    test::BuildObjectTypeTree(mask, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_STREQ(tree.Root().FieldName(), "Base");
    size_t at = 0;
    while (at < rows.size() && !(rows[at].depth == 1 && rows[at].name == "m_Sprite"))
        ++at;
    ASSERT_LT(at + 2, rows.size());
    EXPECT_EQ(rows[at].metaFlags & 0x800001u, 0u) << "the reference itself";
    const test::NodeRow expected[2] = {{2, "m_FileID", "int", 4, 0x800001u}, {2, "m_PathID", "SInt64", 8, 0x800001u}};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(rows[at + 1 + size_t(i)].name, expected[i].name);
        EXPECT_EQ(rows[at + 1 + size_t(i)].type, expected[i].type);
        EXPECT_EQ(rows[at + 1 + size_t(i)].metaFlags & 0x800001u, 0x800001u) << expected[i].name;
    }
}

// Changes of the cutoff within 1e-6 write nothing into the property block; NaN from a script
// takes the default.
TEST_F(SpriteMaskTest, AnIgnoredCutoffChangeWritesNoPropertyAndNaNTakesTheDefault)
{
    SpriteMask& mask = MakeMask();
    Sprite& sprite = MakeSprite();
    mask.SetSprite(sprite.GetInstanceID());
    const int32_t cutoff = FastPropertyName("_Cutoff").GetId();
    const auto written = [&] {
        const ShaderPropertyStore* block = mask.GetPropertyBlock();
        const int32_t index = block != nullptr ? block->FindEntry(cutoff, kShaderPropertyFloat) : -1;
        return index >= 0 ? block->GetFloatAt(index) : -1.0f;
    };
    EXPECT_EQ(written(), 0.2f);
    // A value of the block's own, which only a write by the mask would replace.
    mask.GetWritablePropertyBlock().SetFloat(cutoff, kShaderPropertyFlagsNone, 0.9f);
    mask.SetAlphaCutoff(0.2f + 1e-7f);
    EXPECT_EQ(mask.GetAlphaCutoff(), 0.2f);
    EXPECT_EQ(written(), 0.9f) << "nothing written";
    struct Row
    {
        float value;
        float stored;
    };
    for (const Row row : {Row{0.5f, 0.5f}, Row{std::nanf(""), 0.2f}, Row{1.5f, 1.0f}, Row{-0.5f, 0.0f}})
    {
        mask.SetAlphaCutoff(row.value);
        EXPECT_EQ(mask.GetAlphaCutoff(), row.stored) << row.value;
        EXPECT_EQ(written(), row.stored) << row.value;
    }
}

// Records the stencil descriptors it is asked to make; it stands in as the device for a test
// and puts the devices it found back afterwards.
class MaskStencilRecordingDevice : public test::HostBufferSpyDevice
{
public:
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        made.push_back(state);
        return HostBufferSpyDevice::CreateStencilState(state);
    }
    std::vector<GfxStencilState> made;
};

struct SavedDevices
{
    GfxDevice* main = GetMainGfxDevice();
    GfxDevice* backend = BackendGfxDevice();
    ~SavedDevices()
    {
        SetMainGfxDevice(main);
        SetBackendGfxDevice(backend);
    }
};

// The two states come with the device and go before it; a device made anew makes them again
// and the mask material stays.
TEST_F(SpriteMaskTest, TheStencilStatesFollowTheDeviceAndTheMaterialStays)
{
    EXPECT_TRUE(GetEngineCallbacks().graphicsDeviceCreated.Contains(&SpriteMask::CreateStencilStates));
    EXPECT_TRUE(GetGfxDeviceCleanupCallbacks().Contains(&SpriteMask::ForgetStencilStates));
    const InstanceID material = SpriteMask::GetMaskMaterial();
    SavedDevices saved;
    {
        MaskStencilRecordingDevice device;
        for (int made = 0; made < 2; ++made)
        {
            SpriteMask::ForgetStencilStates();
            EXPECT_EQ(SpriteMask::GetStencilState(true), nullptr);
            EXPECT_EQ(SpriteMask::GetStencilState(false), nullptr);
            device.made.clear();
            SpriteMask::CreateStencilStates();
            SpriteMask::CreateStencilStates();
            ASSERT_EQ(device.made.size(), 2u) << "made once a device";
            EXPECT_NE(SpriteMask::GetStencilState(true), nullptr);
            EXPECT_NE(SpriteMask::GetStencilState(false), nullptr);
            for (size_t i = 0; i < 2; ++i)
            {
                const GfxStencilState& state = device.made[i];
                EXPECT_EQ(state.enabled, 1);
                EXPECT_EQ(state.readMask, 255);
                EXPECT_EQ(state.writeMask, 255);
                for (const GfxStencilFaceState* face : {&state.front, &state.back})
                {
                    EXPECT_EQ(face->compare, kGfxCompareAlways);
                    EXPECT_EQ(face->passOperation, i == 0 ? 3 : 4) << "increment, then decrement (saturating)";
                    EXPECT_EQ(face->failOperation, kGfxStencilKeep);
                    EXPECT_EQ(face->depthFailOperation, kGfxStencilKeep);
                }
            }
            EXPECT_EQ(SpriteMask::GetMaskMaterial(), material) << "the material is not made again";
        }
        SpriteMask::ForgetStencilStates();
    }
    // Back to the program's own device, whose states are made anew as for a new device.
    SetMainGfxDevice(saved.main);
    SetBackendGfxDevice(saved.backend);
    SpriteMask::CreateStencilStates();
}

// The masks' job builder, counting what it defers and checking that it builds nothing.
std::atomic<int32_t> s_MaskDeferrals{0};
std::atomic<int32_t> s_MaskJobNodes{0};
void CountingMaskJobBuilder(RenderNodeBuildContext& context)
{
    const size_t before = context.deferred.size();
    const int32_t output = context.outputIndex;
    DeferSpriteMaskRenderNodes(context);
    s_MaskDeferrals.fetch_add(int32_t(context.deferred.size() - before), std::memory_order_relaxed);
    s_MaskJobNodes.fetch_add(context.outputIndex - output, std::memory_order_relaxed);
}

// The job pass builds no mask node; a mask whose material slot is empty (it would show the sprite
// through a default material) or who has no sprite builds none at all.
TEST_F(SpriteMaskTest, OnlyMasksWithASpriteAndTheirMaterialBuildNodesAndNoneOnAJob)
{
    test::ScopedJobWorkers workers(4);
    auto* material =
        static_cast<Material*>(ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    m_Objects.push_back(material);
    Sprite& sprite = MakeSprite();
    struct Row
    {
        bool sprite;
        int32_t materialCount;
        bool material;
        bool builds;
    };
    const Row rows[] = {
        {true, 1, true, true}, {true, 1, false, false}, {true, 0, false, false}, {false, 1, true, false}, {true, 1, true, true}};
    std::vector<int32_t> visible;
    for (const Row& row : rows)
    {
        SpriteMask& mask = MakeMask();
        // Probes the nodes must not keep: a mask draws nothing lit.
        mask.SetLightProbeUsage(1);
        mask.SetReflectionProbeUsage(1);
        mask.SetMaterialCount(row.materialCount);
        if (row.materialCount > 0)
            mask.SetMaterialID(0, row.material ? material->GetInstanceID() : 0);
        if (row.sprite)
            mask.SetSprite(sprite.GetInstanceID());
        visible.push_back(mask.GetSceneHandle());
    }
    SyncRendererTransformsBeforeCulling();
    const RenderNodeCallbacks saved = GetRenderNodeCallbacks(kRendererSpriteMask);
    RegisterRenderNodeCallbacks(kRendererSpriteMask, saved.mainThreadBuilder, &CountingMaskJobBuilder, saved.init, saved.cleanup);
    RenderableScene& scene = GetRenderableScene();
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    sceneData[1] = RenderNodeSceneData{scene.GetBoundsData(), scene.GetNodes().data(), scene.GetNodeCount()};
    lists[1] = RenderNodeVisibleList{visible.data(), int32_t(visible.size()), 0};
    s_MaskDeferrals = 0;
    s_MaskJobNodes = 0;
    RenderNodeQueue queue(kMemTempJobAlloc);
    EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, kRenderNodeQueueNone, nullptr));
    RegisterRenderNodeCallbacks(kRendererSpriteMask, saved.mainThreadBuilder, saved.jobBuilder, saved.init, saved.cleanup);
    EXPECT_EQ(s_MaskJobNodes.load(), 0) << "the job pass only defers";
    EXPECT_EQ(s_MaskDeferrals.load(), 2);
    EXPECT_EQ(queue.GetNodeCount(), 4) << "two nodes for each mask that builds";
    EXPECT_EQ(queue.GetExtraNodeCount(), 2);
    for (int32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        ASSERT_EQ(node.materialCount, 1);
        EXPECT_EQ(node.materials[0].sharedData != nullptr, true) << n;
        EXPECT_EQ(node.renderData.GetLightProbeUsage(), 0u) << n;
        EXPECT_EQ(node.renderData.GetReflectionProbeUsage(), 0u) << n;
        EXPECT_EQ(node.lightProbeProxyVolume, -1) << n;
        EXPECT_EQ(node.anchorReflectionProbe, -1) << n;
    }
    queue.Clear();
}

// Unlike the sprite renderer's, the mask's bounds job keeps the odd-negative-scale flag.
TEST_F(SpriteMaskTest, TheWorldBoundsJobKeepsTheOddNegativeScaleFlag)
{
    SpriteMask& mask = MakeMask();
    Sprite& sprite = MakeSprite();
    mask.SetSprite(sprite.GetInstanceID());
    mask.GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 0.0f));
    mask.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(-1.0f, 2.0f, 1.0f));
    SyncRendererTransformsBeforeCulling();
    EXPECT_EQ(mask.GetRenderData().transformType & 4, 4);
    EXPECT_EQ(mask.GetRenderData().worldAABB.GetCenter(), Vector3f(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(mask.GetRenderData().worldAABB.GetExtent(), Vector3f(1.0f, 1.0f, 0.1f));
}

// The second reset: one slot with the mask material, the custom range off, both bounds on the
// default layer at order 0.
TEST_F(SpriteMaskTest, TheSecondResetGivesTheMaskMaterialAndTheWholeRange)
{
    SpriteMask& mask = MakeMask();
    mask.SetMaterialCount(3);
    mask.SetCustomRangeActive(true);
    mask.SetFrontSortingOrder(9);
    mask.SetBackSortingOrder(-4);
    mask.ResetDefaults();
    EXPECT_EQ(mask.GetMaterialCount(), 1);
    EXPECT_EQ(mask.GetMaterialID(0), SpriteMask::GetMaskMaterial());
    EXPECT_FALSE(mask.IsCustomRangeActive());
    EXPECT_EQ(mask.GetFrontSortingOrder(), 0);
    EXPECT_EQ(mask.GetBackSortingOrder(), 0);
    EXPECT_EQ(mask.GetFrontSortingLayer(), 0);
    EXPECT_EQ(mask.GetBackSortingLayer(), 0);
    EXPECT_EQ(mask.GetSortingKey(0), 0u);
    EXPECT_EQ(mask.GetSortingKey(1), 0xFFFFFFFFu);
}

// An awake whose mode has bit 0x20 leaves the property block and the sprite link alone; any
// other awake writes the one and makes the other.
TEST_F(SpriteMaskTest, AnAwakeWithBit0x20SkipsThePropertiesAndTheSprite)
{
    Sprite& sprite = MakeSprite();
    struct Row
    {
        int32_t mode;
        bool resolves;
    };
    for (const Row row : {Row{0x20, false}, Row{0x20 | kAwakeModeLoadedFromFile, false}, Row{kAwakeModeLoadedFromFile, true}})
    {
        SpriteMask& mask = MakeMask();
        // The stored form gives the sprite without the setter's work.
        mask.SetSprite(sprite.GetInstanceID());
        const dynamic_array<uint8_t> withSprite = test::WriteObjectBytes(mask);
        mask.SetSprite(0);
        mask.ReleasePropertyBlock();
        ASSERT_EQ(test::ReadObjectBytes(withSprite, mask), withSprite.size());
        ASSERT_EQ(mask.GetSprite(), sprite.GetInstanceID());
        ASSERT_EQ(mask.GetCachedSprite(), nullptr);
        mask.AwakeFromLoad(static_cast<AwakeFromLoadMode>(row.mode));
        EXPECT_EQ(mask.GetCachedSprite() != nullptr, row.resolves) << row.mode;
        EXPECT_EQ(mask.GetPropertyBlock() != nullptr, row.resolves) << row.mode;
    }
}
// A mask follows its sprite through the sprite's user list: destroyed, the sprite leaves the
// mask its ID and nothing to draw; a sprite set anew is resolved, joins its list once and gives
// the bounds; moving to another sprite leaves the first one's list.
TEST_F(SpriteMaskTest, ASpriteDestroyedUnderTheMaskIsReplacedAndTheMaskMovesBetweenUserLists)
{
    SpriteMask& mask = MakeMask();
    mask.SetMaterialCount(1);
    Sprite& first = MakeSprite();
    mask.SetSprite(first.GetInstanceID());
    m_Objects.clear();
    DestroyObjectImmediate(&first);
    EXPECT_EQ(mask.GetCachedSprite(), nullptr);
    RenderNodeQueue none(kMemRenderer);
    none.AddRenderer(mask);
    EXPECT_EQ(none.GetNodeCount(), 0) << "nothing to draw";

    Sprite& second = MakeSprite();
    second.SetRectAndPivot(Rectf(0, 0, 16, 48), Vector2f(0.0f, 0.0f));
    second.GetRenderData().GenerateQuadMesh(second.GetRect(), second.GetOffset(), 16.0f);
    Sprite& third = MakeSprite();
    mask.SetSprite(second.GetInstanceID());
    EXPECT_EQ(mask.GetCachedSprite(), &second);
    EXPECT_EQ(second.GetUserCount(), 1u);
    EXPECT_EQ(mask.GetRenderData().localAABB.GetCenter(), Vector3f(0.5f, 1.5f, 0.0f));
    EXPECT_EQ(mask.GetRenderData().localAABB.GetExtent(), Vector3f(0.5f, 1.5f, 0.1f));
    mask.RefreshSprite(true);
    EXPECT_EQ(second.GetUserCount(), 1u) << "the same sprite again joins nothing";
    RenderNodeQueue one(kMemRenderer);
    one.AddRenderer(mask);
    EXPECT_EQ(one.GetNodeCount(), 1);
    one.Clear();

    mask.SetSprite(third.GetInstanceID());
    EXPECT_EQ(second.GetUserCount(), 0u);
    EXPECT_EQ(third.GetUserCount(), 1u);
}
// Sorting layers "Back" (ID 111), "Default" and "Front" (ID 222) in the tag manager while it
// lives, read from the manager's own stream with its layer list replaced; the stream as it was
// is read back at the end.
class ScopedSortingLayers
{
public:
    explicit ScopedSortingLayers(TagManager& tags) : m_Tags(tags), m_Saved(test::WriteObjectBytes(tags))
    {
        // The stream ends with the list: count 1, then "Default" (length 7, padded to 8) and ID 0.
        constexpr size_t kDefaultListBytes = 4 + 4 + 8 + 4;
        if (tags.GetSortingLayerCount() != 1 || m_Saved.size() < kDefaultListBytes)
            return;
        dynamic_array<uint8_t> stream;
        stream.assign(m_Saved.data(), m_Saved.data() + m_Saved.size() - kDefaultListBytes);
        const auto word = [&](uint32_t value) {
            for (int i = 0; i < 4; ++i)
                stream.push_back(uint8_t(value >> (8 * i)));
        };
        const auto entry = [&](const char* name, uint32_t id) {
            const uint32_t length = uint32_t(std::strlen(name));
            word(length);
            for (uint32_t i = 0; i < length; ++i)
                stream.push_back(uint8_t(name[i]));
            while (stream.size() % 4 != 0)
                stream.push_back(0);
            word(id);
        };
        word(3);
        entry("Back", 111);
        entry("Default", 0);
        entry("Front", 222);
        m_Made = test::ReadObjectBytes(stream, tags) == stream.size() && tags.GetSortingLayerCount() == 3;
    }
    ~ScopedSortingLayers() { test::ReadObjectBytes(m_Saved, m_Tags); }
    bool Made() const { return m_Made; }

private:
    TagManager& m_Tags;
    dynamic_array<uint8_t> m_Saved;
    bool m_Made = false;
};

// Layer setters by unique ID store the layer's value relative to the default layer and always
// clamp: a back layer above the front one stops at the front's layer and order; a front layer
// lowered below the back drags the back with it.
TEST_F(SpriteMaskTest, ABackLayerAboveTheFrontStopsAtTheFrontAndALoweredFrontDragsTheBack)
{
    // The program loads no settings: a tag manager of the test's own while it runs.
    Object* previous = GetGameManagerByIndexUnchecked(kManagerSlotTagManager);
    auto* own = static_cast<TagManager*>(
        ProduceObject(TagManager::GetStaticTypeRecord(), TagManager::GetStaticTypeRecord(), 0, kMemManager, CreationMode::kRegister));
    own->Reset();
    SetGameManagerByIndex(kManagerSlotTagManager, own);
    struct Restore
    {
        Object* previous;
        TagManager* own;
        ~Restore()
        {
            SetGameManagerByIndex(kManagerSlotTagManager, previous);
            Object::Delete(own);
        }
    } restore{previous, own};
    TagManager* tags = GetTagManager();
    ASSERT_EQ(tags, own);
    ScopedSortingLayers layers(*tags);
    ASSERT_TRUE(layers.Made());
    ASSERT_EQ(tags->GetSortingLayerValueFromID(111), -1);
    ASSERT_EQ(tags->GetSortingLayerValueFromID(222), 1);
    SpriteMask& mask = MakeMask();
    mask.SetCustomRangeActive(true);
    mask.SetFrontSortingOrder(3);
    mask.SetBackSortingOrder(-2);
    mask.SetBackSortingLayerID(222);
    EXPECT_EQ(mask.GetBackSortingLayer(), 0) << "held at the front's layer";
    EXPECT_EQ(mask.GetBackSortingOrder(), -2) << "below the front's order already";
    mask.SetBackSortingOrder(5);
    EXPECT_EQ(mask.GetBackSortingOrder(), 3);
    mask.SetFrontSortingLayerID(222);
    EXPECT_EQ(mask.GetFrontSortingLayer(), 1);
    EXPECT_EQ(mask.GetFrontSortingLayerID(), 222);
    mask.SetBackSortingLayerID(222);
    mask.SetBackSortingOrder(7);
    EXPECT_EQ(mask.GetBackSortingOrder(), 3) << "same layer: the order clamps";
    EXPECT_EQ(mask.GetSortingKey(0), ((1u + 32768u) << 16) | (3u + 32768u));
    mask.SetFrontSortingLayerID(111);
    EXPECT_EQ(mask.GetFrontSortingLayer(), -1);
    EXPECT_EQ(mask.GetBackSortingLayer(), -1) << "dragged down with the front";
    EXPECT_EQ(mask.GetBackSortingLayerID(), 111);
    EXPECT_EQ(mask.GetSortingKey(1), ((32768u - 1u) << 16) | (3u + 32768u));
    EXPECT_EQ(mask.GetSortingKey(0), ((32768u - 1u) << 16) | (3u + 32768u));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
