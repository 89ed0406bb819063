// The tilemap renderer component: the class as the module registers it, its defaults when added
// from code, the stored form with its clamp, what the tilemap's messages make stale, the
// tilemap followed through added and removed components, the world bounds job keeping the
// winding, and the mask interaction property.
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A time manager in its slot while it lives, whose frame count moves only when told.
class FrameClock
{
public:
    FrameClock()
    {
        m_Previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = static_cast<TimeManager*>(ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kAwakeModeDefault);
        TimeManagerClock clock;
        clock.now = [](void* seconds) { return *static_cast<double*>(seconds); };
        clock.userData = &m_Seconds;
        m_Time->SetClock(clock);
        m_Time->ResetTime(true);
        Advance();
    }
    ~FrameClock()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    void Advance()
    {
        m_Seconds += 0.02;
        m_Time->Update();
    }
    int32_t Frame() const { return m_Time->GetFrameCount(); }

private:
    TimeManager* m_Time = nullptr;
    Object* m_Previous = nullptr;
    double m_Seconds = 10.0;
};

class TilemapRendererTest : public test::TilemapSceneTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Produced)
            Object::Delete(object);
        test::TilemapSceneTest::TearDown();
    }
    TilemapRenderer& Produced()
    {
        Object* object = ProduceObject(&TilemapRenderer::s_TypeRecord, &TilemapRenderer::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        m_Produced.push_back(object);
        return *static_cast<TilemapRenderer*>(object);
    }
    std::vector<Object*> m_Produced;

    // A tilemap and its renderer on one game object under a grid.
    TilemapRenderer& MakeRenderer()
    {
        GameObject& grid = Node("grid", nullptr, "Grid");
        Tilemap& tilemap = MakeTilemap(&grid);
        AddComponent(tilemap.GetGameObject(), TilemapRenderer::GetStaticTypeRecord());
        return *tilemap.GetGameObject().QueryComponent<TilemapRenderer>();
    }
};

TEST_F(TilemapRendererTest, TheModuleRegistersTheSealedRendererClass)
{
    const TypeRecord* record = GetTypeRegistry().FindTypeByClassID(TilemapRenderer::kClassID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, TilemapRenderer::GetStaticTypeRecord());
    EXPECT_STREQ(record->className, "TilemapRenderer");
    EXPECT_STREQ(record->module, "Tilemap");
    EXPECT_EQ(record->base, &Renderer::s_TypeRecord);
}

TEST_F(TilemapRendererTest, ARendererAddedFromCodeHasItsDefaults)
{
    TilemapRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetChunkSize(), Vector3Int(32, 32, 32));
    EXPECT_EQ(renderer.GetMaxChunkCount(), 16u);
    EXPECT_EQ(renderer.GetMaxFrameAge(), 16u);
    EXPECT_EQ(renderer.GetSortOrder(), 0);
    EXPECT_EQ(renderer.GetMaskInteraction(), 0);
    EXPECT_EQ(renderer.GetShadowCastingMode(), 0u);
    EXPECT_FALSE(renderer.GetRenderData().GetReceiveShadows());
    EXPECT_EQ(renderer.GetTilemap(), renderer.GetGameObject().QueryComponent<Tilemap>());
    // The second reset keeps the sort order.
    renderer.SetSortOrder(kTilemapSortTopRight);
    renderer.SetChunkSize(Vector3Int(4, 4, 4));
    renderer.ResetDefaults();
    EXPECT_EQ(renderer.GetSortOrder(), kTilemapSortTopRight);
    EXPECT_EQ(renderer.GetChunkSize(), Vector3Int(32, 32, 32));
}

