// Sprite renderers: the setters' equality rules, the size taken from the first sprite, the
// world size kept across a draw-mode switch, the bounds of each mode, the generated render data
// swapped when the sprite goes, the mask-interaction stencil states and property, the stored
// form's tree, the render node a renderer adds with its references, and the flips its vertices
// carry.
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Sprites/SpriteRenderNodes.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Records the stencil descriptors it is asked to make.
class StencilRecordingDevice : public test::HostBufferSpyDevice
{
public:
    // Notes the descriptor and then lets the base device make the state, so that callers still get
    // a usable pointer and the count of entries is the count of requests.
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        made.push_back(state);
        return HostBufferSpyDevice::CreateStencilState(state);
    }
    // Keeps the state together with its reference value, because a node's test has to show both:
    // the right table entry and reference 1.
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        set.emplace_back(state, reference);
        HostBufferSpyDevice::SetStencilState(state, reference);
    }
    // Grows over the whole life of the device. A test that counts entries clears the list first or
    // uses a device of its own.
    std::vector<GfxStencilState> made;
    std::vector<std::pair<const DeviceStencilState*, int>> set;
};

class SpriteRendererTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        // The capabilities are shared by the whole process, so they are copied whole before two of
        // them are changed. TearDown writes the copy back last, after the world and the objects
        // are gone.
        m_Caps = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().npotSupport = 2;
        GraphicsCapabilitiesInstance().maxTextureSize = 16384;
    }
    void TearDown() override
    {
        // Renderers go first, as they count as users of their sprites. The other objects follow in
        // the reverse of the order they were made, so a sprite is deleted before the texture it
        // was made from.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject);
        m_GameObjects.clear();
        RendererTestWorld::TearDown();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
        GraphicsCapabilitiesInstance() = m_Caps;
    }

    // The game object belongs to the fixture, which destroys it in TearDown; the reference is good
    // until then.
    SpriteRenderer& MakeSpriteRenderer(GameObject** outObject = nullptr)
    {
        GameObject* gameObject = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
        m_GameObjects.push_back(gameObject);
        if (outObject != nullptr)
            *outObject = gameObject;
        return *gameObject->QueryComponent<SpriteRenderer>();
    }

    template<class T>
    T& Make()
    {
        // The object is registered, so that renderers can find it by its instance ID. The fixture
        // owns it from here on and deletes it in TearDown, unless the test calls Forget first.
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    // A full-rectangle sprite of a texture of the rectangle's size.
    Sprite& MakeSprite(float width, float height, const Vector2f& pivot, float pixelsToUnits, const Vector4f& border = Vector4f(0, 0, 0, 0))
    {
        // Made before the sprite on purpose: deletion in reverse order then takes the sprite first
        // and its texture after it.
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(int32_t(width), int32_t(height), kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        Sprite& sprite = Make<Sprite>();
        sprite.AwakeFromLoad(kAwakeModeLoadedFromFile);
        // The rectangle, pivot and scale have to be set before the mesh is generated, since the
        // quad is built from them. A sprite's size in units is its pixels over pixelsToUnits: 64 x
        // 32 at 32 gives 2 x 1.
        sprite.SetRectAndPivot(Rectf(0, 0, width, height), pivot);
        sprite.SetPixelsToUnits(pixelsToUnits);
        sprite.SetBorder(border);
        SpriteRenderData& data = sprite.GetRenderData();
        data.texture = PPtr<Texture2D>(&texture);
        data.textureRect = sprite.GetRect();
        data.GenerateQuadMesh(sprite.GetRect(), sprite.GetOffset(), pixelsToUnits);
        return sprite;
    }

    // Takes an object off the list without deleting it. A test that destroys an object itself
    // calls this first, or TearDown would delete it a second time.
    void Forget(Object* object) { std::erase(m_Objects, object); }

    // The sliced and tiled meshes are written by jobs; the workers outlive every renderer.
    test::ScopedJobWorkers m_Workers{2};
    // The device whose lists the stencil tests read. The flip test makes another device current
    // for its draws and has to put this one back.
    StencilRecordingDevice device;
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
    GraphicsCapabilities m_Caps;
};

// A renderer loaded with a sprite and nothing in its material slot draws nothing: it says so
// once however often it awakes; a renderer with a material, one without a sprite, and one made
// by code (not loaded) say nothing.
TEST_F(SpriteRendererTest, ALoadedRendererWithASpriteAndNoMaterialSaysSoOnce)
{
    // There are three ways of having no material: a list of no slots, a slot holding ID 0, and a
    // slot holding an ID that no object answers to. All three have to end in the same message.
    enum class Slot
    {
        kMaterial,
        kNoSlot,
        kEmptySlot,
        kNamesNothing,
    };
    struct Row
    {
        const char* what;
        bool withSprite;
        Slot slot;
        AwakeFromLoadMode mode;
        bool said;
    };
    const Row rows[] = {
        {"a material", true, Slot::kMaterial, kAwakeModeLoadedFromFile, false},
        {"no slot", true, Slot::kNoSlot, kAwakeModeLoadedFromFile, true},
        {"an empty slot", true, Slot::kEmptySlot, kAwakeModeLoadedFromFile, true},
        {"a slot naming no object", true, Slot::kNamesNothing, kAwakeModeLoadedFromFile, true},
        {"no sprite", false, Slot::kEmptySlot, kAwakeModeLoadedFromFile, false},
        {"made by code", true, Slot::kEmptySlot, kAwakeModeDefault, false},
    };
    Material& material = Make<Material>();
    for (const Row& row : rows)
    {
        // Emptied for every row, so that what an earlier row said cannot silence this one.
        ClearLogMessageOnceSet();
        GameObject* gameObject = nullptr;
        SpriteRenderer& renderer = MakeSpriteRenderer(&gameObject);
        gameObject->SetName("Hero");
        Sprite& sprite = MakeSprite(16, 16, Vector2f(0.5f, 0.5f), 16.0f);
        sprite.SetName("hero-sprite");
        if (row.withSprite)
            renderer.SetSprite(sprite.GetInstanceID());
        // The count comes before the ID, because a slot must exist to be written.
        renderer.SetMaterialCount(row.slot == Slot::kNoSlot ? 0 : 1);
        if (row.slot == Slot::kMaterial)
            renderer.SetMaterialID(0, material.GetInstanceID());
        else if (row.slot == Slot::kEmptySlot)
            renderer.SetMaterialID(0, 0);
        else if (row.slot == Slot::kNamesNothing)
            renderer.SetMaterialID(0, 987654321);
        // Opened after the set-up, so that the count below is of what the two awakes say and
        // nothing else.
        test::LogCapture log;
        renderer.AwakeFromLoad(row.mode);
        renderer.AwakeFromLoad(row.mode);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), row.said ? 1u : 0u) << row.what;
        if (row.said)
        {
            EXPECT_EQ(records[0].message, "SpriteRenderer 'Hero' has no material: its sprite 'hero-sprite' is not drawn") << row.what;
            // The record carries the renderer's ID, not the sprite's or the game object's.
            EXPECT_EQ(records[0].instanceID, renderer.GetInstanceID()) << row.what;
            EXPECT_NE(records[0].mode & kLogModeWarning, 0) << row.what;
        }
    }
}

