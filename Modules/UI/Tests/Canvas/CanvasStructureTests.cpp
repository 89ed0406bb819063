// The canvas tree: every canvas finds its parent, root and sorting canvas through real
// re-parenting, enabling and destruction, and stays in exactly one list (the root list or one
// parent's nested list) while it is active and enabled.

#include "Modules/UI/Canvas/Canvas.h"

#include <gtest/gtest.h>

#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Tests/UITestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
test::TestClassRegistration s_CanvasSpyClass(&test::RegisterCanvasMessageSpy);

class CanvasStructure : public test::UITest
{
protected:
    // In the root list and no parent's nested list, or in its parent's nested list only.
    static void ExpectPlacedOnce(const Canvas& canvas)
    {
        // Adds up the places that hold the canvas; the sum must be 1. For a canvas two levels
        // down, the root list gives 0, the nested lists of the roots give 0, and its own parent,
        // which is not a root, gives 1.
        int places = InRoots(canvas) ? 1 : 0;
        for (const Canvas* root : GetCanvasManager()->GetCanvases())
            places += InNested(*root, canvas) ? 1 : 0;
        // The loop above has already counted a parent that is in the root list, so only an
        // unlisted parent is asked here; otherwise the same place would count twice. This also
        // covers a disabled parent, which is in no root list.
        if (const Canvas* parent = canvas.GetParentCanvas(); parent != nullptr && !InRoots(*parent))
            places += InNested(*parent, canvas) ? 1 : 0;
        EXPECT_EQ(places, 1) << canvas.GetName();
    }
};

TEST_F(CanvasStructure, ReparentingFindsTheNearestCanvasAndMovesBetweenLists)
{
    // The plain object between root and nested has no canvas, so the search for a parent must walk
    // past it and not stop at the first transform above.
    Canvas& root = MakeCanvas("root");
    GameObject& plain = MakeObject("plain", root.GetGameObjectPtr());
    Canvas& nested = *MakeObject("nested", &plain, "Canvas").QueryComponent<Canvas>();
    Canvas& deeper = MakeCanvas("deeper", &nested);

    EXPECT_TRUE(root.IsRootCanvas());
    EXPECT_EQ(nested.GetParentCanvas(), &root);
    EXPECT_EQ(deeper.GetParentCanvas(), &nested);
    EXPECT_EQ(deeper.GetRootCanvas(), &root);
    EXPECT_TRUE(InRoots(root));
    EXPECT_FALSE(InRoots(nested));
    EXPECT_TRUE(InNested(root, nested));
    EXPECT_TRUE(InNested(nested, deeper));
    for (const Canvas* canvas : {&root, &nested, &deeper})
        ExpectPlacedOnce(*canvas);

    // Into no canvas and back again.
    TransformOf(nested).SetParent(nullptr, kSetParentKeepLocalPose);
    EXPECT_TRUE(nested.IsRootCanvas());
    EXPECT_TRUE(InRoots(nested));
    EXPECT_FALSE(InNested(root, nested));
    // Only nested was moved, yet the canvas below it must see the new root: deeper keeps its
    // parent while its root changes from root to nested.
    EXPECT_EQ(deeper.GetRootCanvas(), &nested);
    TransformOf(nested).SetParent(&TransformOf(root), kSetParentKeepLocalPose);
    EXPECT_EQ(nested.GetParentCanvas(), &root);
    EXPECT_FALSE(InRoots(nested));
    for (const Canvas* canvas : {&root, &nested, &deeper})
        ExpectPlacedOnce(*canvas);
}

TEST_F(CanvasStructure, ADisabledCanvasOnAnActiveGameObjectStaysAParent)
{
    Canvas& root = MakeCanvas("root");
    // Disabled before the child exists, so the child has to pick a parent that is already out of
    // the root list.
    root.SetEnabled(false);
    EXPECT_FALSE(InRoots(root));
    Canvas& child = MakeCanvas("child", &root);
    EXPECT_EQ(child.GetParentCanvas(), &root);
    EXPECT_TRUE(InNested(root, child));
    EXPECT_FALSE(InRoots(child));

    // A canvas on an inactive game object is skipped.
    Canvas& top = MakeCanvas("top");
    GameObject& sleeping = MakeObject("sleeping", top.GetGameObjectPtr(), "Canvas");
    Canvas& below = MakeCanvas("below", sleeping.QueryComponent<Canvas>());
    // Deactivating the object takes the child below it out of the active hierarchy as well, so
    // below leaves the list it was in and is held by no manager list.
    sleeping.SetActive(false);
    EXPECT_FALSE(below.IsAddedToManager());
    EXPECT_FALSE(InNested(*sleeping.QueryComponent<Canvas>(), below));
}

