// The canvas's property setters: every clamp and every case they ignore, what they tell the
// hierarchy below, and the root list's order (insertion of overlays, re-sorting on changes).

#include "Modules/UI/Canvas/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Tests/UITestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CanvasProperties = test::UITest;

// Drives the setters on a root canvas and on one nested below it, then reads the values back
// through both, because several properties belong to the root alone. A change that is accepted
// shows up in one of three places: the spy's count of dimension messages, the dirty flags of the
// instruction list, or the order of the manager's root list, which the tests read through
// RootOrder. The sorting tests depend on their order of steps, since a setter on a listed canvas
// can re-sort the list and hide how a canvas was inserted.
TEST_F(CanvasProperties, ScaleFactorAndPixelsPerUnitFloorAndIgnoreRepeats)
{
    Canvas& root = MakeCanvas("root", nullptr, "CanvasMessageSpy");
    Canvas& nested = MakeCanvas("nested", &root);
    test::CanvasMessageSpy& spy = *root.GetGameObject().QueryComponent<test::CanvasMessageSpy>();
    struct Row
    {
        float argument;
        float stored;
        int messages;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows run in order against one stored value. 0 is raised to 0.0001 and counts as a
    // change; -3 is raised to the same 0.0001 and is silent, so the comparison comes after the
    // floor. NaN leaves the 2 in place.
    const Row rows[] = {{0.0f, 0.0001f, 1}, {0.0f, 0.0001f, 0}, {-3.0f, 0.0001f, 0}, {2.0f, 2.0f, 1}, {2.0f, 2.0f, 0}, {nan, 2.0f, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.argument);
        const int before = spy.dimensionsChanged;
        nested.SetScaleFactor(row.argument); // the root's value
        EXPECT_EQ(root.GetScaleFactor(), row.stored);
        EXPECT_EQ(nested.GetScaleFactor(), row.stored);
        // A change may send more than one message, so only a minimum is asked here; for ignored
        // values the count must be exactly the same.
        EXPECT_GE(spy.dimensionsChanged - before, row.messages);
        if (row.messages == 0)
        {
            EXPECT_EQ(spy.dimensionsChanged, before);
        }
    }
    root.SetReferencePixelsPerUnit(-5.0f);
    EXPECT_EQ(root.GetReferencePixelsPerUnit(), 0.0001f);
    // Written through the nested canvas, the value lands on the root, as the scale factor does.
    nested.SetReferencePixelsPerUnit(32.0f);
    EXPECT_EQ(root.GetReferencePixelsPerUnit(), 32.0f);
}

TEST_F(CanvasProperties, SortingSettersClampAndIgnoreWhatDoesNotApply)
{
    Canvas& root = MakeCanvas("root");
    Canvas& nested = MakeCanvas("nested", &root);
    // Wrapped to 16 bits, 40000 would turn into -25536 and sort the canvas to the far end.
    root.SetSortingOrder(40000);
    EXPECT_EQ(root.GetSortingOrder(), 32767) << "clamped, not wrapped";
    root.SetSortingOrder(-40000);
    EXPECT_EQ(root.GetSortingOrder(), -32768);
    // The call on the nested canvas is ignored: its own order stays 0, and reading gives the
    // root's -32768.
    nested.SetSortingOrder(5);
    EXPECT_EQ(nested.GetOwnSortingOrder(), 0);
    EXPECT_EQ(nested.GetSortingOrder(), -32768);

    // A world root takes a sorting layer (unknown IDs become 0); an overlay canvas does not.
    root.SetSortingLayerID(123456);
    EXPECT_EQ(root.GetSortingLayerID(), 0);
    EXPECT_EQ(root.GetSortingLayerName(), String("Default"));
    root.SetRenderMode(kRenderModeOverlay);
    root.SetSortingLayerID(0);
    EXPECT_EQ(root.GetSortingLayerID(), 0);

    // Target display: only on an overlay root, clamped into the stored byte.
    root.SetTargetDisplay(300);
    EXPECT_EQ(root.GetTargetDisplay(), 127);
    root.SetTargetDisplay(2);
    // Ignored on the nested canvas, which goes on reading the root's 2.
    nested.SetTargetDisplay(6);
    EXPECT_EQ(nested.GetTargetDisplay(), 2);
    root.SetRenderMode(kRenderModeWorld);
    // Outside overlay mode the call is ignored and the 2 stored earlier stays.
    root.SetTargetDisplay(4);
    EXPECT_EQ(root.GetTargetDisplay(), 2);
    // A display index beyond the displays sizes by the main screen.
    EXPECT_EQ(Canvas::GetDisplaySize(127), Vector2f(1920, 1080));
    // A negative index takes the same fallback as one that is too large.
    EXPECT_EQ(Canvas::GetDisplaySize(-3), Vector2f(1920, 1080));
}

TEST_F(CanvasProperties, BucketSizePixelPerfectAndChannels)
{
    Canvas& root = MakeCanvas("root");
    Canvas& nested = MakeCanvas("nested", &root, "CanvasMessageSpy");
    test::CanvasMessageSpy& spy = *nested.GetGameObject().QueryComponent<test::CanvasMessageSpy>();
    // The 0.1 is put in only on reading. GetStoredSortingBucketSize gives the raw value, which is
    // how the clamp to 0 below can be seen.
    EXPECT_EQ(root.GetSortingBucketNormalizedSize(), 0.1f) << "0 reads as 0.1";
    root.SetSortingBucketNormalizedSize(1.5f);
    EXPECT_EQ(root.GetStoredSortingBucketSize(), 1.0f);
    root.SetSortingBucketNormalizedSize(-1.0f);
    EXPECT_EQ(root.GetStoredSortingBucketSize(), 0.0f);
    root.SetSortingBucketNormalizedSize(0.3f);
    nested.SetSortingBucketNormalizedSize(0.9f);
    EXPECT_EQ(nested.GetStoredSortingBucketSize(), 0.0f) << "only on a root";
    EXPECT_EQ(nested.GetSortingBucketNormalizedSize(), 0.3f);

    // The nested canvas reads the root's pixel perfection until it overrides it.
    root.SetPixelPerfect(true);
    EXPECT_TRUE(nested.GetPixelPerfect());
    nested.SetOverridePixelPerfect(true);
    // With the override on, the nested canvas reads its own flag, which was never set, although
    // the root's is true.
    EXPECT_FALSE(nested.GetPixelPerfect());
    const int before = spy.dimensionsChanged;
    nested.SetPixelPerfect(true);
    EXPECT_GT(spy.dimensionsChanged, before);
    const int after = spy.dimensionsChanged;
    nested.SetPixelPerfect(true);
    EXPECT_EQ(spy.dimensionsChanged, after);

    // Cleared by hand so that the flags seen next come from the channel setter. 0 is the value
    // already stored and marks nothing; 8 is new and marks everything.
    root.GetInstructionList().dirtyFlags = kCanvasDirtyNone;
    root.SetAdditionalShaderChannels(0);
    EXPECT_EQ(root.GetInstructionList().dirtyFlags, kCanvasDirtyNone);
    root.SetAdditionalShaderChannels(8);
    EXPECT_EQ(root.GetInstructionList().dirtyFlags, kCanvasDirtyAll);
}

TEST_F(CanvasProperties, OverlaysAreInsertedBySortingOrder)
{
    // 5, 1, 5, 3 are listed 1, 3, 5, 5 with the two 5s in the order they were added.
    Canvas* canvases[4];
    const int orders[4] = {5, 1, 5, 3};
    // Made, then taken out and given mode and order while none is listed (an order setter
    // re-sorts the list), then enabled in turn: each is inserted by the rule alone.
    for (int i = 0; i < 4; ++i)
    {
        canvases[i] = &MakeCanvas("overlay");
        canvases[i]->SetEnabled(false);
    }
    for (int i = 0; i < 4; ++i)
    {
        canvases[i]->SetRenderMode(kRenderModeOverlay);
        canvases[i]->SetSortingOrder(orders[i]);
    }
    // The listed orders grow as 5, then 1 5, then 1 5 5, then 1 3 5 5: a canvas goes behind those
    // of equal order already there.
    for (Canvas* canvas : canvases)
        canvas->SetEnabled(true);
    EXPECT_EQ(RootOrder({canvases[0], canvases[1], canvases[2], canvases[3]}),
              (std::vector<const Canvas*>{canvases[1], canvases[3], canvases[0], canvases[2]}));
    EXPECT_EQ(canvases[1]->GetRenderOrder() < canvases[3]->GetRenderOrder(), true);
    canvases[3]->SetEnabled(false);
    // A canvas that is not listed takes the current size of the list as its render order; the size
    // is read after the removal.
    EXPECT_EQ(canvases[3]->GetRenderOrder(), static_cast<int32_t>(GetCanvasManager()->GetCanvases().size()));
    GetCanvasManager()->AddCanvas(canvases[0]);
    EXPECT_EQ(RootOrder({canvases[0]}).size(), 1u) << "added twice, listed once";
}

TEST_F(CanvasProperties, AnOverlayGoesBeforeAWorldCanvasOnlyWhenTheWorldOrderIsGreater)
{
    // The overlay's order is 0. World order 2 is greater, so the overlay goes in front; world
    // order 0 is only equal, so the world canvas stays first.
    for (const int worldOrder : {2, 0})
    {
        SCOPED_TRACE(worldOrder);
        Canvas& world = MakeCanvas("world");
        world.SetSortingOrder(worldOrder);
        Canvas& overlay = MakeCanvas("overlay");
        // Taken out of the list while its mode changes, so that enabling it again inserts it as an
        // overlay.
        overlay.SetEnabled(false);
        overlay.SetRenderMode(kRenderModeOverlay);
        overlay.SetEnabled(true);
        const std::vector<const Canvas*> order = RootOrder({&world, &overlay});
        EXPECT_EQ(order.front(), worldOrder > 0 ? &overlay : &world);
        // Both leave the list here, so the second pass compares only its own two canvases.
        world.SetEnabled(false);
        overlay.SetEnabled(false);
    }
}

TEST_F(CanvasProperties, PlaneDistanceReSortsOnlyForRoots)
{
    GameObject& cameraObject = MakeObject("camera", nullptr, "Camera");
    Camera* camera = cameraObject.QueryComponent<Camera>();
    Canvas& near = MakeCanvas("near");
    Canvas& far = MakeCanvas("far");
    for (Canvas* canvas : {&near, &far})
    {
        canvas->SetCamera(camera);
        canvas->SetRenderMode(kRenderModeCamera);
    }
    near.SetPlaneDistance(10.0f);
    far.SetPlaneDistance(100.0f);
    EXPECT_EQ(RootOrder({&near, &far}), (std::vector<const Canvas*>{&far, &near})) << "farther first";
    EXPECT_TRUE(RootCanvasLess(&far, &near));

    Canvas& nested = MakeCanvas("nested", &near);
    // Out of order by hand: a nested canvas's change leaves it so, a root's sorts it.
    GetCanvasManager()->RemoveCanvas(&far);
    // Adding does not place a camera canvas by distance: far ends up behind near although it is
    // farther away. The assertion makes sure of this wrong order, which the next steps need.
    GetCanvasManager()->AddCanvas(&far);
    ASSERT_EQ(RootOrder({&near, &far}), (std::vector<const Canvas*>{&near, &far}));
    nested.SetPlaneDistance(5.0f);
    EXPECT_EQ(RootOrder({&near, &far}), (std::vector<const Canvas*>{&near, &far}));
    // 20 is still nearer than far's 100, so the expected order differs from the current one only
    // if the setter sorts the list.
    near.SetPlaneDistance(20.0f);
    EXPECT_EQ(RootOrder({&near, &far}), (std::vector<const Canvas*>{&far, &near}));

    // Equal distances: the smaller instance ID first; overlays by order, -3 before 5.
    far.SetPlaneDistance(20.0f);
    // Compared with the IDs themselves, so the test does not rely on which canvas got the smaller
    // one.
    EXPECT_EQ(RootCanvasLess(&near, &far), near.GetInstanceID() < far.GetInstanceID());
    Canvas& a = MakeCanvas("a");
    Canvas& b = MakeCanvas("b");
    a.SetRenderMode(kRenderModeOverlay);
    b.SetRenderMode(kRenderModeOverlay);
    a.SetSortingOrder(5);
    b.SetSortingOrder(-3);
    EXPECT_TRUE(RootCanvasLess(&b, &a));
    EXPECT_TRUE(RootCanvasLess(&a, &near)) << "overlay before camera";
}

TEST_F(CanvasProperties, OverlayModeSetsTheDefaultLayer)
{
    Canvas& root = MakeCanvas("root");
    root.SetSortingLayerID(0);
    // The layer was 0 already; the switch to overlay has to leave ID, cached value and name
    // agreeing on it.
    root.SetRenderMode(kRenderModeOverlay);
    EXPECT_EQ(root.GetSortingLayerID(), 0);
    EXPECT_EQ(root.GetCachedSortingLayerValue(), 0);
    EXPECT_EQ(root.GetSortingLayerName(), String("Default"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