// A loaded draw mode that names none is drawn simple and said, a colour that is not finite is
// said, each once however often the renderer awakes; valid modes and colours (negative or bright
// ones too) and a renderer made by code say nothing.
TEST_F(SpriteRendererTest, ALoadedDrawModeOrColourItCannotHoldIsSaidOnce)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        int32_t drawMode;
        ColorRGBA color;
        AwakeFromLoadMode mode;
        std::vector<std::string> said;
        int32_t drawModeAfter;
    };
    // The modes run from 0 to 2, so 3 is the first past the end, with a huge value and the lowest
    // int beside it. The row with both faults expects two messages, the mode's before the
    // colour's. The lowest int is written as a subtraction because 2147483648 does not fit an int
    // before the minus sign is applied.
    const Row rows[] = {
        {0, {1, 1, 1, 1}, kAwakeModeLoadedFromFile, {}, 0},
        {2, {-1e30f, 4, 0, 0.5f}, kAwakeModeLoadedFromFile, {}, 2},
        {1048576, {1, 1, 1, 1}, kAwakeModeLoadedFromFile, {"has a draw mode of 1048576, which names none: it is drawn simple"}, 0},
        {-2147483647 - 1,
         {1, 1, 1, 1},
         kAwakeModeLoadedFromFile,
         {"has a draw mode of -2147483648, which names none: it is drawn simple"},
         0},
        {3,
         {1, -inf, 1, 1},
         kAwakeModeLoadedFromFile,
         {"has a draw mode of 3, which names none: it is drawn simple", "has a colour that is not finite (1, -inf, 1, 1)"},
         0},
        {0, {1, 1, 1, nan}, kAwakeModeLoadedFromFile, {"has a colour that is not finite (1, 1, 1, nan)"}, 0},
        {0, {1, 1, inf, 1}, kAwakeModeDefault, {}, 0},
    };
    Material& material = Make<Material>();
    // Once is enough for the whole table: each row has a renderer of its own and no two rows
    // expect the same text.
    ClearLogMessageOnceSet();
    for (const Row& row : rows)
    {
        GameObject* gameObject = nullptr;
        SpriteRenderer& renderer = MakeSpriteRenderer(&gameObject);
        gameObject->SetName("Hero");
        Sprite& sprite = MakeSprite(16, 16, Vector2f(0.5f, 0.5f), 16.0f);
        renderer.SetSprite(sprite.GetInstanceID());
        renderer.SetMaterialCount(1);
        renderer.SetMaterialID(0, material.GetInstanceID());
        renderer.SetColor(row.color);
        test::LogCapture log;
        for (int pass = 0; pass < 2; ++pass)
        {
            // The mode is set again before the second awake, because the first one has put an
            // unknown mode back to 0. Without this the second awake would find a valid mode and
            // its silence would prove nothing.
            renderer.SetDrawMode(static_cast<SpriteDrawMode>(row.drawMode));
            renderer.AwakeFromLoad(row.mode);
        }
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), row.said.size()) << "draw mode " << row.drawMode;
        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].message, "SpriteRenderer 'Hero' " + row.said[i]);
            EXPECT_EQ(records[i].instanceID, renderer.GetInstanceID());
            EXPECT_NE(records[i].mode & kLogModeWarning, 0);
        }
        // An unknown mode is replaced in the renderer itself, not just passed over while drawing:
        // 1048576 reads back as 0, while a valid 2 stays 2.
        EXPECT_EQ(renderer.GetDrawMode(), row.drawModeAfter) << "draw mode " << row.drawMode;
    }
}

// The first sprite is 64 x 32 pixels at 32 per unit, so the size becomes 2 x 1. The second would
// give 1 x 1, which shows whether the size was taken again. The user counts show that the renderer
// lets go of the old sprite as it takes up the new one.
TEST_F(SpriteRendererTest, TheFirstSpriteSetsTheSizeAndALaterOneKeepsIt)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& first = MakeSprite(64, 32, Vector2f(0.5f, 0.5f), 32.0f);
    Sprite& second = MakeSprite(16, 16, Vector2f(0.5f, 0.5f), 16.0f);
    renderer.SetSprite(first.GetInstanceID());
    EXPECT_EQ(renderer.GetSize(), Vector2f(2.0f, 1.0f));
    EXPECT_EQ(renderer.GetCachedSprite(), &first);
    EXPECT_EQ(first.GetUserCount(), 1u);
    renderer.SetSprite(second.GetInstanceID());
    EXPECT_EQ(renderer.GetSize(), Vector2f(2.0f, 1.0f)) << "replacing a live sprite keeps the size";
    EXPECT_EQ(first.GetUserCount(), 0u);
    EXPECT_EQ(second.GetUserCount(), 1u);
}

// Whether a setter regenerated the geometry is read from the generated data's upload flag:
// PrepareGeometry(false) clears it and a regeneration raises it again. Each measured step
// therefore needs a prepare just before it.
TEST_F(SpriteRendererTest, AThresholdChangeOfAtMostOneMillionthRegeneratesNothing)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f, Vector4f(8, 8, 8, 8));
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetSpriteTileMode(kSpriteTileModeAdaptive);
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    // Uploads the first tiled mesh. The flag has to be down here, or the rows below could not tell
    // a new change from the first one.
    ASSERT_TRUE(renderer.PrepareGeometry(false));
    ASSERT_FALSE(renderer.GetGeneratedRenderData()->IsUploadDirty());
    struct Row
    {
        float delta;
        bool regenerates;
    };
    // From 0, so that the steps are exact in float.
    for (const Row row : {Row{1e-6f, false}, Row{2e-6f, true}})
    {
        // Going back to 0 may itself count as a change, as it can from the last row's value, so
        // the prepare that follows clears the flag before the step under test.
        renderer.SetAdaptiveModeThreshold(0.0f);
        renderer.PrepareGeometry(false);
        renderer.SetAdaptiveModeThreshold(row.delta);
        EXPECT_EQ(renderer.GetGeneratedRenderData()->IsUploadDirty(), row.regenerates) << row.delta;
    }
    // Equal values of the other setters change nothing either.
    renderer.PrepareGeometry(false);
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSpriteTileMode(kSpriteTileModeAdaptive);
    EXPECT_FALSE(renderer.GetGeneratedRenderData()->IsUploadDirty());
    // Even the size it already has marks the mesh for upload, so a caller that sets the size each
    // frame pays for a new mesh each time.
    renderer.SetSize(renderer.GetSize());
    EXPECT_TRUE(renderer.GetGeneratedRenderData()->IsUploadDirty()) << "SetSize regenerates without comparing";
}

// The sprite is one unit wide, half extent 0.5, and at scale 2 covers a half extent of 1 in the
// world. Sliced at size 4 the local half extent is 2, so the scale becomes 2 x 0.5 / 2 = 0.5 and
// the world half extent is still 1.
TEST_F(SpriteRendererTest, SwitchingToSlicedKeepsTheWorldSizeThroughTheScale)
{
    GameObject* gameObject = nullptr;
    SpriteRenderer& renderer = MakeSpriteRenderer(&gameObject);
    gameObject->QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetSize(Vector2f(4.0f, 4.0f));
    // A simple renderer takes its bounds from the sprite: the size set just before is stored but
    // has no effect until the mode changes.
    EXPECT_EQ(renderer.GetRenderData().localAABB.GetExtent(), Vector3f(0.5f, 0.5f, 0.1f));
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_EQ(renderer.GetRenderData().localAABB.GetExtent(), Vector3f(2.0f, 2.0f, 0.1f));
    // The z scale stays 1, since both modes have the same depth.
    EXPECT_EQ(gameObject->QueryTransform()->GetLocalScale(), Vector3f(0.5f, 0.5f, 1.0f));
}

// With the pivot in the corner the box runs from 0 to 2 in x and from 0 to 1 in y, centred at (1,
// 0.5). The x flip mirrors it about the pivot, not about its own middle, so the centre moves to
// (-1, 0.5) and the extents stay.
TEST_F(SpriteRendererTest, SlicedBoundsFollowThePivotTheSizeAndTheFlips)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.0f, 0.0f), 32.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.SetSize(Vector2f(2.0f, 1.0f));
    renderer.SetFlipX(true);
    const AABB bounds = renderer.CalculateLocalBounds();
    EXPECT_EQ(bounds.GetCenter(), Vector3f(-1.0f, 0.5f, 0.0f));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(1.0f, 0.5f, 0.1f));
    // The setters have already written the same box into the render data, so culling does not have
    // to wait for an awake.
    EXPECT_EQ(renderer.GetRenderData().localAABB.GetCenter(), bounds.GetCenter());
    // A stored draw mode outside 0..2 draws as simple.
    renderer.SetDrawMode(static_cast<SpriteDrawMode>(7));
    // Half of the one-unit sprite again: the size of 2 x 1 counts for nothing once the mode is
    // drawn as simple.
    EXPECT_EQ(renderer.CalculateLocalBounds().GetExtent(), Vector3f(0.5f, 0.5f, 0.1f));
}