TEST_F(CanvasStructure, AGameObjectBeingDestroyedIsSkippedForTheNextCanvasAbove)
{
    Canvas& root = MakeCanvas("root");
    Canvas& middle = MakeCanvas("middle", &root);
    Canvas& leaf = MakeCanvas("leaf", &middle);
    ASSERT_EQ(leaf.GetParentCanvas(), &middle);
    // The clean-up step is called directly, so middle is still a live object and its nested list
    // can be examined afterwards. The leaf must already have moved up to root by then.
    middle.WillDestroyComponent();
    EXPECT_EQ(leaf.GetParentCanvas(), &root);
    EXPECT_TRUE(InNested(root, leaf));
    EXPECT_FALSE(InNested(middle, leaf));
}

TEST_F(CanvasStructure, DestroyingTheCanvasAloneLeavesNoChildNamingIt)
{
    Canvas& root = MakeCanvas("root");
    Canvas& middle = MakeCanvas("middle", &root);
    Canvas& leaf = MakeCanvas("leaf", &middle);
    // With override sorting on, this canvas sits in the root list while still naming middle as its
    // parent. A walk over middle's nested list would miss it, so its parent pointer needs its own
    // update when middle goes.
    Canvas& sorted = MakeCanvas("sorted", &middle);
    sorted.SetOverrideSorting(true);
    ASSERT_EQ(sorted.GetParentCanvas(), &middle);
    // Destroys the component only. The game object stays between root and the two children, so
    // they remain where they are in the hierarchy and just their canvas links change.
    DestroyObjectImmediate(&middle);
    EXPECT_EQ(leaf.GetParentCanvas(), &root);
    EXPECT_EQ(sorted.GetParentCanvas(), &root);
    EXPECT_TRUE(InNested(root, leaf));
    EXPECT_TRUE(InRoots(sorted));
    EXPECT_EQ(sorted.GetRootCanvas(), &root);
}

TEST_F(CanvasStructure, OverrideSortingMovesANestedCanvasToTheRootsAndBack)
{
    Canvas& root = MakeCanvas("root");
    Canvas& nested = MakeCanvas("nested", &root);
    // The 9 is dropped, not kept for later: the canvas's own order stays 0, which is why it is set
    // again below once override sorting is on.
    nested.SetSortingOrder(9);
    EXPECT_EQ(nested.GetOwnSortingOrder(), 0) << "a plain nested canvas ignores its sorting order";
    EXPECT_EQ(nested.GetSortingCanvas(), &root);

    nested.SetOverrideSorting(true);
    EXPECT_TRUE(InRoots(nested));
    EXPECT_FALSE(InNested(root, nested));
    EXPECT_EQ(nested.GetParentCanvas(), &root) << "it keeps its parent";
    EXPECT_EQ(nested.GetSortingCanvas(), &nested);
    nested.SetSortingOrder(9);
    EXPECT_EQ(nested.GetSortingOrder(), 9);
    ExpectPlacedOnce(nested);

    nested.SetOverrideSorting(false);
    EXPECT_FALSE(InRoots(nested));
    EXPECT_TRUE(InNested(root, nested));
    // GetSortingOrder answers for the sorting canvas. Without the override that is root again,
    // whose order is 0, whatever nested was given before.
    EXPECT_EQ(nested.GetSortingOrder(), 0) << "the root's order again";

    root.SetOverrideSorting(true);
    EXPECT_FALSE(root.GetOverrideSorting()) << "ignored on a root";
}

