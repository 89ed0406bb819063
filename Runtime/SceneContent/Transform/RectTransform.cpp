/*
 * Keeps a RectTransform's rectangle and local position in step with its anchors, anchored
 * position, size delta, pivot and parent rectangle. A setter absorbs pending moves, stores its
 * value and refreshes the layout; a changed rectangle is then carried down to the children, with
 * or without messages. The other way round, a local position set from outside is found through the
 * change dispatch and turned back into an anchored position. A dirty flag can put off the work
 * until the rectangle is needed. InitializeClass has to register the two dispatch systems first,
 * since outside moves and new parents are reported through them.
 */
#include "Runtime/SceneContent/Transform/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"

namespace morix
{
namespace
{
// Counted in steps between neighbouring floats, so the tolerance grows with the value: ten steps
// are about 0.0000012 just above 1 and about 0.0006 just below 1000.
constexpr int64_t kMaxUlpDistance = 10;
const Vector2f kDefaultAnchor(0.5f, 0.5f);
const Vector2f kDefaultSizeDelta(100.0f, 100.0f);
const Vector2f kDefaultPivot(0.5f, 0.5f);
const Vector2f kSpriteFallbackSize(1.0f, 1.0f);
// The awakes that lay out without telling anybody: a read from a file (bit 1), a clone or
// a transform exchange, an activation.
constexpr AwakeFromLoadMode kQuietAwakeModes = static_cast<AwakeFromLoadMode>(1) | kAwakeModeClone | kAwakeModeActivation;

// Maps the bits of a float to an integer that grows with its value, so the difference of two
// results counts the steps between them. 1.0f gives 0x3F800000 and the next float 0x3F800001, one
// apart. Negative floats become negated magnitudes, and both zeros give 0. The 64-bit result keeps
// the difference from overflowing.
int64_t OrderedFloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits >= 0 ? bits : -static_cast<int64_t>(bits & 0x7FFFFFFF);
}

// Null and objects of another type both give null, so callers can treat a plain Transform as
// parent or child like a missing one.
RectTransform* AsRectTransform(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(RectTransform::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<RectTransform*>(object);
}

RectTransform* AsRectTransform(Transform* transform) { return AsRectTransform(static_cast<Object*>(transform)); }

// The RectTransform of an element a dispatcher handed over, by instance ID: the handlers of
// the messages a refresh sends may destroy or move transforms the handles named.
InstanceID InstanceIDOfElement(const TransformHierarchyHandle& handle)
{
    // An element whose transform is no RectTransform gives 0. FindRectTransform answers null for
    // that, so such entries drop out when they are looked up.
    Transform* transform = handle.hierarchy->transforms[handle.index];
    return AsRectTransform(transform) != nullptr ? transform->GetInstanceID() : 0;
}

RectTransform* FindRectTransform(InstanceID instanceID)
{
    return instanceID != 0 ? AsRectTransform(FindInInstanceIDMap(instanceID, false)) : nullptr;
}

// Counts the steps up to the root, which has a negative parent index and depth 0. The capacity
// bound ends the loop even if the parent indices formed a cycle.
uint32_t ElementDepth(const TransformHierarchy& hierarchy, uint32_t element)
{
    uint32_t depth = 0;
    for (int32_t parent = hierarchy.parentIndices[element]; parent >= 0 && depth <= hierarchy.capacity;
         parent = hierarchy.parentIndices[parent])
        ++depth;
    return depth;
}

// Climbs from the element towards the root. Both indices must belong to this hierarchy, since the
// same number names another element in a different one.
bool IsSelfOrDescendant(const TransformHierarchy& hierarchy, uint32_t element, uint32_t ancestor)
{
    uint32_t steps = 0;
    for (int32_t current = static_cast<int32_t>(element); current >= 0 && steps <= hierarchy.capacity;
         current = hierarchy.parentIndices[current], ++steps)
    {
        if (current == static_cast<int32_t>(ancestor))
            return true;
    }
    return false;
}

constexpr const char kPositionZPath[] = "m_LocalPosition.z";

// The checksum covers the 17 characters of the path without the terminating zero. GenerateBinding
// stores it and BindValue compares with it, so both have to get it from here.
uint32_t PositionZAttribute()
{
    uint32_t crc = Crc32Begin();
    crc = Crc32Update(crc, kPositionZPath, sizeof(kPositionZPath) - 1);
    return Crc32End(crc);
}

// The animatable "m_LocalPosition.z" of a RectTransform: the x and y belong to the layout,
// so the animation module can drive only the z of the local position.
class RectTransformPositionZBinding final : public PropertyBinder
{
public:
    float GetFloatValue(const BoundProperty& bound) override
    {
        RectTransform* target = AsRectTransform(bound.target);
        return target != nullptr ? target->GetLocalPosition().z : 0.0f;
    }

    void SetFloatValue(const BoundProperty& bound, float value) override
    {
        RectTransform* target = AsRectTransform(bound.target);
        if (target == nullptr)
            return;
        const Vector3f position = target->GetLocalPosition();
        // An unchanged value ends here, which spares the write and the layout refresh of the awake
        // below.
        if (value == position.z)
            return;
        // The layout refresh in the awake that follows keeps this z and settles x and y itself.
        target->SetLocalPositionForSystem(Vector3f(position.x, position.y, value), 0);
        target->AwakeFromLoad(kAwakeModeAnimatedWrite);
    }

    // The one bound value is a float, so the reference accessors have nothing to set or to return.
    void SetPPtrValue(const BoundProperty&, InstanceID) override {}
    InstanceID GetPPtrValue(const BoundProperty&) override { return 0; }

    bool GenerateBinding(const String& attribute, bool, GenericBinding& binding) override
    {
        if (!(attribute == kPositionZPath))
            return false;
        binding.attribute = PositionZAttribute();
        return true;
    }

    const TypeRecord* BindValue(Object&, const GenericBinding& binding, BoundProperty&) override
    {
        return binding.attribute == PositionZAttribute() ? &pseudo_types::kFloat : nullptr;
    }

    String SerializedPathToAttribute(Object&, const String& path) override
    {
        return path == kPositionZPath ? String(kPositionZPath) : String();
    }

    String BoundPropertyToSerializedPath(const BoundProperty&) override { return String(kPositionZPath); }
};

// Made by RegisterAnimationBinding and freed by ReleaseAnimationBinding, which sets it back to
// null. A non-null pointer also keeps a second binder from being registered.
RectTransformPositionZBinding* s_PositionZBinding = nullptr;
} // namespace

// Between different signs only exact equality counts: 0.0f and -0.0f are equal, while the smallest
// positive and the smallest negative float differ although they are just two steps apart. Within
// one sign up to ten steps are accepted.
bool RectFloatsAlmostEqual(float a, float b)
{
    if (std::signbit(a) != std::signbit(b))
        return a == b;
    return std::llabs(OrderedFloatBits(a) - OrderedFloatBits(b)) <= kMaxUlpDistance;
}

bool RectVectorsAlmostEqual(const Vector2f& a, const Vector2f& b)
{
    // Equal values (the common unchanged case) need no distance in units.
    if (a.x == b.x && a.y == b.y)
        return true;
    return RectFloatsAlmostEqual(a.x, b.x) && RectFloatsAlmostEqual(a.y, b.y);
}

MORIX_IMPLEMENT_TYPE_RECORD(RectTransform);
int32_t RectTransform::s_ChangeSystem = -1;
int32_t RectTransform::s_HierarchySystem = -1;

void RegisterClass_RectTransform()
{
    RegisterClass<RectTransform>({.className = "RectTransform",
                                  .classID = 224,
                                  .base = &Transform::s_TypeRecord,
                                  .factory = &RectTransform::Produce,
                                  .initializeClass = &RectTransform::InitializeClass,
                                  .cleanupClass = &RectTransform::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(RectTransform);

// The tests for an ID below 0 keep a repeated call from registering a second system. If a dispatch
// does not exist yet, its ID stays -1, and a later call can still register it.
void RectTransform::InitializeClass()
{
    RegisterBuiltinFieldRenames("RectTransform");
    TransformChangeDispatch* changes = GetTransformChangeDispatchPtr();
    if (changes != nullptr && s_ChangeSystem < 0)
        s_ChangeSystem = changes->RegisterSystem(kTransformChangePosition);
    TransformHierarchyChangeDispatch* hierarchyChanges = GetTransformHierarchyChangeDispatchPtr();
    if (hierarchyChanges != nullptr && s_HierarchySystem < 0)
        s_HierarchySystem = hierarchyChanges->RegisterSystem(kHierarchyChangeParentChanged, &RectTransform::OnParentChanged);
    Transform::SetRectTransformSystems(&s_TypeRecord, s_ChangeSystem, s_HierarchySystem);
    RegisterAnimationBinding();
}

void RectTransform::RegisterAnimationBinding()
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_PositionZBinding != nullptr)
        return;
    s_PositionZBinding = MORIX_NEW(RectTransformPositionZBinding, kMemAnimation);
    animation->RegisterBindingInterface(s_TypeRecord, kBoundPropertyRectTransform, *s_PositionZBinding);
}

void RectTransform::ReleaseAnimationBinding()
{
    if (s_PositionZBinding == nullptr)
        return;
    // The animation module may still hold the binder: it lets go before the binder is freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(s_TypeRecord, kBoundPropertyRectTransform, *s_PositionZBinding);
    MORIX_DELETE(s_PositionZBinding, kMemAnimation);
    s_PositionZBinding = nullptr;
}

// Transform is told to forget the system IDs before they are given back. Setting them to -1 then
// makes GetChangeSystemMask answer 0 and lets a later InitializeClass register again.
void RectTransform::CleanupClass()
{
    ReleaseAnimationBinding();
    Transform::SetRectTransformSystems(nullptr, -1, -1);
    if (TransformHierarchyChangeDispatch* hierarchyChanges = GetTransformHierarchyChangeDispatchPtr())
        hierarchyChanges->UnregisterSystem(s_HierarchySystem);
    s_HierarchySystem = -1;
    if (TransformChangeDispatch* changes = GetTransformChangeDispatchPtr())
        changes->UnregisterSystem(s_ChangeSystem);
    s_ChangeSystem = -1;
}

// Starts dirty, so the first GetRect computes the rectangle instead of returning one that was
// never laid out.
RectTransform::RectTransform(MemoryLabel label)
    : Transform(label)
    , m_AnchorMin(kDefaultAnchor)
    , m_AnchorMax(kDefaultAnchor)
    , m_AnchoredPosition(0.0f, 0.0f)
    , m_SizeDelta(kDefaultSizeDelta)
    , m_Pivot(kDefaultPivot)
    , m_RectDirty(true)
{
}

RectTransform::~RectTransform() = default;

Object* RectTransform::Produce(MemoryLabel label, CreationMode creationMode)
{
    return ProduceObjectOfClass<RectTransform>(label, creationMode);
}

// System 3 gives the mask 8. Without a registered system the mask is 0, and AbsorbTransformChanges
// then finds no bit set and returns.
uint64_t RectTransform::GetChangeSystemMask() const { return s_ChangeSystem >= 0 ? uint64_t(1) << s_ChangeSystem : 0; }

// Layout.

Rectf RectTransform::GetParentRect()
{
    // With no parent, or with a plain Transform as parent, the layout runs against a default
    // Rectf, whatever rectangles lie further up.
    RectTransform* parent = AsRectTransform(m_Father);
    if (parent == nullptr)
        return Rectf();
    if (parent->m_RectDirty)
    {
        // The dirty ancestors are refreshed from the top-most down, so that each one finds
        // its own parent up to date and no refresh nests inside another.
        dynamic_array<RectTransform*> dirty(kMemTempAlloc);
        TransformAncestorWalk walk(this);
        for (const Transform* ancestor = walk.Next(); ancestor != nullptr; ancestor = walk.Next())
        {
            RectTransform* dirtyAncestor = AsRectTransform(const_cast<Transform*>(ancestor));
            if (dirtyAncestor == nullptr || !dirtyAncestor->m_RectDirty)
                break;
            dirty.push_back(dirtyAncestor);
        }
        // If B is the dirty parent and A the dirty one above it, the list holds B, A and the loop
        // takes A first. When A's rectangle changes, its child pass may already have refreshed B,
        // which is why the flag is tested again.
        for (size_t i = dirty.size(); i-- > 0;)
        {
            RectTransform* ancestor = dirty[i];
            if (!ancestor->m_RectDirty)
                continue;
            if (HasAnyFlag(ancestor->RefreshLayout(), kRectLayoutRectChanged))
                ancestor->RefreshChildLayouts(false);
        }
    }
    return parent->m_CachedRect;
}

void RectTransform::GetParentSpaceRect(Vector2f& corner, Vector2f& size) { ParentSpaceRectUnder(GetParentRect(), corner, size); }

// The anchors pick a span on the parent, and the size delta is added to its length. Take a parent
// from x -100 to 100, anchors 0 and 1, anchored position 10, size delta 100 and pivot 0.5: the
// corner is -100 + 10 - 50 = -140 and the size 100 + 200 = 300. Equal anchors give a span of 0, so
// the size is then the size delta itself.
void RectTransform::ParentSpaceRectUnder(const Rectf& parent, Vector2f& corner, Vector2f& size) const
{
    const float minX = parent.x + m_AnchorMin.x * parent.width;
    const float maxX = parent.x + m_AnchorMax.x * parent.width;
    const float minY = parent.y + m_AnchorMin.y * parent.height;
    const float maxY = parent.y + m_AnchorMax.y * parent.height;
    corner.x = (minX + m_AnchoredPosition.x) - m_Pivot.x * m_SizeDelta.x;
    corner.y = (minY + m_AnchoredPosition.y) - m_Pivot.y * m_SizeDelta.y;
    size.x = m_SizeDelta.x + (maxX - minX);
    size.y = m_SizeDelta.y + (maxY - minY);
}

// The pivot in the parent's space, which is the local x and y a refresh would set now. With corner
// -140, size 300 and pivot 0.5 that is 10. RefreshLayoutUnder uses the same formula, and the two
// must stay alike, or absorbing would see moves that nobody made.
Vector2f RectTransform::GetAnchorReferencePosition()
{
    Vector2f corner;
    Vector2f size;
    GetParentSpaceRect(corner, size);
    return Vector2f(size.x * m_Pivot.x + corner.x, size.y * m_Pivot.y + corner.y);
}

RectLayoutChange RectTransform::RefreshLayout() { return RefreshLayoutUnder(GetParentRect()); }

// Expects the parent's current rectangle. The children are not touched here: the returned flags
// tell the caller whether they need a refresh.
RectLayoutChange RectTransform::RefreshLayoutUnder(const Rectf& parent)
{
    RectLayoutChange changes = kRectLayoutUnchanged;
    const Vector3f local = GetLocalPosition();
    Vector2f corner;
    Vector2f size;
    ParentSpaceRectUnder(parent, corner, size);
    const float x = size.x * m_Pivot.x + corner.x;
    const float y = size.y * m_Pivot.y + corner.y;
    // An exact comparison, so a layout that comes out the same writes and queues nothing.
    if (x != local.x || y != local.y)
    {
        // The write leaves out the class's own change system. Otherwise a position set by the
        // layout would come back through AbsorbTransformChanges as if it were a move from outside.
        SetLocalPositionExcludingSystems(Vector3f(x, y, local.z), GetChangeSystemMask());
        QueueChangeDispatch();
        changes |= kRectLayoutPositionChanged;
    }
    // The size is the anchor span plus the size delta, the size GetParentSpaceRect gave.
    const Rectf rect(-size.x * m_Pivot.x, -size.y * m_Pivot.y, size.x, size.y);
    // The rectangle is relative to the pivot: size 300 and pivot 0.5 give x from -150 to 150. A
    // mere move therefore leaves it equal, and no child needs a new layout.
    if (rect != m_CachedRect)
    {
        m_CachedRect = rect;
        changes |= kRectLayoutRectChanged;
    }
    m_RectDirty = false;
    return changes;
}

// Meant to run once this rectangle has been refreshed and found changed, since the children are
// laid out from its cached value. With notify set it gets the message too, as the last of all.
void RectTransform::RefreshChildLayouts(bool notify)
{
    // Depth first with a stack of (rectangle, next child) frames: each rectangle is told
    // after all of its changed children, exactly as a recursion would tell them, at any
    // depth. Children are read by index, so lists that change under the messages' handlers
    // are never walked past their end; an entry counts only when it names the frame's
    // transform as its parent and is not the walk's own start, so no list loops the walk.
    struct Frame
    {
        RectTransform* rectTransform;
        uint32_t nextChild;
    };
    dynamic_array<Frame> frames(kMemTempAlloc);
    frames.push_back(Frame{this, 0});
    while (!frames.empty())
    {
        Frame& frame = frames.back();
        RectTransform* current = frame.rectTransform;
        if (frame.nextChild < current->m_Children.size())
        {
            // The index moves on before the child is handled, so this frame resumes with the next
            // child once the child's own frame is done.
            RectTransform* child = AsRectTransform(current->m_Children[frame.nextChild++]);
            if (child == nullptr || child == this || child->m_Father != current)
                continue;
            // The frame's rectangle is the child's parent: while it is clean its cached
            // rectangle is what the parent lookup would answer. A moved child was queued by
            // its own refresh.
            const RectLayoutChange changes =
                current->m_RectDirty ? child->RefreshLayout() : child->RefreshLayoutUnder(current->m_CachedRect);
            // The layout of a child's descendants depends on its rectangle and not on its
            // position, so the branch ends here even if the child itself moved.
            if (!HasAnyFlag(changes, kRectLayoutRectChanged))
                continue;
            // A changed leaf is told at once, as its own frame would be; a child with
            // children gets a frame. The push may move the frames: nothing of frame is used
            // after it.
            if (child->m_Children.empty())
            {
                if (notify)
                    child->SendMessage(kOnRectTransformDimensionsChange, MessageData{});
            }
            else
                frames.push_back(Frame{child, 0});
            continue;
        }
        // The frame is gone before the message goes out; current was copied from it earlier, so
        // nothing is read from the popped entry.
        frames.pop_back();
        if (notify)
            current->SendMessage(kOnRectTransformDimensionsChange, MessageData{});
    }
}

// The notify argument decides only about messages: when the rectangle changed, the children are
// laid out either way.
void RectTransform::ApplyLayoutChange(bool notify)
{
    // A moved position was queued by the refresh itself.
    const RectLayoutChange changes = RefreshLayout();
    if (HasAnyFlag(changes, kRectLayoutRectChanged))
        RefreshChildLayouts(notify);
}

const Rectf& RectTransform::GetRect()
{
    // Absorbing comes first, because a refresh would write the old layout position over a pending
    // move. The refresh made here updates the children without messages. The returned reference
    // follows the cached rectangle, so a caller that wants to keep the old value must copy it.
    AbsorbTransformChanges();
    if (m_RectDirty && HasAnyFlag(RefreshLayout(), kRectLayoutRectChanged))
        RefreshChildLayouts(false);
    return m_CachedRect;
}

// Properties.

Vector2f RectTransform::GetAnchorMin()
{
    // Like the other property getters, this one settles pending moves first, so a mere read can
    // change the layout and send messages.
    AbsorbTransformChanges();
    return m_AnchorMin;
}

Vector2f RectTransform::GetAnchorMax()
{
    AbsorbTransformChanges();
    return m_AnchorMax;
}

Vector2f RectTransform::GetAnchoredPosition()
{
    AbsorbTransformChanges();
    return m_AnchoredPosition;
}

Vector2f RectTransform::GetSizeDelta()
{
    AbsorbTransformChanges();
    return m_SizeDelta;
}

Vector2f RectTransform::GetPivot()
{
    AbsorbTransformChanges();
    return m_Pivot;
}

// Pending moves are absorbed before the new value is stored and laid out. Later would be too late:
// the refresh sets the local position from the layout inputs, and a move not yet turned into an
// anchored position would be lost. An almost equal value returns early without a refresh or a
// message.
void RectTransform::SetProperty(Vector2f& field, const Vector2f& value)
{
    if (RectVectorsAlmostEqual(field, value))
        return;
    AbsorbTransformChanges();
    field = value;
    ApplyLayoutChange(true);
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetProperty(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetProperty(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetProperty(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetProperty(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetProperty(m_Pivot, value); }

// Resets and sprite sizing.

void RectTransform::Reset()
{
    // The fields are set directly, without a refresh or messages; the dirty flag leaves that to
    // whoever needs the rectangle next.
    Transform::Reset();
    m_RectDirty = true;
    m_AnchorMin = kDefaultAnchor;
    m_AnchorMax = kDefaultAnchor;
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = kDefaultSizeDelta;
    m_Pivot = kDefaultPivot;
}

void RectTransform::ResetDefaults() { SizeToSprite(); }

// Unlike Reset, this leaves the base Transform's values and the anchored position as they are, and
// it ends by fitting the size to a sprite.
void RectTransform::ResetAfterTransformExchange()
{
    m_RectDirty = true;
    m_AnchorMin = kDefaultAnchor;
    m_AnchorMax = kDefaultAnchor;
    m_SizeDelta = kDefaultSizeDelta;
    m_Pivot = kDefaultPivot;
    SizeToSprite();
}

// Changes nothing when the sprite services, the game object or the renderer are missing. A
// renderer without a usable sprite gives the size 1 by 1. Otherwise the sprite's rectangle is
// divided by pixelsToUnits: a width of 200 at 100 gives 2.
void RectTransform::SizeToSprite()
{
    const RectTransformSpriteServices* sprites = GetRectTransformSpriteServices();
    GameObject* gameObject = GetGameObjectPtr();
    if (sprites == nullptr || sprites->GetSpriteRendererType == nullptr || sprites->GetSpriteRendererSprite == nullptr ||
        sprites->GetSpriteRect == nullptr || sprites->CalculateBoundsBox == nullptr || gameObject == nullptr)
        return;
    const TypeRecord* rendererType = sprites->GetSpriteRendererType();
    Component* renderer = rendererType != nullptr ? gameObject->FindComponentOfType(rendererType) : nullptr;
    if (renderer == nullptr)
        return;

    const InstanceID spriteID = sprites->GetSpriteRendererSprite(*renderer);
    Object* sprite = spriteID != 0 ? DereferenceInstanceID(spriteID) : nullptr;
    Rectf rect;
    float pixelsToUnits = 0.0f;
    if (sprite == nullptr || !sprites->GetSpriteRect(*sprite, rect, pixelsToUnits))
    {
        SetProperty(m_SizeDelta, kSpriteFallbackSize);
        return;
    }

    const float width = rect.width / pixelsToUnits;
    const float height = rect.height / pixelsToUnits;
    SetProperty(m_SizeDelta, Vector2f(width, height));
    // The size is stored by now, but the pivot is divided by both sides, so a zero side keeps the
    // old pivot.
    if (width == 0.0f || height == 0.0f)
        return;
    const AABB bounds = sprites->CalculateBoundsBox(*sprite, Vector2f(0.0f, 0.0f), false, false);
    const Vector3f& center = bounds.GetCenter();
    const Vector3f& extent = bounds.GetExtent();
    // The pivot becomes the sprite's origin as a fraction of its size, counted from the lower
    // bound. With center 0.5, extent 1 and width 2 the lower bound is -0.5, and the pivot's x is
    // 0.25.
    SetProperty(m_Pivot, Vector2f(-(center.x - extent.x) / width, -(center.y - extent.y) / height));
}

// Re-parenting with the world pose kept.

void RectTransform::CaptureSizeAndWorldPosition(Vector3f& worldPosition, Vector2f& size)
{
    // To be called before the parent changes, so that both values come from the old one. The world
    // position is read last, because absorbing and refreshing may still move the transform.
    AbsorbTransformChanges();
    if (m_RectDirty && HasAnyFlag(RefreshLayout(), kRectLayoutRectChanged))
        RefreshChildLayouts(false);
    size = Vector2f(m_CachedRect.width, m_CachedRect.height);
    worldPosition = GetPosition();
}

// To be called under the new parent with the captured values. The size delta takes up the
// difference in size: captured 300, now 250 and a delta of 100 give 150, which restores 300
// whatever the new anchor span is.
void RectTransform::RestoreSizeAndWorldPosition(const Vector3f& worldPosition, const Vector2f& size, bool notify)
{
    Vector2f corner;
    Vector2f currentSize;
    GetParentSpaceRect(corner, currentSize);
    m_SizeDelta.x = (size.x - currentSize.x) + m_SizeDelta.x;
    m_SizeDelta.y = (size.y - currentSize.y) + m_SizeDelta.y;
    // Puts the transform where the new layout wants it; the offset below is measured from that
    // place.
    RefreshLayout();

    const Vector3f offset = worldPosition - GetPosition();
    // The anchored position is in the parent's space, so the world offset is converted with the
    // parent's matrix. An offset is a difference of two points, hence the translation column is
    // left out. The z part is dropped, since the layout does not set z.
    const Matrix4x4f worldToLocal = m_Father != nullptr ? m_Father->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    m_AnchoredPosition.x += worldToLocal.Get(0, 0) * offset.x + worldToLocal.Get(0, 1) * offset.y + worldToLocal.Get(0, 2) * offset.z;
    m_AnchoredPosition.y += worldToLocal.Get(1, 0) * offset.x + worldToLocal.Get(1, 1) * offset.y + worldToLocal.Get(1, 2) * offset.z;
    ApplyLayoutChange(notify);
}

// Corners.

void RectTransform::ComputeLocalCorners(Vector3f corners[4])
{
    // The corners start at the lowest x and y, go up along y, across along x and back down. Like
    // the rectangle, they are relative to the pivot.
    const Rectf& rect = GetRect();
    corners[0] = Vector3f(rect.x, rect.y, 0.0f);
    corners[1] = Vector3f(rect.x, rect.y + rect.height, 0.0f);
    corners[2] = Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f);
    corners[3] = Vector3f(rect.x + rect.width, rect.y, 0.0f);
}

void RectTransform::ComputeWorldCorners(Vector3f corners[4])
{
    ComputeLocalCorners(corners);
    for (int i = 0; i < 4; ++i)
        corners[i] = TransformPoint(corners[i]);
}

// Change tracking.

void RectTransform::AbsorbTransformChanges()
{
    // This element's own bit is checked first, so without a pending move no dispatch call is made.
    // If it is set, the changes waiting for the whole system are taken together, not just this
    // element's.
    const uint64_t ownBit = GetChangeSystemMask();
    if (hierarchy == nullptr || (hierarchy->elementChanged[elementIndex] & ownBit) == 0)
        return;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    if (dispatch->GetChangedTransforms(s_ChangeSystem, handles) == 0)
        return;

    // Hierarchies by address, and within one every element after its ancestors.
    struct Entry
    {
        const TransformHierarchy* hierarchy;
        uint32_t depth;
        InstanceID instanceID;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    // Depth and instance ID are read for all handles up front, before the loop below sends
    // messages that may change the hierarchies.
    entries.reserve(handles.size());
    for (const TransformHierarchyHandle& handle : handles)
        entries.push_back(Entry{handle.hierarchy, ElementDepth(*handle.hierarchy, handle.index), InstanceIDOfElement(handle)});
    // Ancestors go first because a child's reference position is computed from its parent's
    // rectangle. std::less gives a total order for pointers to unrelated objects, which a plain <
    // does not promise.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.hierarchy != b.hierarchy)
            return std::less<const TransformHierarchy*>()(a.hierarchy, b.hierarchy);
        return a.depth < b.depth;
    });

    for (const Entry& entry : entries)
    {
        RectTransform* moved = FindRectTransform(entry.instanceID);
        if (moved == nullptr)
            continue;
        const Vector3f local = moved->GetLocalPosition();
        const Vector2f reference = moved->GetAnchorReferencePosition();
        // The distance between the actual position and the one the layout wants is added to the
        // anchored position: anchored 5, wanted 40 and actual 50 give 15.
        const Vector2f anchored((local.x + moved->m_AnchoredPosition.x) - reference.x,
                                (local.y + moved->m_AnchoredPosition.y) - reference.y);
        // Ends the entry when x and y did not really move, as after a change of z alone or a
        // rounding difference.
        if (RectVectorsAlmostEqual(anchored, moved->m_AnchoredPosition))
            continue;
        // Returns at once unless a handler of an earlier entry's messages moved it again.
        moved->AbsorbTransformChanges();
        moved->m_AnchoredPosition = anchored;
        const RectLayoutChange changes = moved->RefreshLayout();
        if (HasAnyFlag(changes, kRectLayoutPositionChanged))
            moved->QueueChangeDispatch();
        if (HasAnyFlag(changes, kRectLayoutRectChanged))
            moved->RefreshChildLayouts(true);
    }
}

// Entries below the last kept one are dropped: A, a child of A and then B leave A and B. That also
// holds below a plain Transform, because a RectTransform directly under one is laid out against
// the default Rectf and depends on nothing further up.
void RectTransform::OnParentChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    if (count == 0)
        return;
    // A kept entry's descendants follow through its own child refresh.
    dynamic_array<InstanceID> kept(kMemTempAlloc);
    TransformHierarchyHandle last = handles[0];
    kept.push_back(InstanceIDOfElement(last));
    for (uint32_t i = 1; i < count; ++i)
    {
        const TransformHierarchyHandle& handle = handles[i];
        // Element indices can be compared only within one hierarchy, so that is tested first. Only
        // the last kept entry is looked at; a descendant that turns up after another branch is
        // simply kept and refreshed once more.
        if (handle.hierarchy == last.hierarchy && IsSelfOrDescendant(*handle.hierarchy, handle.index, last.index))
            continue;
        kept.push_back(InstanceIDOfElement(handle));
        last = handle;
    }
    for (InstanceID instanceID : kept)
    {
        RectTransform* moved = FindRectTransform(instanceID);
        if (moved == nullptr)
            continue;
        const RectLayoutChange changes = moved->RefreshLayout();
        if (HasAnyFlag(changes, kRectLayoutPositionChanged))
            moved->QueueChangeDispatch();
        if (HasAnyFlag(changes, kRectLayoutRectChanged))
            moved->RefreshChildLayouts(true);
    }
}

// Life cycle.

void RectTransform::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Transform::AwakeFromLoad(awakeMode);
    // On activation, pending moves become anchored positions before the refresh below, which would
    // otherwise overwrite them.
    if (HasAnyFlag(awakeMode, kAwakeModeActivation))
        AbsorbTransformChanges();
    const bool notify = !HasAnyFlag(awakeMode, kQuietAwakeModes);
    // A moved position was queued by the refresh itself.
    const RectLayoutChange changes = RefreshLayout();
    if (HasAnyFlag(changes, kRectLayoutRectChanged))
        RefreshChildLayouts(notify);
    // The == admits an activation on its own. Combined with the clone bit, for example, neither
    // the dimension messages nor this call goes out.
    if (notify || awakeMode == kAwakeModeActivation)
        CallSendReapplyDrivenProperties();
}

void RectTransform::Deactivate(DeactivateOperation reason)
{
    Transform::Deactivate(reason);
    // The broadcast is made only when the component itself is destroyed, while the driven
    // properties are reapplied for every reason.
    if (reason == kDeactivateComponentDestroyed)
        BroadcastMessage(kOnRectTransformRemoved, MessageData{});
    CallSendReapplyDrivenProperties();
}

// Does nothing before the MonoManager is loaded or while there are no scripting services, so the
// life cycle methods need no check of their own.
void RectTransform::CallSendReapplyDrivenProperties()
{
    if (!IsGameManagerLoaded(kManagerSlotMonoManager))
        return;
    const RectTransformScriptingServices* scripting = GetRectTransformScriptingServices();
    if (scripting != nullptr && scripting->SendReapplyDrivenProperties != nullptr)
        scripting->SendReapplyDrivenProperties(*this);
}

// Serialized form: the Transform's fields, then the five layout inputs. A read leaves the
// rectangle to be recomputed on its next refresh.

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // The base fields come first and the five inputs follow in this order. Binary streams are
    // written in the order of these calls, so moving a line changes their layout.
    Transform::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kMetaFlagVectorField);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kMetaFlagVectorField);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kMetaFlagVectorField);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kMetaFlagVectorField);
    transfer.Transfer(m_Pivot, "m_Pivot", kMetaFlagVectorField);
    // Decided at compile time, so a write leaves the flag alone. The cached rectangle is not part
    // of the stream and may no longer match the inputs after a read.
    if constexpr (TransferFunction::IsReading())
        m_RectDirty = true;
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(RectTransform);
} // namespace morix