// A sliced renderer owns generated data beside its sprite's. Taking the sprite away must leave
// that data without vertices, and later changes must not replace the empty data again.
TEST_F(SpriteRendererTest, RemovingTheSpriteSwapsInAFreshGeneratedRenderDataOnce)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f, Vector4f(8, 8, 8, 8));
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.PrepareGeometry(false);
    const SpriteRenderData* generated = renderer.GetGeneratedRenderData();
    // Four vertices for each of the nine cells of a 32-pixel sprite with borders of 8, none shared
    // between cells: 9 x 4 = 36.
    ASSERT_EQ(generated->GetMeshData()->vertexData.GetVertexCount(), 36u) << "nine cells";
    // Counted before the swap. A larger number afterwards would mean that the old data was left in
    // the list, a smaller one that the fresh data was never entered.
    const size_t listed = GetGeneratedSpriteRenderDataCount();
    renderer.SetSprite(0);
    EXPECT_NE(renderer.GetGeneratedRenderData(), generated);
    EXPECT_EQ(renderer.GetGeneratedRenderData()->GetMeshData()->vertexData.GetVertexCount(), 0u);
    EXPECT_EQ(GetGeneratedSpriteRenderDataCount(), listed) << "the fresh one takes the old one's place in the list";
    const SpriteRenderData* fresh = renderer.GetGeneratedRenderData();
    // A new size asks for a new mesh, but there is no sprite to make one from, so the empty data
    // has to stay the same object.
    renderer.SetSize(Vector2f(3.0f, 3.0f));
    EXPECT_EQ(renderer.GetGeneratedRenderData(), fresh) << "an empty one is kept";
}

// Uses a device of its own, so that its list starts empty and holds just the three descriptors
// made here, in the order of the mask interactions.
TEST_F(SpriteRendererTest, StencilStatesTestAgainstReferenceOneAndThreeMakesNone)
{
    StencilRecordingDevice recording;
    ASSERT_NE(CreateMaskInteractionStencilState(recording, 0), nullptr);
    ASSERT_NE(CreateMaskInteractionStencilState(recording, 1), nullptr);
    ASSERT_NE(CreateMaskInteractionStencilState(recording, 2), nullptr);
    EXPECT_EQ(CreateMaskInteractionStencilState(recording, 3), nullptr);
    EXPECT_EQ(CreateMaskInteractionStencilState(recording, -1), nullptr);
    // Still three after five calls: for 3 and -1 the function returns null without asking the
    // device for a state.
    ASSERT_EQ(recording.made.size(), 3u);
    struct Row
    {
        uint8_t enabled, writeMask, compare;
    };
    // The reference stands on the left of the comparison. With reference 1, less-or-equal passes
    // where the stencil holds 1 or more, and greater passes where it holds 0. The write mask of 0
    // in those two rows keeps a sprite from altering the mask it is tested against.
    const Row rows[3] = {{0, 255, kGfxCompareAlways}, {1, 0, kGfxCompareLessEqual}, {1, 0, kGfxCompareGreater}};
    for (int i = 0; i < 3; ++i)
    {
        const GfxStencilState& state = recording.made[size_t(i)];
        EXPECT_EQ(state.enabled, rows[i].enabled) << i;
        EXPECT_EQ(state.readMask, 255) << i;
        EXPECT_EQ(state.writeMask, rows[i].writeMask) << i;
        EXPECT_EQ(state.front.compare, rows[i].compare) << i;
        EXPECT_EQ(state.back.compare, rows[i].compare) << i;
        // Keep on both faces: whatever the test decides, the stored stencil value stays as it was.
        EXPECT_EQ(state.front.passOperation, kGfxStencilKeep) << i;
        EXPECT_EQ(state.back.failOperation, kGfxStencilKeep) << i;
    }
    // The lookup checks its range before it reads, so a stored value of 3 gives null rather than
    // whatever lies after the table.
    EXPECT_EQ(GetMaskInteractionStencilState(3), nullptr) << "values past the table draw without a state";
}

// The values are set in turn on one renderer. The second 0 shows that the property is turned off
// again, and 5 shows that it follows any value but 0, even one that has no stencil state.
TEST_F(SpriteRendererTest, MaskInteractionEnablesTheMaterialPropertyForAnyNonZeroValue)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(32, 16, Vector2f(0.5f, 0.5f), 32.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    const int32_t name = FastPropertyName("_MaskInteractionEnabled").GetId();
    const int32_t texelSize = FastPropertyName("_MainTex_TexelSize").GetId();
    for (const int32_t value : {0, 1, 2, 0, 5})
    {
        renderer.SetMaskInteraction(value);
        // The block and the two indexes are looked up again after each change, so the test does
        // not depend on entries keeping their places.
        const ShaderPropertyStore* block = renderer.GetPropertyBlock();
        ASSERT_NE(block, nullptr);
        const int32_t floatIndex = block->FindEntry(name, kShaderPropertyFloat);
        const int32_t vectorIndex = block->FindEntry(texelSize, kShaderPropertyVector);
        ASSERT_GE(floatIndex, 0);
        ASSERT_GE(vectorIndex, 0);
        EXPECT_EQ(block->GetFloatAt(floatIndex), value != 0 ? 1.0f : 0.0f) << value;
        // One over the texture's width and height, then the width and height themselves, here for
        // 32 x 16. It has to survive each change of the mask interaction, since both properties
        // share the block.
        EXPECT_EQ(block->GetVectorAt(vectorIndex), Vector4f(1.0f / 32.0f, 1.0f / 16.0f, 32.0f, 16.0f));
    }
}

// The tree is flattened to rows, and the direct fields from "m_Sprite" onwards are taken as the
// renderer's own. A field added, removed or moved among them changes the list and so the stored
// layout.
TEST_F(SpriteRendererTest, TheStoredFormListsTheSpriteFieldsAfterTheRendererBase)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    TypeTree tree;
    test::BuildObjectTypeTree(renderer, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<test::NodeRow> own;
    bool after = false;
    for (const test::NodeRow& row : rows)
    {
        // Depth 1 is the fields of the object itself. Deeper rows, such as the parts of a colour,
        // are passed over.
        if (row.depth != 1)
            continue;
        after = after || row.name == "m_Sprite";
        if (after)
            own.push_back(row);
    }
    // The order is part of the format: the binary form has no names, so fields are read back by
    // position alone.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_Sprite", "PPtr<Sprite>"}, {"m_Color", "ColorRGBA"},   {"m_FlipX", "bool"},           {"m_FlipY", "bool"},
        {"m_DrawMode", "int"},        {"m_Size", "Vector2f"},     {"m_AdaptiveModeThreshold", "float"}, {"m_SpriteTileMode", "int"},
        {"m_WasSpriteAssigned", "bool"}, {"m_MaskInteraction", "int"}};
    ASSERT_EQ(own.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(own[i].name, expected[i].first);
        EXPECT_EQ(own[i].type, expected[i].second) << own[i].name;
    }
    // The indexes below are places in the list above: 1 is the colour, 3 the second flip, 5 the
    // size and 8 the assigned flag. Each check masks the bits it is about, so other flags on the
    // field do not disturb it.
    EXPECT_EQ(own[1].metaFlags & 0x200000u, 0x200000u) << "m_Color in flow style";
    EXPECT_EQ(own[1].metaFlags & 0x4000u, 0x4000u) << "aligned after m_Color";
    EXPECT_EQ(own[3].metaFlags & 0x4000u, 0x4000u) << "aligned after the flips";
    EXPECT_EQ(own[5].metaFlags & 0x200000u, 0x200000u) << "m_Size in flow style";
    EXPECT_EQ(own[8].metaFlags & 0x800001u, 0x800001u) << "m_WasSpriteAssigned hidden";
    EXPECT_EQ(own[8].metaFlags & 0x4000u, 0x4000u) << "aligned after m_WasSpriteAssigned";
}

// The renderer's own fields as the independent writer lays them after offset bytes of the base.
std::vector<uint8_t> StoredSpriteFields(size_t offset, const std::string& fields)
{
    // The offset matters because padding depends on where a field falls in the whole stream, not
    // in the tail alone. Error output is joined to the normal output, so a script that fails
    // leaves its message in the text that is read.
    return test::BytesFromHex(test::CommandOutput("/usr/bin/python3 " MORIX_RENDERING_TEST_FIXTURES_DIR "/sprite_stored_forms.py renderer " +
                                                  std::to_string(offset) + " " + fields + " 2>&1"));
}

