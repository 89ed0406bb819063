// Sprite masks: the class as the module registers it, the keys of the two sort entries, the range
// clamp and the setters' rules, the layer ID error, the sprite link, the stored form (type-tree
// rows), and the command-buffer node (the front bound alone, decrementing).
#include "Modules/SpriteMask/SpriteMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Modules/SpriteMask/SpriteMaskNodes.h"
#include "Tools/TestSupport/CommandOutput.h"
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
    return test::BytesFromHex(test::CommandOutput("/usr/bin/python3 " MORIX_SPRITE_STORED_FORMS " mask " + std::to_string(offset) + " " +
                                                  fields + " 2>&1"));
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
            EXPECT_EQ(record->mesh, sprite.GetRenderData().GetMeshData()) << "mask " << i;
            const uint64_t sorting = masks[size_t(i)]->GetSortingEntry(entry);
            EXPECT_EQ(node.renderData.sortingKey, uint32_t(sorting)) << "mask " << i << " entry " << entry;
            EXPECT_EQ(node.renderData.sortingGroup, uint32_t(sorting >> 32)) << "mask " << i << " entry " << entry;
        }
    }
    queue.Clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
