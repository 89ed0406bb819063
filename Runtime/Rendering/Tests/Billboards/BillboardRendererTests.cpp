// Billboard renderers: following the asset (bounds, destruction, unlinking), the transform
// update (scales, the turn about the vertical axis, world bounds without rotation) and the
// render node with its own reference to the geometry.
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/Math/Rotations.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds a game object with a billboard renderer, links it to an asset by instance ID, changes the
// transform or the asset, and reads back what the renderer or a queued node then holds. Local
// bounds follow the asset at once, while the scales, rotation and matrix are read after
// GetWorldAABB, which runs the transform update. Objects from Make are deleted at tear-down, so a
// test that deletes one earlier must call Forget for it. Game objects are destroyed by the tests
// themselves.
class BillboardRendererTest : public test::RendererTestWorld
{
protected:
    void TearDown() override
    {
        // The base fixture finishes first, so the assets and materials are still alive while it
        // tears down.
        RendererTestWorld::TearDown();
        for (Object* object : m_Objects)
            Object::Delete(object);
    }

    // The returned reference belongs to the game object and dies with it; outObject is for tests
    // that move or destroy that object.
    BillboardRenderer& MakeBillboard(GameObject** outObject = nullptr)
    {
        GameObject* gameObject = CreateGameObject("Billboard", "Transform", "BillboardRenderer", nullptr);
        m_GameObjects.push_back(gameObject);
        if (outObject != nullptr)
            *outObject = gameObject;
        return *gameObject->QueryComponent<BillboardRenderer>();
    }

    template<class T>
    T& Make()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        object->Reset();
        m_Objects.push_back(object);
        return *object;
    }

    // Width 2, height 4, bottom 1: local centre (0, 3, 0), extent (1, 2, 1).
    BillboardAsset& MakeAsset(bool withMaterial = true)
    {
        BillboardAsset& asset = Make<BillboardAsset>();
        // The asset spans y from 1 to 1 + 4 = 5, which gives centre 3 and half height 2; half the
        // width, 1, is used for z as well as x.
        asset.SetWidth(2.0f);
        asset.SetHeight(4.0f);
        asset.SetBottom(1.0f);
        if (withMaterial)
            asset.SetMaterial(Make<Material>().GetInstanceID());
        return asset;
    }

    // Takes out an object that the test deletes itself; left in the list, it would be deleted a
    // second time in TearDown.
    void Forget(Object* object) { std::erase(m_Objects, object); }

    void TearDownObjects()
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject);
        m_GameObjects.clear();
    }

    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;

public:
    ~BillboardRendererTest() override = default;
};

TEST_F(BillboardRendererTest, WorldScaleGivesWidthAndHeightScalesAndTheBoundsIgnoreDepthScale)
{
    GameObject* gameObject = nullptr;
    BillboardRenderer& renderer = MakeBillboard(&gameObject);
    BillboardAsset& asset = MakeAsset();
    renderer.SetBillboard(asset.GetInstanceID());
    EXPECT_EQ(renderer.GetRenderData().localAABB, AABB(Vector3f(0, 3, 0), Vector3f(1, 2, 1)));
    Transform* transform = gameObject->QueryTransform();
    transform->SetPosition(Vector3f(10.0f, 20.0f, 30.0f));
    transform->SetLocalScale(Vector3f(2.0f, 3.0f, 5.0f));
    const AABB world = renderer.GetWorldAABB();
    EXPECT_EQ(renderer.GetWidthScale(), 2.0f);
    EXPECT_EQ(renderer.GetHeightScale(), 3.0f);
    // The local centre is scaled before the move: y = 20 + 3 * 3 = 29. The extent is 1 * 2, 2 * 3
    // and 1 * 2, so the z factor 5 appears nowhere.
    EXPECT_EQ(world.GetCenter(), Vector3f(10.0f, 29.0f, 30.0f));
    EXPECT_EQ(world.GetExtent(), Vector3f(2.0f, 6.0f, 2.0f)) << "x and z from the x scale, y from the y scale";
    const Matrix4x4f& matrix = renderer.GetRenderData().worldMatrix;
    EXPECT_EQ(matrix.Get(2, 2), 2.0f) << "the depth scale is the width scale";
    EXPECT_EQ(matrix.Get(1, 3), 20.0f);
    DestroyObjectImmediate(gameObject);
    std::erase(m_GameObjects, gameObject);
}