// The binary stream's tail after the renderer base, against the independent writer, both ways:
// written fields byte for byte, and the writer's bytes read back, stored values outside the
// draw modes and mask interactions kept as they are.
TEST_F(SpriteRendererTest, TheStoredFieldsMatchAnIndependentWriterBothWays)
{
    // Nearly every field gets a value other than the renderer's usual one, so that two fields
    // written in the wrong order would show as a difference.
    SpriteRenderer& renderer = MakeSpriteRenderer();
    renderer.SetMaterialCount(1);
    renderer.SetColor(ColorRGBA(0.25f, 0.5f, 0.75f, 0.125f));
    renderer.SetFlipX(true);
    renderer.SetSpriteTileMode(kSpriteTileModeAdaptive);
    renderer.SetAdaptiveModeThreshold(0.25f);
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSize(Vector2f(1.5f, 2.25f));
    renderer.SetMaskInteraction(2);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(renderer);
    const std::string fields = "color_r=0.25 color_g=0.5 color_b=0.75 color_a=0.125 flip_x=1 draw_mode=2 size_x=1.5 size_y=2.25 "
                               "adaptive_threshold=0.25 tile_mode=1 mask_interaction=2";
    // The length of the base is not known beforehand, so the writer runs twice. The first run, as
    // if at offset 0, gives the length of the tail; the stream's length less that is the base; the
    // second run lays the fields at their true offset.
    const std::vector<uint8_t> guess = StoredSpriteFields(0, fields);
    ASSERT_FALSE(guess.empty());
    ASSERT_GT(written.size(), guess.size());
    const size_t base = written.size() - guess.size();
    const std::vector<uint8_t> expected = StoredSpriteFields(base, fields);
    // Confirms the guess: if the padding at the real offset had changed the length of the tail,
    // the base worked out from it would be wrong too.
    ASSERT_EQ(base + expected.size(), written.size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + std::ptrdiff_t(base), written.end()), expected);

    // The base as written, then the writer's fields: an unknown draw mode and mask interaction.
    const std::vector<uint8_t> other =
        StoredSpriteFields(base, "color_g=0.0 flip_y=1 draw_mode=7 size_x=3.0 size_y=0.5 adaptive_threshold=0.75 was_sprite_assigned=1 "
                                 "mask_interaction=5");
    // Equal lengths mean that the new tail can stand where the old one stood, after the same base
    // bytes.
    ASSERT_EQ(other.size(), expected.size());
    // The stream is put together from the renderer's own base bytes and the writer's tail, so the
    // reading side is tested on bytes that the renderer did not write itself.
    dynamic_array<uint8_t> stream;
    stream.assign(written.data(), written.data() + base);
    stream.insert(stream.end(), other.data(), other.data() + other.size());
    // Read back into the same renderer, so that the base (its game object link) stays its own.
    SpriteRenderer& read = renderer;
    // All the bytes have to be used, or the reader and writer disagree about a field or its
    // padding. No awake follows, which is why the unknown draw mode can still be seen below: an
    // awake after loading would turn it into 0.
    EXPECT_EQ(test::ReadObjectBytes(stream, read), stream.size());
    // Fields not named to the writer come out with its defaults: red, blue and alpha are 1, and
    // the x flip and tile mode are back from the values set above. The read therefore overwrote
    // the old fields.
    EXPECT_EQ(read.GetColor(), ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FALSE(read.GetFlipX());
    EXPECT_TRUE(read.GetFlipY());
    EXPECT_EQ(read.GetDrawMode(), 7) << "kept for scripts";
    EXPECT_EQ(read.GetSize(), Vector2f(3.0f, 0.5f));
    EXPECT_EQ(read.GetAdaptiveModeThreshold(), 0.75f);
    EXPECT_EQ(read.GetSpriteTileMode(), kSpriteTileModeContinuous);
    EXPECT_TRUE(read.GetWasSpriteAssigned());
    EXPECT_EQ(read.GetMaskInteraction(), 5) << "stored unchanged";
}

// Builds one node by hand, without the queue's jobs: the caller makes room for it, gives a cursor
// over the queue's own allocator, and AddRenderNode fills the entry and returns its index, or -1
// when it refuses.
TEST_F(SpriteRendererTest, ANodeCarriesTheColourFlipsAndItsOwnReferencesAndTwoMaterialsGiveNone)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    renderer.SetFlipY(true);
    renderer.SetMaskInteraction(2);
    renderer.SetMaterialCount(1);
    RenderNodeQueue queue(kMemTempAlloc);
    // The entry is raw memory until AddRenderNode has filled it. It must not be read, nor the
    // queue cleared, while an entry is still unwritten.
    queue.GetNodes().resize_uninitialized(1);
    PageAllocationCursor cursor;
    // The node's own data is taken from the queue's pages, so it lasts as long as the queue's
    // contents and needs no separate release.
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    RenderNodeFillArgs args;
    args.renderer = &renderer;
    args.cursor = &cursor;
    ASSERT_EQ(renderer.AddRenderNode(queue, args), 0);
    RenderNode& node = queue.GetNode(0);
    const auto* record = static_cast<const SpriteNodeData*>(node.customData);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->values.color[1], 0.5f);
    EXPECT_EQ(record->values.flipX, 0);
    EXPECT_EQ(record->values.flipY, 1);
    EXPECT_EQ(record->maskInteraction, 2);
    EXPECT_EQ(node.geometryKey, int32_t(sprite.GetSpriteID()));
    EXPECT_EQ(node.drawCallback, &DrawSpriteNode);
    EXPECT_EQ(record->mesh, sprite.GetRenderData().GetMeshData());
    // One reference is the sprite's and one the node's. The node needs its own because it is drawn
    // later, when the sprite may have changed.
    EXPECT_EQ(record->mesh->GetReferenceCount(), 2);
    EXPECT_EQ(record->buffers->GetReferenceCount(), 2);
    // The sprite rewrites its mesh: the node keeps the one it drew from.
    const MeshSharedData* drawn = record->mesh;
    // The mesh is shared with the node at this point, so the sprite has to write into a new one.
    // The old mesh then drops from 2 references to 1, the node's.
    sprite.GetRenderData().GenerateQuadMesh(Rectf(0, 0, 8, 8), Vector2f(0, 0), 8.0f);
    EXPECT_NE(sprite.GetRenderData().GetMeshData(), drawn);
    EXPECT_EQ(drawn->GetReferenceCount(), 1);
    // Gives back the node's references to the mesh and buffers; the last reference to the old mesh
    // goes here.
    queue.Clear();

    test::LogCapture log;
    renderer.SetMaterialCount(2);
    queue.GetNodes().resize_uninitialized(1);
    // A sprite is drawn with a single material, so a second slot makes the renderer refuse the
    // node and log why.
    EXPECT_EQ(renderer.AddRenderNode(queue, args), -1);
    // The node was never written: nothing to clean up.
    queue.GetNodes().clear();
    EXPECT_TRUE(log.Contains("Sprite has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                             "SpriteRenderer's material list."));
}
// The sprites' job builder, counting the renderers it leaves to the main thread.
std::atomic<int32_t> s_JobDeferrals{0};
// Takes the place of the real job builder and calls it, counting how far the list of deferred
// renderers grew. The difference is used because the list may not be empty on entry. Several
// workers add at once, so the total is atomic; relaxed order is enough, as it is read after the
// build has ended.
void CountingSpriteJobBuilder(RenderNodeBuildContext& context)
{
    const size_t before = context.deferred.size();
    PrepareSpriteRenderNodesJob(context);
    s_JobDeferrals.fetch_add(int32_t(context.deferred.size() - before), std::memory_order_relaxed);
}

// 2,000 renderers on four workers, every other one of a sprite not yet prepared: the job pass
// builds the ready ones and defers exactly the others, the main pass builds those; the frame
// after, nothing is left to defer. (The thread sanitizer's build runs it too.)
TEST_F(SpriteRendererTest, TheJobPassDefersOnlyTheUnreadyOfTwoThousandRenderersOnFourWorkers)
{
    test::ScopedJobWorkers workers(4);
    Sprite& ready = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    // One sprite is prepared and the other is checked to be unprepared. If both were ready there
    // would be nothing to defer and the counts below would mean nothing.
    ASSERT_TRUE(ready.PrepareRenderData(true));
    Sprite& unready = MakeSprite(16, 16, Vector2f(0.5f, 0.5f), 16.0f);
    ASSERT_FALSE(unready.IsRenderDataReady());
    std::vector<int32_t> visible;
    for (int32_t i = 0; i < 2000; ++i)
    {
        GameObject* gameObject = nullptr;
        SpriteRenderer& renderer = MakeSpriteRenderer(&gameObject);
        // A grid of 50 columns and 40 rows, so the renderers stand at different places.
        gameObject->QueryTransform()->SetPosition(Vector3f(float(i % 50), float(i / 50), 0.0f));
        renderer.SetMaterialCount(1);
        // The two sprites alternate, so ready and unready renderers lie side by side in the
        // visible list and 1,000 belong to each.
        renderer.SetSprite((i % 2 == 0 ? ready : unready).GetInstanceID());
        visible.push_back(renderer.GetSceneHandle());
    }
    // The new positions have to reach the scene's bounds before nodes are built from them.
    SyncRendererTransformsBeforeCulling();
    // The callbacks are global to the renderer type. Just the job builder is exchanged here, so
    // the main-thread builder, init and cleanup stay the real ones; the saved set is put back at
    // the end.
    const RenderNodeCallbacks saved = GetRenderNodeCallbacks(kRendererSprite);
    RegisterRenderNodeCallbacks(kRendererSprite, saved.mainThreadBuilder, &CountingSpriteJobBuilder, saved.init, saved.cleanup);
    RenderableScene& scene = GetRenderableScene();
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    // Raw pointers into the scene's arrays, so they are taken after the last renderer has been
    // added. The scene data and the visible list go under the same index, as the one gives the
    // nodes that the other's handles refer to.
    sceneData[1] = RenderNodeSceneData{scene.GetBoundsData(), scene.GetNodes().data(), scene.GetNodeCount()};
    lists[1] = RenderNodeVisibleList{visible.data(), int32_t(visible.size()), 0};
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        // Reset between builds, when no job is adding to it.
        s_JobDeferrals = 0;
        RenderNodeQueue queue(kMemTempJobAlloc);
        // The job pass and the main pass both run inside this pair of calls: the end call returns
        // when the deferred renderers have their nodes too.
        EXPECT_TRUE(EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, kRenderNodeQueueNone, nullptr)));
        EXPECT_EQ(queue.GetNodeCount(), 2000) << "frame " << frame;
        // In the first frame the main pass prepares the second sprite while it builds the deferred
        // nodes. In the next one the jobs find it ready and defer none.
        EXPECT_EQ(s_JobDeferrals.load(), frame == 0 ? 1000 : 0) << "frame " << frame;
        int32_t ofUnready = 0;
        for (int32_t n = 0; n < queue.GetNodeCount(); ++n)
        {
            const auto* record = static_cast<const SpriteNodeData*>(queue.GetNode(n).customData);
            ASSERT_NE(record, nullptr);
            // Nodes are told apart by mesh and not by index, because a deferred node need not
            // stand where its renderer stood in the visible list.
            ofUnready += record->mesh == unready.GetRenderData().GetMeshData() ? 1 : 0;
        }
        EXPECT_EQ(ofUnready, 1000) << "frame " << frame;
        // Before the queue goes out of scope, so that the nodes' references to the two sprites'
        // meshes do not pile up from frame to frame.
        queue.Clear();
    }
    RegisterRenderNodeCallbacks(kRendererSprite, saved.mainThreadBuilder, saved.jobBuilder, saved.init, saved.cleanup);
}

