#pragma once
// RectTransform: the Transform of user-interface objects (class 224). Besides the local pose
// it places a rectangle inside its parent's rectangle: two anchors (normalised points of
// the parent's rectangle), the anchored position (the pivot's offset from the anchor
// reference point), the size delta (how much larger the rectangle is than the anchor span)
// and the pivot (the normalised point of the rectangle at the local origin). From them it
// derives the x and y of the local position (z stays the transform's own) and a rectangle
// in local space, cached until an input changes. A parent that is no RectTransform, or no
// parent, counts as the zero rectangle.
//
// The layout's own position writes exclude the class's change system; any other write of
// the position (scripts through the Transform interface, re-parenting, animation) is seen by
// that system and folded back into the anchored position the next time the layout is read
// (AbsorbTransformChanges). A new parent is seen through the hierarchy-change system and
// laid out at once.
//
// "OnRectTransformDimensionsChange" goes to the game object of every rectangle whose size or
// placement changed in a notifying refresh, the deepest first; "OnRectTransformRemoved" to
// the subtree of a RectTransform component that is destroyed.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
// What RefreshLayout changed.
enum RectLayoutChange : uint32_t
{
    kRectLayoutUnchanged = 0,
    kRectLayoutPositionChanged = 1, // the local position's x or y
    kRectLayoutRectChanged = 2,     // the cached rectangle
};
MORIX_ENUM_FLAGS(RectLayoutChange);

// The two floats are the same value within 10 units in the last place (ordered integer
// forms of equal sign), or compare equal (+0 and -0).
bool RectFloatsAlmostEqual(float a, float b);
bool RectVectorsAlmostEqual(const Vector2f& a, const Vector2f& b);

class RectTransform : public Transform
{
public:
    MORIX_DECLARE_TYPE_RECORD();

    // Registers the rename "m_Position" -> "m_AnchoredPosition", the change system
    // (Position) and the hierarchy-change system (ParentChanged), and the binding of
    // "m_LocalPosition.z" when the animation module is there. The clean-up undoes them.
    static void InitializeClass();
    static void CleanupClass();
    // The binding of "m_LocalPosition.z": registered with the animation module when its
    // interface exists and no binding was made yet; released (freed) again.
    static void RegisterAnimationBinding();
    static void ReleaseAnimationBinding();
    static int32_t GetChangeSystem() { return s_ChangeSystem; }
    static int32_t GetHierarchySystem() { return s_HierarchySystem; }

    explicit RectTransform(MemoryLabel label);
    ~RectTransform() override;
    static Object* Produce(MemoryLabel label, CreationMode creationMode);

    // The transform's reset, then the default layout; the cached rectangle is kept.
    void Reset() override;
    // The second reset hook: SizeToSprite.
    void ResetDefaults() override;
    // Mode 8 folds outside moves in first; modes without the bits 1, 4 and 8 refresh with
    // notification; those and mode 8 exactly ask scripts to re-apply driven properties.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // A destroyed component tells its subtree ("OnRectTransformRemoved"); every reason asks
    // scripts to re-apply driven properties.
    void Deactivate(DeactivateOperation reason) override;
    // The default anchors, size and pivot, the anchored position kept (it holds the local x
    // and y inherited from the replaced transform), then SizeToSprite.
    void ResetAfterTransformExchange() override;

    // The rectangle in local space (x, y, width, height), brought up to date first.
    const Rectf& GetRect();
    // The layout inputs, after folding in outside moves.
    Vector2f GetAnchorMin();
    Vector2f GetAnchorMax();
    Vector2f GetAnchoredPosition();
    Vector2f GetSizeDelta();
    Vector2f GetPivot();
    // A value within 10 units in the last place of the current one changes nothing;
    // otherwise it is stored and the layout refreshed with notification.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // No object drives a rectangle's properties here: no driving object and no driven-property
    // mask are kept, so the getters answer null and 0 whatever was set.
    Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenByObject(Object* driver) { (void)driver; }
    int32_t GetDrivenProperties() const { return 0; }
    void SetDrivenProperties(int32_t properties) { (void)properties; }

    // Stores the value and nothing else (the exchange of a Transform for this class).
    void InitAnchoredPosition(const Vector2f& value) { m_AnchoredPosition = value; }

    // Recomputes the local x and y and the cached rectangle from the parent's rectangle.
    RectLayoutChange RefreshLayout();
    // Refreshes the RectTransform children, and theirs where a rectangle changed; with
    // notify, queues moved children and sends "OnRectTransformDimensionsChange" to each
    // refreshed rectangle after its children (also to this one). Iterative.
    void RefreshChildLayouts(bool notify);
    // RefreshLayout; a moved position is queued with notify; a changed rectangle refreshes
    // the children in the same mode.
    void ApplyLayoutChange(bool notify);
    // The rectangle's lower-left corner in the parent's space and its size.
    void GetParentSpaceRect(Vector2f& corner, Vector2f& size);
    // The local x and y the layout implies.
    Vector2f GetAnchorReferencePosition();

    // Around a parent change with the world pose kept: the rectangle's size and the world
    // position before, and afterwards the size delta and anchored position that give them
    // back under the new parent.
    void CaptureSizeAndWorldPosition(Vector3f& worldPosition, Vector2f& size);
    void RestoreSizeAndWorldPosition(const Vector3f& worldPosition, const Vector2f& size, bool notify);

    // (x, y), (x, y + h), (x + w, y + h), (x + w, y) of the rectangle, with z 0; the world
    // form passes them through TransformPoint.
    void ComputeLocalCorners(Vector3f corners[4]);
    void ComputeWorldCorners(Vector3f corners[4]);

    // Sizes the rectangle to the game object's sprite: no SpriteRenderer changes nothing, a
    // renderer without sprite gives the size (1, 1), a sprite its size in units and the
    // pivot of its box.
    void SizeToSprite();

    // Folds the outside moves of every queued RectTransform into its anchored position, the
    // ancestors first; one bit test when this transform did not move.
    void AbsorbTransformChanges();
    // The hierarchy-change callback: the top-most RectTransform of each moved subtree lays
    // itself out again.
    static void OnParentChanged(const TransformHierarchyHandle* handles, uint32_t count);
    // Asks the scripting runtime to re-apply the driven properties; skipped while the
    // MonoManager is not loaded or no scripting record is installed.
    void CallSendReapplyDrivenProperties();

    bool IsRectDirty() const { return m_RectDirty; }
    // The cached rectangle as it stands, without a refresh.
    const Rectf& GetCachedRect() const { return m_CachedRect; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // The parent's rectangle, or the zero rectangle; a dirty parent chain is refreshed
    // first, top-most first, without notification.
    Rectf GetParentRect();
    // RefreshLayout and GetParentSpaceRect under a parent rectangle already known.
    RectLayoutChange RefreshLayoutUnder(const Rectf& parent);
    void ParentSpaceRectUnder(const Rectf& parent, Vector2f& corner, Vector2f& size) const;
    void SetProperty(Vector2f& field, const Vector2f& value);
    // For the sprite sizing: absorb, store, refresh with notification.
    void ReplaceAndRefresh(Vector2f& field, const Vector2f& value);
    uint64_t GetChangeSystemMask() const;

    Rectf m_CachedRect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_RectDirty;

    static int32_t s_ChangeSystem;
    static int32_t s_HierarchySystem;
};

// Class 224 ("RectTransform"), concrete, module "Core". Main thread, before type indices
// are assigned.
void RegisterClass_RectTransform();
} // namespace morix