TEST_F(BillboardRendererTest, TheTurnAboutTheVerticalAxisIsWrappedIntoOneTurnWithoutRotatingTheMatrix)
{
    GameObject* gameObject = nullptr;
    BillboardRenderer& renderer = MakeBillboard(&gameObject);
    struct Case
    {
        float degrees;
        float expected;
    };
    // Negative turns gain a full one: -90 degrees is -1.5707964 + 6.2831855 = 4.712389.
    const Case cases[] = {{0.0f, 0.0f}, {90.0f, 1.5707964f}, {-90.0f, 4.712389f}, {180.0f, 3.1415927f}, {-45.0f, 5.4977875f}};
    for (const Case& c : cases)
    {
        gameObject->QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), c.degrees * 0.017453292f));
        // The result is dropped; the call is made so that the transform update has run before the
        // rotation and the matrix are read.
        renderer.GetWorldAABB();
        EXPECT_NEAR(renderer.GetRotation(), c.expected, 2e-6f) << c.degrees;
        // A matrix that carried the turn would have plus or minus 1 here at 90 degrees, and 0 at
        // (0, 0).
        EXPECT_EQ(renderer.GetRenderData().worldMatrix.Get(0, 2), 0.0f) << "no rotation in the matrix";
        EXPECT_EQ(renderer.GetRenderData().worldMatrix.Get(2, 0), 0.0f);
        EXPECT_FLOAT_EQ(renderer.GetRenderData().worldMatrix.Get(0, 0), 1.0f);
    }
    DestroyObjectImmediate(gameObject);
    std::erase(m_GameObjects, gameObject);
}

TEST(BillboardRendererWrap, ATinyNegativeAngleWrapsToZeroNotAFullTurn)
{
    // Floats near 6.28 are about 4.8e-7 apart, so -1e-8 + 6.2831855 rounds back to 6.2831855. That
    // is a full turn and lies outside the range, so it has to become 0.
    EXPECT_EQ(BillboardRenderer::WrapRotation(-1e-8f), 0.0f);
    EXPECT_EQ(BillboardRenderer::WrapRotation(6.2831855f), 0.0f);
    EXPECT_FLOAT_EQ(BillboardRenderer::WrapRotation(-1.5707964f), 4.712389f);
    EXPECT_FLOAT_EQ(BillboardRenderer::WrapRotation(7.0f), 7.0f - 6.2831855f);
}

TEST_F(BillboardRendererTest, ANodeNeedsALoadableMaterialAndKeepsItsOwnGeometry)
{
    GameObject* gameObject = nullptr;
    BillboardRenderer& renderer = MakeBillboard(&gameObject);
    BillboardAsset& bare = MakeAsset(false);
    renderer.SetBillboard(bare.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        queue.AddRenderer(renderer);
        EXPECT_EQ(queue.GetNodeCount(), 0) << "no material, no node";
    }
    bare.SetMaterial(987654);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        queue.AddRenderer(renderer);
        EXPECT_EQ(queue.GetNodeCount(), 0) << "a material that cannot be loaded, no node";
    }

    BillboardAsset& asset = MakeAsset();
    renderer.SetBillboard(asset.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    gameObject->QueryTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    renderer.GetWorldAABB();
    RenderNodeQueue queue(kMemTempAlloc);
    queue.AddRenderer(renderer);
    ASSERT_EQ(queue.GetNodeCount(), 1);
    const auto* record = static_cast<const BillboardNodeData*>(queue.GetNode(0).customData);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->widthScale, 2.0f);
    EXPECT_EQ(record->heightScale, 3.0f);
    EXPECT_EQ(record->rendererInstanceID, renderer.GetInstanceID());
    EXPECT_EQ(record->data, &asset.GetData());
    // Up to here the node and the asset share one data block, as the pointer check shows. A width
    // change must therefore give the asset a new block and leave the old one to the node; an edit
    // in place would turn the node's 2 into 8.
    asset.SetWidth(8.0f);
    EXPECT_EQ(record->data->width, 2.0f) << "the node keeps the geometry it was built with";
    EXPECT_EQ(renderer.GetRenderData().localAABB.GetExtent().x, 4.0f) << "the renderer follows the change";
    // Drops the node while its renderer still exists; the queue itself lives until the end of the
    // test.
    queue.Clear();
    DestroyObjectImmediate(gameObject);
    std::erase(m_GameObjects, gameObject);
}

TEST_F(BillboardRendererTest, ADestroyedAssetZeroesTheBoundsAndADestroyedRendererUnlinks)
{
    GameObject* first = nullptr;
    GameObject* second = nullptr;
    BillboardRenderer& kept = MakeBillboard(&first);
    BillboardRenderer& dropped = MakeBillboard(&second);
    BillboardAsset& asset = MakeAsset();
    kept.SetBillboard(asset.GetInstanceID());
    dropped.SetBillboard(asset.GetInstanceID());
    EXPECT_EQ(asset.GetListenerCount(), 2u);
    // The asset must not call a renderer that has gone.
    DestroyObjectImmediate(second);
    std::erase(m_GameObjects, second);
    EXPECT_EQ(asset.GetListenerCount(), 1u);
    asset.SetWidth(6.0f);
    EXPECT_EQ(kept.GetRenderData().localAABB.GetExtent().x, 3.0f);

    Forget(&asset);
    Object::Delete(&asset);
    // No update call on the renderer comes between the deletion and these checks, so the deletion
    // itself has to clear its pointer and its bounds.
    EXPECT_EQ(kept.GetCachedAsset(), nullptr);
    EXPECT_EQ(kept.GetRenderData().localAABB, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    EXPECT_EQ(kept.GetWorldAABB().GetExtent(), Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemTempAlloc);
    queue.AddRenderer(kept);
    EXPECT_EQ(queue.GetNodeCount(), 0) << "gone from the next frame on";
    DestroyObjectImmediate(first);
    std::erase(m_GameObjects, first);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