// The node of last frame holds its own references: the sprite destroyed under it leaves the
// node's mesh and buffers alive until the queue is cleared (the address sanitizer watches).
TEST_F(SpriteRendererTest, ASpriteDestroyedWhileANodeHoldsItsMeshLeavesTheNodeDrawable)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetMaterialCount(1);
    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodes().resize_uninitialized(1);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    RenderNodeFillArgs args;
    args.renderer = &renderer;
    args.cursor = &cursor;
    ASSERT_EQ(renderer.AddRenderNode(queue, args), 0);
    // The sprite is destroyed by the test, so it has to leave the fixture's list first.
    Forget(&sprite);
    DestroyObjectImmediate(&sprite);
    // The renderer is told of the destruction and drops its pointer, though it stays alive itself.
    EXPECT_EQ(renderer.GetCachedSprite(), nullptr);
    const auto* record = static_cast<const SpriteNodeData*>(queue.GetNode(0).customData);
    ASSERT_NE(record->mesh, nullptr);
    // Down from two: the sprite's reference went with it, so this one alone keeps the four
    // vertices in memory.
    EXPECT_EQ(record->mesh->GetReferenceCount(), 1) << "the node's own";
    EXPECT_EQ(record->mesh->vertexData.GetVertexCount(), 4u);
    ASSERT_NE(record->buffers, nullptr);
    EXPECT_EQ(record->buffers->GetReferenceCount(), 1);
    // Draws from the node's record after the sprite has gone, so a path that still went through
    // the sprite would touch freed memory.
    DrawSpriteNode(queue, 0, kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0, 0);
    queue.Clear();
}
// The pipeline's 2D material when a scriptable pipeline gives one, else the settings' sprite
// material; a sliced renderer goes back to simple drawing at its sprite's size.
Material* s_Pipeline2DMaterial = nullptr;
// A plain function pointer can carry no state, so the material comes from the global beside it.
// Kinds other than the 2D one get null, so a request for the wrong kind would not pass unseen.
Material* Pipeline2DMaterial(DefaultMaterialKind kind) { return kind == kDefaultMaterial2D ? s_Pipeline2DMaterial : nullptr; }

TEST_F(SpriteRendererTest, TheSecondResetTakesThePipelines2DMaterialBeforeTheSettingsOne)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(64, 32, Vector2f(0.5f, 0.5f), 32.0f, Vector4f(8, 8, 8, 8));
    renderer.SetSprite(sprite.GetInstanceID());
    Material& pipeline = Make<Material>();
    s_Pipeline2DMaterial = &pipeline;
    SetRenderPipelineDefaultMaterialQuery(&Pipeline2DMaterial);
    struct Row
    {
        bool withPipeline;
        InstanceID material;
    };
    for (const Row row : {Row{true, pipeline.GetInstanceID()}, Row{false, GetGraphicsSettings().GetDefaultSpriteMaterial()}})
    {
        // With no query installed there is no pipeline to ask, and the material has to come from
        // the graphics settings.
        SetRenderPipelineDefaultMaterialQuery(row.withPipeline ? &Pipeline2DMaterial : nullptr);
        // Three slots, sliced drawing and a size of 5 x 5 move everything the reset restores away
        // from its default, in both rows. The size comes back as the sprite's: 64 x 32 pixels at
        // 32 per unit is 2 x 1.
        renderer.SetMaterialCount(3);
        renderer.SetDrawMode(kSpriteDrawModeSliced);
        renderer.SetSize(Vector2f(5.0f, 5.0f));
        renderer.ResetDefaults();
        EXPECT_EQ(renderer.GetMaterialCount(), 1) << row.withPipeline;
        EXPECT_EQ(renderer.GetMaterialID(0), row.material) << row.withPipeline;
        EXPECT_EQ(renderer.GetDrawMode(), kSpriteDrawModeSimple) << row.withPipeline;
        EXPECT_EQ(renderer.GetSize(), Vector2f(2.0f, 1.0f)) << row.withPipeline;
    }
    // The query goes before the global it reads is emptied and before the fixture deletes the
    // material.
    SetRenderPipelineDefaultMaterialQuery(nullptr);
    s_Pipeline2DMaterial = nullptr;
}

// Sliced or tiled drawing of a tight-mesh sprite warns each time the mode changes to one of them.
TEST_F(SpriteRendererTest, ATightMeshSpriteWarnsWhenTheModeTurnsSlicedOrTiled)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& tight = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f, Vector4f(8, 8, 8, 8));
    // The mesh is still the quad that MakeSprite generated. Setting the bit is enough, because the
    // warning goes by the sprite's setting and not by the shape of its mesh.
    tight.GetRenderData().settingsRaw |= kSpriteSettingMeshTypeTight;
    Sprite& full = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f, Vector4f(8, 8, 8, 8));
    const std::string warning = "Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix "
                                "this, change the Mesh Type in the Sprite's import setting to Full Rect";
    struct Row
    {
        Sprite* sprite;
        SpriteDrawMode mode;
        size_t warnings;
    };
    // The rows run on one renderer, so each starts from the mode the last one left: simple to
    // sliced and sliced to tiled both warn, going back to simple does not, nor does simple to
    // simple. The last row turns to tiled with a full-rectangle sprite and stays silent.
    const Row rows[] = {{&tight, kSpriteDrawModeSliced, 1}, {&tight, kSpriteDrawModeTiled, 1}, {&tight, kSpriteDrawModeSimple, 0},
                        {&tight, kSpriteDrawModeSimple, 0}, {&full, kSpriteDrawModeTiled, 0}};
    for (const Row& row : rows)
    {
        renderer.SetSprite(row.sprite->GetInstanceID());
        // Opened after the sprite is set, so that just the change of mode is counted.
        test::LogCapture log;
        renderer.SetDrawMode(row.mode);
        EXPECT_EQ(log.Messages().size(), row.warnings) << int(row.mode);
        if (row.warnings != 0)
        {
            EXPECT_EQ(log.Messages()[0], warning);
        }
        // Depends on the sprite alone: the tight one answers no in simple mode as well.
        EXPECT_EQ(renderer.ShouldSupportTiling(), row.sprite == &full);
    }
}