TEST_F(TilemapRendererTest, TheStoredFormFollowsTheRendererFieldsAndClampsTheChunkSize)
{
    TilemapRenderer& renderer = MakeRenderer();
    TypeTree tree;
    test::BuildObjectTypeTree(renderer, tree);
    const std::vector<test::NodeRow> own = test::TopFieldsFrom(tree, "m_ChunkSize");
    const std::vector<std::pair<std::string, std::string>> expected = {{"m_ChunkSize", "int3_storage"}, {"m_MaxChunkCount", "unsigned int"},
                                                                       {"m_MaxFrameAge", "unsigned int"}, {"m_SortOrder", "int"},
                                                                       {"m_MaskInteraction", "int"}};
    ASSERT_EQ(own.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(own[i].name, expected[i].first);
        EXPECT_EQ(own[i].type, expected[i].second) << own[i].name;
    }
    EXPECT_EQ(own[0].metaFlags & 0xA00000u, 0xA00000u);
    EXPECT_EQ(own[4].metaFlags & 0x4000u, 0x4000u) << "aligned after";
    EXPECT_STREQ(tree.Root().TypeName(), "TilemapRenderer");

    // A file with a chunk size of (0, -4, 7) loads as (1, 1, 7); the other values come back.
    // Free-standing renderers: the stored form names the component's game object.
    TilemapRenderer& written = Produced();
    written.SetMaxChunkCount(5);
    written.SetMaxFrameAge(9);
    written.SetSortOrder(kTilemapSortTopLeft);
    written.SetMaskInteraction(2);
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(written);
    // The chunk size is the first of the seven words after the renderer's own fields.
    const size_t chunkAt = bytes.size() - 7 * 4;
    const int32_t stored[3] = {0, -4, 7};
    std::memcpy(bytes.data() + chunkAt, stored, sizeof(stored));
    TilemapRenderer& read = Produced();
    test::ReadObjectBytes<BinaryReadTransfer>(bytes, read);
    read.CheckConsistency();
    EXPECT_EQ(read.GetChunkSize(), Vector3Int(1, 1, 7));
    EXPECT_EQ(read.GetMaxChunkCount(), 5u);
    EXPECT_EQ(read.GetMaxFrameAge(), 9u);
    EXPECT_EQ(read.GetSortOrder(), kTilemapSortTopLeft);
    EXPECT_EQ(read.GetMaskInteraction(), 2);
}

TEST_F(TilemapRendererTest, TheTilemapsMessagesMakeChunksStaleAndMoveTheBounds)
{
    FrameClock clock;
    TilemapRenderer& renderer = MakeRenderer();
    Tilemap& tilemap = *renderer.GetTilemap();
    TilemapChunk& chunk = renderer.FindOrAddChunk(-1, 0);
    chunk.builtStamp = clock.Frame();
    EXPECT_FALSE(renderer.IsChunkStale(chunk));
    // One cell: its chunk only, by floor division.
    TilemapChunk& other = renderer.FindOrAddChunk(0, 0);
    other.builtStamp = clock.Frame();
    tilemap.SendTileChanged(Vector3Int(-1, 5, 0), kTileChangeColor);
    EXPECT_TRUE(renderer.IsChunkStale(chunk));
    EXPECT_FALSE(renderer.IsChunkStale(other));
    // A cell of a chunk not cached: nothing.
    tilemap.SendTileChanged(Vector3Int(100, 100, 0), kTileChangeColor);
    EXPECT_EQ(renderer.GetChunkCount(), 2u);

    clock.Advance();
    other.builtStamp = clock.Frame() - 1;
    // Code 8 does nothing; code 2 makes every chunk stale and leaves the bounds.
    tilemap.SendTilemapChanged(8);
    EXPECT_FALSE(renderer.IsChunkStale(other));
    const AABB before = renderer.GetRenderData().localAABB;
    tilemap.SetTileAsset(Vector3Int(3, 2, 0), Asset("tile"));
    // The placement grew the bounds (code 1): the local bounds follow the tilemap's.
    const AABB grown = renderer.GetRenderData().localAABB;
    EXPECT_EQ(grown.GetCenter(), tilemap.GetLocalBounds().GetCenter());
    EXPECT_NE(grown.GetExtent(), before.GetExtent());
    EXPECT_TRUE(renderer.IsChunkStale(other));
    other.builtStamp = clock.Frame();
    tilemap.SetTilemapColor(ColorRGBA(1, 0, 0, 1));
    EXPECT_FALSE(renderer.IsChunkStale(other)) << "stale only for chunks built before this frame";
    clock.Advance();
    tilemap.SetTilemapColor(ColorRGBA(0, 1, 0, 1));
    EXPECT_TRUE(renderer.IsChunkStale(other));
    EXPECT_EQ(renderer.GetRenderData().localAABB.GetCenter(), grown.GetCenter());

    // The same order or size again makes nothing stale.
    clock.Advance();
    other.builtStamp = clock.Frame();
    clock.Advance();
    renderer.SetSortOrder(renderer.GetSortOrder());
    renderer.SetChunkSize(renderer.GetChunkSize());
    EXPECT_FALSE(renderer.IsChunkStale(other));
    // A size below 1 set at run time is clamped, as a loaded one is.
    renderer.SetChunkSize(Vector3Int(0, -3, 2));
    EXPECT_EQ(renderer.GetChunkSize(), Vector3Int(1, 1, 2));
    EXPECT_TRUE(renderer.IsChunkStale(other));
}

