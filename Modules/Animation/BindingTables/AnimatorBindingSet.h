#pragma once
// An animator's generic binding table bound to one hierarchy: each transform binding finds its
// transform, each float, int and object-reference binding its property, every binding keeps its
// slot of the value array the set owns, and the scene's current values are read into that array
// as defaults. With the constant-sampling option, the trailing constant transform bindings
// whose constants the scene (full form) or the avatar's default pose (optimized form) already
// holds are dropped, which shrinks the value array.
//
// Slot rule: transform entries take consecutive slots of their family in entry order (position,
// rotation for quaternions and Euler angles, scale), bound or not; float curve i is float slot
// i, int curve i int slot i, object-reference curve i int slot intCount + i (an instance ID).
// Positions and scales read from transforms carry a fourth float of 0.
//
// The set registers itself with every target and clears an entry whose target is destroyed;
// transform entries keep their kind, so later entries keep their slots.
//
// Threads: built and destroyed on the main thread; the write-back passes are described with
// them.

#include <cstdint>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Human/SkeletonPoseValues.h"

namespace morix
{
class Transform;
struct TransformHierarchy;
struct AvatarConstant;
struct AvatarTransformBindings;
struct ClipCurveMapSet;
struct GenericBindingTable;
struct ValueArray;
struct ValueArrayConstant;

// The value slots of one skeleton node (-1 for a part the array does not hold).
using SkeletonNodeValueSlots = NodeTQSIndex;

struct BindingValueStore
{
    // The first values of the table's constant: those of the kept bindings.
    ValueArrayConstant* valueConstant;
    ValueArray* values;
    // One per avatar skeleton node; null without one.
    uint32_t nodeCount;
    SkeletonNodeValueSlots* nodeSlots;
    // The table's; referenced.
    const ClipCurveMapSet* clipSet;
};

struct AnimatorBindingSet
{
    uint64_t transformCount;
    // value and binder null, kind the TransformPropertyKind, target the transform or null.
    BoundProperty* transformEntries;
    // One per transform entry (may be null): the element the entry's transform last stood at
    // in the hierarchy the write-back was handed, kNoTransformElement when unknown. The
    // write-back keeps it; a stale one only costs a lookup through the transform.
    uint32_t* transformElements;
    uint64_t floatCount;
    BoundProperty* floatCurves;
    uint64_t intCount;
    BoundProperty* intCurves;
    uint64_t pptrCount;
    BoundProperty* pptrCurves;
    // Optimized form: one byte per exposed transform, 1 when its node inherits a scale binding.
    uint64_t scaleMaskCount;
    uint8_t* scaleMask;
    BindingValueStore* valueStore;
    uint8_t constantsAtDefault;
    int32_t rootPositionSlot;
    int32_t rootRotationSlot;
    int32_t rootScaleSlot;

    // Defaults from the bound transforms, or the avatar's default pose through the node slots;
    // then every bound float, object-reference and int curve (ints truncated toward zero).
    static void ReadDefaultValues(AnimatorBindingSet& set, const AvatarConstant& avatar, bool fromTransforms);
    // The write-back of evaluated values, laid out by the slot rule.
    //
    // Transforms: every entry with a target other than the skipped transform, with the system
    // mask; entries without a target still take their slots. Nothing is queued: the caller
    // queues its hierarchy once. May run in jobs, each set on its own transforms (the job
    // also owns the set's element record).
    //
    // With the hierarchy the bones share (the Animator root's), a value goes straight into the
    // element the set remembers when that element still holds the entry's transform, so the
    // pass reads one contiguous array of the hierarchy instead of every bone's transform;
    // otherwise through the transform, which then tells its element for the next write.
    static constexpr uint32_t kNoTransformElement = 0xFFFFFFFFu;
    static void WriteTransformValues(const AnimatorBindingSet& set, const ValueArray& values, const Transform* skipped, uint64_t systemMask,
                                     TransformHierarchy* hierarchy = nullptr);
    // With root motion applied only a root scale slot counts.
    static bool HasRootTransformValues(const AnimatorBindingSet& set, bool applyRootMotion);
    // Position and rotation unless root motion is applied, then scale; the root's change
    // dispatch is always queued. The mask is the dispatcher's interest in animation changes when
    // asked for, else 0.
    static void WriteRootTransformValues(const AnimatorBindingSet& set, const ValueArray& values, Transform& root, bool applyRootMotion,
                                         bool useSystemMask);
    // The curve passes: bound curves only; an object whose values changed is notified once per
    // run of consecutive changing curves on it, when another object's change follows or the
    // pass ends. Main thread (the notification awakes the target).
    static void WriteFloatValues(const AnimatorBindingSet& set, const ValueArray& values);
    static void WriteIntValues(const AnimatorBindingSet& set, const ValueArray& values);
    static void WritePPtrValues(const AnimatorBindingSet& set, const ValueArray& values);

    static void RegisterDestroyCallbacks(AnimatorBindingSet& set);
    static void OnTargetDestroyed(void* userData, Object* object, ObjectEventKind eventKind);
};

// The transform's value of the kind into out: position 3 floats, quaternion 4, scale 3, Euler
// angles 3 (degrees, always in rotation order 4). Other kinds leave out untouched.
void ReadTransformProperty(const Transform& transform, uint32_t property, float out[4]);

// Null when the allocator refuses. The table must outlive the set.
AnimatorBindingSet* CreateAnimatorBindingSet(const GenericBindingTable& table, Transform& root, const AvatarConstant& avatar,
                                             bool trimConstants, BlobAllocator& allocator);
AnimatorBindingSet* CreateOptimizedAnimatorBindingSet(const GenericBindingTable& table, Transform& root, const AvatarConstant& avatar,
                                                      const AvatarTransformBindings& exposed, bool trimConstants, BlobAllocator& allocator);
// Null is ignored.
void DestroyAnimatorBindingSet(AnimatorBindingSet* set, BlobAllocator& allocator);
} // namespace morix