// An axis whose new extent is 0 keeps its scale rather than becoming infinite.
TEST_F(SpriteRendererTest, ASwitchToAZeroExtentKeepsThatAxisScale)
{
    GameObject* gameObject = nullptr;
    SpriteRenderer& renderer = MakeSpriteRenderer(&gameObject);
    gameObject->QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    // For x the new extent is 0, and 2 x 0.5 / 0 would be infinite, so x keeps its 2. For y it is
    // 2 x 0.5 / 2 = 0.5, as in an ordinary switch.
    renderer.SetSize(Vector2f(0.0f, 4.0f));
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_EQ(gameObject->QueryTransform()->GetLocalScale(), Vector3f(2.0f, 0.5f, 1.0f));
    EXPECT_EQ(renderer.GetRenderData().localAABB.GetExtent(), Vector3f(0.0f, 2.0f, 0.1f));
}

// The stencil table comes with the device: made at graphics start and whenever a device is made,
// forgotten (with every generated mesh flagged for upload) before the device goes.
TEST_F(SpriteRendererTest, TheStencilTableIsMadeWithTheDeviceAndForgottenBeforeItGoes)
{
    // The test checks that the functions stand in the engine's callback lists and then calls them
    // directly, so no real device has to be made or destroyed.
    EXPECT_TRUE(GetEngineCallbacks().engineInitializedGraphics.Contains(&SpriteRenderer::CreateStencilStates));
    EXPECT_TRUE(GetEngineCallbacks().graphicsDeviceCreated.Contains(&SpriteRenderer::CreateStencilStates));
    EXPECT_TRUE(GetGfxDeviceCleanupCallbacks().Contains(&SpriteRenderer::ForgetDeviceResources));
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f, Vector4f(8, 8, 8, 8));
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    // Two rounds stand for two devices in turn. The second shows that the table can be made again
    // after it was forgotten, and that a mesh already uploaded once goes up again.
    for (int device_made = 0; device_made < 2; ++device_made)
    {
        device.made.clear();
        SpriteRenderer::CreateStencilStates();
        // One state for each mask interaction from 0 to 2.
        EXPECT_EQ(device.made.size(), 3u);
        for (int32_t value = 0; value < 3; ++value)
            EXPECT_NE(GetMaskInteractionStencilState(value), nullptr) << value;
        // The call with false may upload and so leaves the mesh ready. The call with true is the
        // job's, which cannot upload and succeeds only when nothing is waiting.
        ASSERT_TRUE(renderer.PrepareGeometry(false));
        EXPECT_TRUE(renderer.PrepareGeometry(true)) << "uploaded, the job pass draws it (device " << device_made << ")";
        SpriteRenderer::ForgetDeviceResources();
        for (int32_t value = 0; value < 3; ++value)
            EXPECT_EQ(GetMaskInteractionStencilState(value), nullptr) << value;
        // The generated mesh itself is still valid. Its buffers belonged to the old device, so it
        // is marked for upload, and a job has to leave the renderer to the main thread.
        EXPECT_TRUE(renderer.GetGeneratedRenderData()->IsUploadDirty());
        EXPECT_FALSE(renderer.PrepareGeometry(true)) << "due for upload to the next device";
    }
}

// Sprites never take the odd-negative-scale path: their bounds job clears the flag that a mesh
// renderer of the same mirrored transform keeps.
TEST_F(SpriteRendererTest, TheWorldBoundsJobClearsTheOddNegativeScaleFlag)
{
    GameObject* gameObject = nullptr;
    SpriteRenderer& renderer = MakeSpriteRenderer(&gameObject);
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    gameObject->QueryTransform()->SetPosition(Vector3f(3.0f, 1.0f, 0.0f));
    // One negative axis out of three mirrors the object, which is what the flag stands for; two
    // negative axes would amount to a rotation.
    gameObject->QueryTransform()->SetLocalScale(Vector3f(-2.0f, 1.0f, 1.0f));
    MeshRenderer& mirrored = MakeRenderer("Mirrored");
    mirrored.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(-2.0f, 1.0f, 1.0f));
    SyncRendererTransformsBeforeCulling();
    // A check of the test itself: the mesh renderer must carry the flag for this scale, or its
    // absence from the sprite would show nothing.
    ASSERT_NE(mirrored.GetRenderData().transformType & 4, 0) << "the scale is an odd negative one";
    EXPECT_EQ(renderer.GetRenderData().transformType & 4, 0);
    // Apart from that one bit the two agree, so the sprite's job clears it without losing the rest
    // of the transform's type.
    EXPECT_EQ(renderer.GetRenderData().transformType, mirrored.GetRenderData().transformType & ~4);
    EXPECT_EQ(renderer.GetRenderData().worldAABB.GetCenter(), Vector3f(3.0f, 1.0f, 0.0f));
    // Extents take the size of the scale without its sign: 0.5 x 2 = 1 in x, with 0.5 and 0.1
    // unchanged.
    EXPECT_EQ(renderer.GetRenderData().worldAABB.GetExtent(), Vector3f(1.0f, 0.5f, 0.1f));
}

// A material whose records are not built yet cannot be filled on a job: the job pass defers the
// renderer and the main pass builds its node with the material (building its records).
TEST_F(SpriteRendererTest, AMaterialNotReadyOnAJobDefersItsRendererToTheMainPass)
{
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    // The sprite is prepared beforehand, so that the material is the one possible reason to defer.
    ASSERT_TRUE(sprite.PrepareRenderData(true));
    Material& fresh = Make<Material>();
    std::vector<int32_t> visible;
    std::vector<SpriteRenderer*> renderers;
    for (int32_t i = 0; i < 3; ++i)
    {
        SpriteRenderer& renderer = MakeSpriteRenderer();
        renderer.SetMaterialCount(1);
        // The renderer in the middle alone gets the fresh material. The other two have an empty
        // slot, which a job can fill without building anything.
        renderer.SetMaterialID(0, i == 1 ? fresh.GetInstanceID() : 0);
        renderer.SetSprite(sprite.GetInstanceID());
        visible.push_back(renderer.GetSceneHandle());
        renderers.push_back(&renderer);
    }
    SyncRendererTransformsBeforeCulling();
    // The try form returns null instead of building the records, which is how a job can ask
    // without changing the material. It must be null here, or no renderer would be deferred.
    ASSERT_EQ(fresh.TryAcquireSharedData(), nullptr) << "the fixture needs a material not ready for jobs";
    const RenderNodeCallbacks saved = GetRenderNodeCallbacks(kRendererSprite);
    RegisterRenderNodeCallbacks(kRendererSprite, saved.mainThreadBuilder, &CountingSpriteJobBuilder, saved.init, saved.cleanup);
    RenderableScene& scene = GetRenderableScene();
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    sceneData[1] = RenderNodeSceneData{scene.GetBoundsData(), scene.GetNodes().data(), scene.GetNodeCount()};
    lists[1] = RenderNodeVisibleList{visible.data(), int32_t(visible.size()), 0};
    s_JobDeferrals = 0;
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_TRUE(EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, kRenderNodeQueueNone, nullptr)));
    EXPECT_EQ(s_JobDeferrals.load(), 1) << "only the renderer of the material not ready";
    ASSERT_EQ(queue.GetNodeCount(), 3) << "deferred, never dropped";
    // By now the main pass has built the records, so this returns the same ones that the node was
    // given. It also takes a reference, which is released after the loop.
    SharedMaterialData* freshData = fresh.AcquireSharedData();
    int32_t withFresh = 0;
    for (int32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        // The two renderers with an empty slot still have one material entry each, so the entry
        // can be read in all three nodes.
        ASSERT_EQ(node.materialCount, 1);
        withFresh += node.materials[0].sharedData == freshData ? 1 : 0;
    }
    freshData->Release();
    EXPECT_EQ(withFresh, 1) << "the main pass fills the material";
    queue.Clear();
    RegisterRenderNodeCallbacks(kRendererSprite, saved.mainThreadBuilder, saved.jobBuilder, saved.init, saved.cleanup);
}