// The game object's notices as the component operations send them.
void Notify(GameObject& gameObject, const MessageId& message, Component* component)
{
    MessageData data;
    data.parameterType = Component::GetStaticTypeRecord();
    data.value = reinterpret_cast<intptr_t>(component);
    gameObject.SendMessage(message, data);
}

TEST_F(TilemapRendererTest, TheTilemapIsFollowedThroughAddedAndRemovedComponents)
{
    FrameClock clock;
    // The renderer brings the tilemap it needs along.
    GameObject& node = Node("plain");
    AddComponent(node, TilemapRenderer::GetStaticTypeRecord());
    TilemapRenderer& renderer = *node.QueryComponent<TilemapRenderer>();
    Tilemap* tilemap = node.QueryComponent<Tilemap>();
    ASSERT_NE(tilemap, nullptr);
    EXPECT_EQ(renderer.GetTilemap(), tilemap);
    TilemapChunk& chunk = renderer.FindOrAddChunk(0, 0);
    chunk.builtStamp = clock.Frame();
    clock.Advance();
    // Another component going changes nothing; the tilemap going clears the link, all stale.
    Notify(node, kOnDidRemoveComponentMessage, node.QueryTransform());
    EXPECT_EQ(renderer.GetTilemap(), tilemap);
    EXPECT_FALSE(renderer.IsChunkStale(chunk));
    Notify(node, kOnDidRemoveComponentMessage, tilemap);
    EXPECT_EQ(renderer.GetTilemap(), nullptr);
    EXPECT_TRUE(renderer.IsChunkStale(chunk));
    // Added while the game object is inactive: not taken; active: taken.
    node.Deactivate(kDeactivateNormal);
    Notify(node, kOnDidAddComponentMessage, tilemap);
    EXPECT_EQ(renderer.GetTilemap(), nullptr);
    node.Activate();
    Notify(node, kOnDidAddComponentMessage, tilemap);
    EXPECT_EQ(renderer.GetTilemap(), tilemap);
}

TEST_F(TilemapRendererTest, TheBoundsJobDropsTheOddNegativeScaleBit)
{
    GameObject& parent = Node("mirror");
    parent.QueryTransform()->SetLocalScale(Vector3f(-1, 1, 1));
    TilemapRenderer& renderer = MakeRenderer();
    renderer.GetGameObject().QueryTransform()->SetParent(parent.QueryTransform(), kSetParentKeepLocalPose);
    Transform& transform = *renderer.GetGameObject().QueryTransform();
    ASSERT_NE(transform.GetHierarchy()->GetCombinedScaleKind(transform.GetElementIndex()) & kScaleKindOddNegative, 0);
    TransformJobData data;
    const TransformHierarchyHandle handle{transform.GetHierarchy(), static_cast<uint32_t>(transform.GetElementIndex())};
    TilemapRenderer::UpdateTransformJob(data, &handle, nullptr, 1);
    EXPECT_EQ(renderer.GetRenderData().transformType & kScaleKindOddNegative, 0);
}

TEST_F(TilemapRendererTest, TheMaskInteractionReachesThePropertyBlock)
{
    TilemapRenderer& renderer = MakeRenderer();
    renderer.SetMaskInteraction(1);
    const ShaderPropertyStore* block = renderer.GetPropertyBlock();
    ASSERT_NE(block, nullptr);
    FastPropertyName name;
    name.SetName("_MaskInteraction");
    const int32_t entry = block->FindEntry(name.GetId(), kShaderPropertyFloat);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(block->GetFloatAt(entry), 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