TEST_F(CanvasStructure, RenderModeIsTheRootsAndANestedSetterChangesTheRoot)
{
    Canvas& root = MakeCanvas("root");
    Canvas& nested = MakeCanvas("nested", &root);
    EXPECT_EQ(nested.GetRenderMode(), kRenderModeWorld);
    // The setter passes the mode on to the root. The nested canvas's own stored mode stays world,
    // and its getter reports the root's overlay.
    nested.SetRenderMode(kRenderModeOverlay);
    EXPECT_EQ(root.GetStoredRenderMode(), kRenderModeOverlay);
    EXPECT_EQ(nested.GetStoredRenderMode(), kRenderModeWorld);
    EXPECT_EQ(nested.GetRenderMode(), kRenderModeOverlay);

    // Camera mode without a camera behaves as overlay, sizes itself to the display and takes
    // a target display; once the camera resolves, the display is no longer taken.
    root.SetRenderMode(kRenderModeCamera);
    EXPECT_EQ(root.GetRenderMode(), kRenderModeOverlay);
    // The size is that of the test screen, set as soon as the mode acts as overlay, with no frame
    // update in between.
    EXPECT_EQ(RectOf(root).GetSizeDelta(), Vector2f(1920, 1080));
    root.SetTargetDisplay(3);
    EXPECT_EQ(root.GetTargetDisplay(), 3);
    nested.SetTargetDisplay(5);
    EXPECT_EQ(root.GetTargetDisplay(), 3) << "a nested canvas takes no target display";
    GameObject& cameraObject = MakeObject("camera", nullptr, "Camera");
    root.SetCamera(cameraObject.QueryComponent<Camera>());
    EXPECT_EQ(root.GetRenderMode(), kRenderModeCamera);
    root.SetTargetDisplay(1);
    // The display stays at 3 because the setter ignores the 1 while the camera resolves.
    EXPECT_EQ(root.GetTargetDisplay(), 3);
    // The camera goes: overlay again, and the stored ID stays.
    const InstanceID cameraID = cameraObject.QueryComponent<Camera>()->GetInstanceID();
    // The ID was read beforehand, as the camera cannot be asked once its object is gone. The
    // canvas keeps that ID, and only the mode in effect falls back to overlay.
    DestroyObjectImmediate(&cameraObject);
    EXPECT_EQ(root.GetRenderMode(), kRenderModeOverlay);
    EXPECT_EQ(root.GetCameraInstanceID(), cameraID);
}

TEST_F(CanvasStructure, AStoredModeOutsideTheThreeCountsAsWorld)
{
    Canvas& root = MakeCanvas("root");
    root.SetRenderMode(7);
    EXPECT_EQ(root.GetStoredRenderMode(), 7);
    EXPECT_EQ(root.GetRenderMode(), kRenderModeWorld);
    Canvas& overlay = MakeCanvas("overlay");
    overlay.SetRenderMode(kRenderModeOverlay);
    // Checked both ways round, because a sort needs a strict order: a comparison that held in both
    // directions would break it.
    EXPECT_TRUE(RootCanvasLess(&overlay, &root));
    EXPECT_FALSE(RootCanvasLess(&root, &overlay));
}

TEST_F(CanvasStructure, DisablingLeavesEveryListAndClearsTheParent)
{
    Canvas& root = MakeCanvas("root");
    Canvas& nested = MakeCanvas("nested", &root);
    nested.SetEnabled(false);
    EXPECT_FALSE(InNested(root, nested));
    // Disabling a canvas clears its own parent link, while disabling a parent, as below, leaves
    // the links of its children in place.
    EXPECT_EQ(nested.GetParentCanvas(), nullptr);
    EXPECT_FALSE(InRoots(nested));
    nested.SetEnabled(true);
    EXPECT_TRUE(InNested(root, nested));
    EXPECT_EQ(nested.GetParentCanvas(), &root);
    // Disabling the root leaves the nested canvas in the (now unlisted) root's list.
    root.SetEnabled(false);
    EXPECT_FALSE(InRoots(root));
    EXPECT_EQ(nested.GetParentCanvas(), &root);
}

TEST_F(CanvasStructure, TheConsistencyCheckFloorsTheScaleAndRestoresTheListPlace)
{
    Canvas& root = MakeCanvas("root");
    Canvas& nested = MakeCanvas("nested", &root);
    root.SetScaleFactor(0.0f);
    // Two floors apply one after the other: the setter raises 0 to 0.0001, and the consistency
    // check then raises that to 0.001.
    EXPECT_EQ(root.GetScaleFactor(), 0.0001f);
    root.CheckConsistency();
    EXPECT_EQ(root.GetScaleFactor(), 0.001f);
    // A nested canvas found in the root list without override sorting goes back to its parent.
    GetCanvasManager()->AddCanvas(&nested);
    // Together with the AddCanvas call this builds a mismatched state by hand: nested is in the
    // root list, missing from its parent's list, and has no override sorting to justify it. The
    // check must undo both halves.
    root.RemoveNestedCanvas(&nested);
    nested.CheckConsistency();
    EXPECT_FALSE(InRoots(nested));
    EXPECT_TRUE(InNested(root, nested));
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