// A dynamic batch bakes colour and flips into its vertices: the batch draw sets the neutral
// "_RendererColor" and "_Flip" globals over whatever was there.
TEST_F(SpriteRendererTest, ABatchDrawSetsTheNeutralRendererColourAndFlip)
{
    // The context is global, so the test makes one only if there is none and destroys just the one
    // it made.
    const bool ownsContext = GetGlobalShaderPassContext() == nullptr;
    if (ownsContext)
        CreateGlobalShaderPassContext();
    ShaderPropertyStore& globals = GetGlobalShaderPassContext()->properties;
    const int32_t color = FastPropertyName("_RendererColor").GetId();
    const int32_t flip = FastPropertyName("_Flip").GetId();
    // Neither value is neutral in any component the draw must write: the colour has no 1, and the
    // flip's last two components are 3 where 0 is expected. Values merely left in place would
    // therefore be seen.
    globals.SetVector(color, Vector4f(0.5f, 0.25f, 0.0f, 0.5f), kShaderPropertyFlagsNone);
    globals.SetVector(flip, Vector4f(-1.0f, -1.0f, 3.0f, 3.0f), kShaderPropertyFlagsNone);
    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetMaterialCount(1);
    // The renderer's own colour and flip are not neutral either, so the globals cannot come out
    // right by being copied from it.
    renderer.SetColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    renderer.SetFlipX(true);
    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodes().resize_uninitialized(1);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    RenderNodeFillArgs args;
    args.renderer = &renderer;
    args.cursor = &cursor;
    ASSERT_EQ(renderer.AddRenderNode(queue, args), 0);
    // A batch of a single entry for node 0, which is enough: the globals are set for the batch and
    // not for a number of nodes.
    const BatchEntry entry{0, 0};
    RenderNodeBatchContext context;
    context.allowDynamicBatching = true;
    DrawSpriteNodeBatch(queue, &entry, 1, context, kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0);
    const int32_t colorIndex = globals.FindEntry(color, kShaderPropertyVector);
    const int32_t flipIndex = globals.FindEntry(flip, kShaderPropertyVector);
    ASSERT_GE(colorIndex, 0);
    ASSERT_GE(flipIndex, 0);
    EXPECT_EQ(globals.GetVectorAt(colorIndex), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(globals.GetVectorAt(flipIndex), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    queue.Clear();
    if (ownsContext)
        DestroyGlobalShaderPassContext();
}
// An awake outside loading takes the sprite's size when none was assigned and keeps the world
// size when the draw mode differs from the one the last awake saw; an awake of a load does
// neither.
TEST_F(SpriteRendererTest, AnAwakeOutsideLoadingTakesTheSpritesSizeAndKeepsTheWorldSizeOfANewMode)
{
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f, Vector4f(8, 8, 8, 8));
    struct Row
    {
        AwakeFromLoadMode mode;
        Vector2f size;
        Vector3f scale;
    };
    // Sliced at (4, 4) read from a file over a renderer at scale (2, 2, 1): the bounds the awake
    // finds have extent 2, the sprite's size gives 0.5.
    const Row rows[] = {{kAwakeModeDefault, Vector2f(1.0f, 1.0f), Vector3f(8.0f, 8.0f, 1.0f)},
                        {kAwakeModeLoadedFromFile, Vector2f(4.0f, 4.0f), Vector3f(2.0f, 2.0f, 1.0f)}};
    for (const Row& row : rows)
    {
        GameObject* gameObject = nullptr;
        SpriteRenderer& renderer = MakeSpriteRenderer(&gameObject);
        Transform& transform = *gameObject->QueryTransform();
        transform.SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
        // The base bytes come from this renderer, so that reading them back keeps its link to its
        // own game object.
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(renderer);
        // The assigned flag is not named, so the writer stores it as false. That is what lets the
        // awake take the sprite's size in the first row.
        const std::string fields = "sprite_file=" + std::to_string(sprite.GetInstanceID()) + " draw_mode=1 size_x=4.0 size_y=4.0";
        const std::vector<uint8_t> guess = StoredSpriteFields(0, fields);
        ASSERT_GT(written.size(), guess.size());
        // The tail's length from the first run gives the base, and the second run then lays the
        // fields out at that offset.
        const size_t base = written.size() - guess.size();
        const std::vector<uint8_t> stored = StoredSpriteFields(base, fields);
        dynamic_array<uint8_t> stream;
        stream.assign(written.data(), written.data() + base);
        stream.insert(stream.end(), stored.data(), stored.data() + stored.size());
        // Reading fills the fields and no more: the mode is already sliced, while the renderer has
        // not yet looked up its sprite or adapted its scale. That is left to the awake below.
        ASSERT_EQ(test::ReadObjectBytes(stream, renderer), stream.size());
        ASSERT_EQ(renderer.GetSprite(), sprite.GetInstanceID());
        ASSERT_EQ(renderer.GetDrawMode(), kSpriteDrawModeSliced);
        ASSERT_FALSE(renderer.GetWasSpriteAssigned());

        renderer.AwakeFromLoad(row.mode);
        EXPECT_EQ(renderer.GetCachedSprite(), &sprite) << row.mode;
        EXPECT_EQ(renderer.GetSize(), row.size) << row.mode;
        EXPECT_EQ(transform.GetLocalScale(), row.scale) << row.mode;
        // Set by both kinds of awake, also by the one that did not take the size. This is why the
        // later awake leaves the loaded 4 x 4 as it is.
        EXPECT_TRUE(renderer.GetWasSpriteAssigned()) << row.mode;
        ASSERT_TRUE(renderer.PrepareGeometry(false));
        EXPECT_EQ(renderer.GetGeneratedRenderData()->GetMeshData()->vertexData.GetVertexCount(), 36u) << "nine cells";

        // The next awake outside loading sees the same mode: the scale stays.
        renderer.AwakeFromLoad(kAwakeModeDefault);
        EXPECT_EQ(renderer.GetSize(), row.size) << "assigned: the size stays";
        EXPECT_EQ(transform.GetLocalScale(), row.scale) << "the mode did not change";
    }
}

// A pass outside the visible lists (a command buffer) adds no node for a mesh that is not one
// sub-mesh with vertices and indices, and says nothing.
TEST_F(SpriteRendererTest, ASingleNodeNeedsOneSubMeshWithVerticesAndIndicesAndFailsSilently)
{
    struct Row
    {
        const char* name;
        bool twoSubMeshes;
        bool noVertices;
        int32_t node;
    };
    const Row rows[] = {{"one quad", false, false, 0}, {"two sub-meshes", true, false, -1}, {"no vertices", false, true, -1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SpriteRenderer& renderer = MakeSpriteRenderer();
        Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
        if (row.twoSubMeshes)
        {
            // The writable mesh comes with a reference for the caller, which is released once the
            // second sub-mesh has been added.
            MeshSharedData* mesh = sprite.GetRenderData().GetWritableMeshData();
            mesh->subMeshes.push_back(mesh->subMeshes[0]);
            ReleaseMeshSharedData(mesh);
        }
        if (row.noVertices)
            sprite.GetRenderData().SetVertices(nullptr, 0, sprite);
        renderer.SetSprite(sprite.GetInstanceID());
        renderer.SetMaterialCount(1);
        RenderNodeQueue queue(kMemTempAlloc);
        queue.GetNodes().resize_uninitialized(1);
        PageAllocationCursor cursor;
        PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
        RenderNodeFillArgs args;
        args.renderer = &renderer;
        args.cursor = &cursor;
        // Opened just before the call, so that a message from making the sprite would not count as
        // one from the refusal. A renderer with two materials logs its refusal; a mesh of the
        // wrong shape does not.
        test::LogCapture log;
        const int32_t index = renderer.AddRenderNode(queue, args);
        EXPECT_EQ(index, row.node);
        EXPECT_TRUE(log.Messages().empty());
        // A node refused was never written: nothing to clean up.
        if (index < 0)
            queue.GetNodes().clear();
        // Releases the references of the node that was written; after a refusal the list is
        // already empty.
        queue.Clear();
    }
}
// A node's mask interaction sets its stencil state against reference 1; none sets nothing, and
// a stored value outside the table leaves the pass's state as it is.
TEST_F(SpriteRendererTest, ANodeSetsTheStencilStateOfItsMaskInteractionOnly)
{
    // The table has to exist before a node is drawn, or the rows that should set a state would
    // find null.
    SpriteRenderer::CreateStencilStates();
    Sprite& sprite = MakeSprite(32, 32, Vector2f(0.5f, 0.5f), 32.0f);
    struct Row
    {
        int32_t interaction;
        bool sets;
    };
    // Interaction 0 has a state in the table as well, yet the node must not set it; 3 and -1 have
    // none. All three therefore leave the device's list empty.
    for (const Row row : {Row{0, false}, Row{1, true}, Row{2, true}, Row{3, false}, Row{-1, false}})
    {
        SpriteRenderer& renderer = MakeSpriteRenderer();
        renderer.SetSprite(sprite.GetInstanceID());
        renderer.SetMaterialCount(1);
        renderer.SetMaskInteraction(row.interaction);
        RenderNodeQueue queue(kMemTempAlloc);
        queue.GetNodes().resize_uninitialized(1);
        PageAllocationCursor cursor;
        PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
        RenderNodeFillArgs args;
        args.renderer = &renderer;
        args.cursor = &cursor;
        ASSERT_EQ(renderer.AddRenderNode(queue, args), 0);
        // The list still holds what the last row's draw set, so it is emptied just before this
        // one.
        device.set.clear();
        DrawSpriteNode(queue, 0, kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0, 0);
        if (row.sets)
        {
            ASSERT_EQ(device.set.size(), 1u) << row.interaction;
            EXPECT_EQ(device.set[0].first, GetMaskInteractionStencilState(row.interaction));
            EXPECT_NE(device.set[0].first, nullptr);
            // The reference that the table's comparisons are written for.
            EXPECT_EQ(device.set[0].second, 1);
        }
        else
        {
            EXPECT_TRUE(device.set.empty()) << row.interaction;
        }
        queue.Clear();
    }
    // The table is global and its states belong to this fixture's device, so it is forgotten
    // before the device goes.
    SpriteRenderer::ForgetDeviceResources();
}
// The flips as the dynamic geometry's vertices carry them, drawn alone (in the node's own space)
// and as one dynamic batch of four renderers, one of each flip (in world space). The sprite is
// 2 x 1 units with its pivot at (1/4, 1/8), so that a mirror about either axis moves every
// corner. Each vertex's texture coordinate names its corner of the unflipped quad,
// ((u - 1/4) * 2, v - 1/8); the flips negate that corner's x and y in the renderer's space, and
// leave the texture coordinates where they were.
TEST_F(SpriteRendererTest, EachFlipMirrorsTheWrittenCornersAboutItsOwnAxisAloneAndInADynamicBatch)
{
    // At 16 pixels per unit the quad runs from -0.5 to 1.5 in x and from -0.125 to 0.875 in y.
    // With a centred pivot a flip would give the same set of corners and could be told only by its
    // texture coordinates.
    Sprite& sprite = MakeSprite(32, 16, Vector2f(0.25f, 0.125f), 16.0f);
    struct Flip
    {
        const char* name;
        bool x;
        bool y;
    };
    const Flip flips[] = {{"no flip", false, false}, {"flip X", true, false}, {"flip Y", false, true}, {"flip X and Y", true, true}};
    // The places differ in all three coordinates, z included, so a vertex moved by another
    // renderer's transform would be off by far more than the tolerance.
    const Vector3f places[] = {{3.0f, -2.0f, 0.0f}, {-5.0f, 4.0f, 1.0f}, {0.5f, 7.0f, -1.0f}, {-9.0f, -6.0f, 2.0f}};
    std::vector<SpriteRenderer*> renderers;
    for (int32_t i = 0; i < 4; ++i)
    {
        GameObject* gameObject = nullptr;
        SpriteRenderer& renderer = MakeSpriteRenderer(&gameObject);
        gameObject->QueryTransform()->SetPosition(places[i]);
        renderer.SetSprite(sprite.GetInstanceID());
        renderer.SetMaterialCount(1);
        renderer.SetFlipX(flips[i].x);
        renderer.SetFlipY(flips[i].y);
        renderers.push_back(&renderer);
    }
    // The nodes copy the world matrix that this writes, so it comes after the last position is set
    // and before the first node is added.
    SyncRendererTransformsBeforeCulling();
    RenderNodeQueue queue(kMemTempAlloc);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    for (int32_t i = 0; i < 4; ++i)
    {
        // One node more at a time: a refused one leaves no unwritten node to clean up.
        queue.GetNodes().resize_uninitialized(size_t(i) + 1);
        RenderNodeFillArgs args;
        args.renderer = renderers[size_t(i)];
        args.cursor = &cursor;
        // Tells the renderer which entry to fill; the same index comes back from the call.
        args.nodeIndex = i;
        ASSERT_EQ(renderers[size_t(i)]->AddRenderNode(queue, args), i);
        const Matrix4x4f& world = queue.GetNode(i).renderData.worldMatrix;
        EXPECT_EQ(Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)), places[i]) << flips[i].name;
    }
    // The layout the three channels give when packed together: 12 bytes of position, 4 of colour
    // and 8 of texture coordinates. The draws' stride is checked against its size before any
    // vertex is read through it.
    struct Written
    {
        Vector3f position;
        uint32_t color;
        Vector2f uv;
    };
    // The vertices of one node, against the closed form above, moved by its place.
    const auto expectFlipped = [](const test::RecordedChunkDraw& draw, uint32_t first, const Flip& flip, const Vector3f& place) {
        SCOPED_TRACE(flip.name);
        int corners = 0;
        for (uint32_t v = first; v < first + 4; ++v)
        {
            const Written vertex = draw.VertexAt<Written>(v);
            // Takes the corner back from its texture coordinate: u = 1 gives (1 - 0.25) x 2 = 1.5
            // and u = 0 gives -0.5. With the x flip the vertex with u = 1 must therefore lie at
            // -1.5.
            const float x = (vertex.uv.x - 0.25f) * 2.0f;
            const float y = vertex.uv.y - 0.125f;
            EXPECT_TRUE(vertex.uv.x == 0.0f || vertex.uv.x == 1.0f) << vertex.uv.x;
            EXPECT_TRUE(vertex.uv.y == 0.0f || vertex.uv.y == 1.0f) << vertex.uv.y;
            // The corner's number is u + 2v, from 0 to 3, and sets one bit. Four vertices fill all
            // four bits only if no corner is repeated.
            corners |= 1 << (int(vertex.uv.x) + 2 * int(vertex.uv.y));
            EXPECT_NEAR(vertex.position.x, place.x + (flip.x ? -x : x), 1e-5f) << "vertex " << v;
            EXPECT_NEAR(vertex.position.y, place.y + (flip.y ? -y : y), 1e-5f) << "vertex " << v;
            EXPECT_NEAR(vertex.position.z, place.z, 1e-5f) << "vertex " << v;
        }
        EXPECT_EQ(corners, 0xF) << "each corner of the texture once";
    };

    test::ChunkSpyDevice chunks;
    // The vertex layouts are made after this device becomes current and reset before the fixture's
    // is put back, so that none outlives the device it was made on.
    SetCurrentGfxDevice(&chunks);
    CreatePredefinedVertexLayouts();
    const uint32_t channels = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0;
    // Four draws of one node each, then one batch of all four, so the fifth recorded draw is the
    // batch.
    for (int32_t i = 0; i < 4; ++i)
        DrawSpriteNode(queue, i, channels, 0);
    const BatchEntry entries[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    RenderNodeBatchContext context;
    context.allowDynamicBatching = true;
    DrawSpriteNodeBatch(queue, entries, 4, context, channels);
    ResetPredefinedVertexLayouts();
    SetCurrentGfxDevice(&device);

    const std::vector<test::RecordedChunkDraw>& draws = chunks.Chunks().draws;
    // Five and not eight: the four nodes of the batch went out in a single draw.
    ASSERT_EQ(draws.size(), 5u);
    for (int32_t i = 0; i < 4; ++i)
    {
        ASSERT_EQ(draws[i].vertexStride, sizeof(Written));
        ASSERT_EQ(draws[i].vertexCount, 4u);
        // A node drawn alone has its vertices in its own space, with the place left to the world
        // matrix, so they are expected around the origin.
        expectFlipped(draws[i], 0, flips[i], Vector3f(0.0f, 0.0f, 0.0f));
    }
    const test::RecordedChunkDraw& batch = draws[4];
    ASSERT_EQ(batch.vertexStride, sizeof(Written));
    ASSERT_EQ(batch.vertexCount, 16u);
    // A batch shares one world matrix, so its vertices already carry their renderer's place. They
    // follow the order of the entries, four to a node: node 2 begins at vertex 8.
    for (uint32_t i = 0; i < 4; ++i)
        expectFlipped(batch, 4 * i, flips[i], places[i]);
    queue.Clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
