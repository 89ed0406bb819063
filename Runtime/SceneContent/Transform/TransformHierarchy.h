#pragma once
// The shared storage of one transform tree. Every transform of the tree owns one element;
// the elements' local values, parent links, depth-first order and change bookkeeping are
// parallel arrays in a single block, so world-space math walks parent indices without
// touching the transforms and a subtree is one contiguous run of the depth-first chain.
//
// The used elements form one chain from element 0 through nextIndices in depth-first
// pre-order (prevIndices is the reverse link); the subtree of element e is the run of
// subtreeSizes[e] elements starting at e. The free elements form a second chain from
// firstFree through the same arrays. Element indices are 0..n-1 in depth-first order right
// after a build or a copy; afterwards elements come from and go back to the free chain
// wherever they lie.
//
// The storage never looks into a Transform: it only keeps the pointers, and a free element's
// pointer is null, so transforms[e] == t tells that t owns element e of this hierarchy without
// reading t (the animation write-back finds its bones' elements so). After a copy or a
// relink the owner of the transforms rebinds them (each transform's hierarchy and element,
// and parentIndices from its parent's element), and tree builds read the transforms through
// a TransformTreeAccess the owner fills.
//
// Threads: structure and values change on the main thread only. Job code may read the
// values, parents and masks while the main thread makes no changes; the change-dispatch
// jobs clear change bits of distinct hierarchies concurrently. No lock guards a hierarchy.
//
// The primitives below trust the element indices, chain ends and capacities their callers
// pass (the capacity rules make every copy fit); walks along the chain still stop at a
// chain end so that a broken size cannot run past the arrays.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Matrix3x3f;
class Matrix4x4f;
struct TransformHierarchy;

// One element's local position (x, y, z), rotation (quaternion x, y, z, w, kept
// normalised by every writer) and scale (x, y, z), each a 16-byte four-float vector.
struct alignas(16) TransformTRS
{
    Vector4f position;
    Vector4f rotation;
    Vector4f scale;
};
static_assert(sizeof(TransformTRS) == 48, "three 16-byte vectors");

// The unit in which notifications hand transforms to other systems and job code reads them.
struct TransformHierarchyHandle
{
    TransformHierarchy* hierarchy = nullptr;
    uint32_t index = 0;
};

// Bits of an element's local scale, computed with tolerance 1e-4.
enum ScaleKind : int32_t
{
    kScaleKindUnit = 0,
    // Uniform but not 1.
    kScaleKindUniform = 1,
    // Components differ, or an odd number of them is negative.
    kScaleKindNonUniform = 2,
    // An odd number of the components is negative (the sign bit counts: -0 is negative).
    kScaleKindOddNegative = 4,
};

// The first and last element of a copied run; both -1 when the copy was refused.
struct TransformElementRun
{
    int32_t first = -1;
    int32_t last = -1;
};

// How a tree build reads a tree of transforms it cannot see into: the component's code
// answers for its transforms. Every function is called on the main thread during the build.
struct TransformTreeAccess
{
    void* userData = nullptr;
    uint32_t (*getChildCount)(void* userData, Transform* transform) = nullptr;
    Transform* (*getChild)(void* userData, Transform* transform, uint32_t index) = nullptr;
    // The element the transform holds before the build ({null, 0} when none); its values,
    // scale kind and masks are carried over into the new element.
    TransformHierarchyHandle (*getCurrentElement)(void* userData, Transform* transform) = nullptr;
    // Fills a new element for a transform that had none: its serialized local values (with
    // SetLocalTRS) and any interest it needs beyond the new-element bits already stored.
    void (*initializeNewElement)(void* userData, Transform* transform, TransformHierarchy& hierarchy, uint32_t element) = nullptr;
    // Points the transform at its new element.
    void (*bindElement)(void* userData, Transform* transform, TransformHierarchy& hierarchy, uint32_t element) = nullptr;
};

struct TransformHierarchy
{
    uint32_t capacity;
    int32_t firstFree;
    TransformTRS* localTRS;
    int32_t* parentIndices;
    uint32_t* subtreeSizes;
    Transform** transforms;
    // Position in the change-dispatch queue; -1 when not queued, -2 while a pass keeps it.
    int32_t queueIndex;
    // OR of the change bits set on elements since the dispatcher last consumed them.
    uint64_t changedSystems;
    uint64_t positionInterest;
    uint64_t rotationInterest;
    uint64_t scaleInterest;
    uint64_t* elementChanged;
    uint64_t* elementInterest;
    uint32_t* hierarchyInterest;
    int32_t* scaleKinds;
    int32_t* nextIndices;
    int32_t* prevIndices;
    MemoryLabel memoryLabel;

    // A record with every element free (chain 0, 1, ..., capacity - 1, each with a null
    // transform), not queued, no changes, and the dispatcher's current interest masks; other
    // arrays are uninitialised.
    // One block under the label. Capacities above the element-index range are refused
    // (logged, null).
    static TransformHierarchy* Create(uint32_t capacity, MemoryLabel label);
    // Takes the hierarchy out of the dispatch queue, then frees its block. Null is ignored.
    static void Destroy(TransformHierarchy* hierarchy);

    // The caller used the free chain from firstFree up to and including last.
    void TakeFreeElements(int32_t last);
    // Pushes the chain first..last in front of the free chain, its transforms cleared.
    void ReleaseElements(int32_t first, int32_t last);
    // Cuts the run first..last (never starting at element 0) out of the depth-first chain.
    void Unlink(int32_t first, int32_t last);
    // Links the run first..last after element after; returns the element that followed it.
    int32_t LinkAfter(int32_t after, int32_t first, int32_t last);
    // Adds delta to the subtree sizes of the element and each ancestor up to the root.
    void AddToSubtreeSizes(int32_t element, int32_t delta);

    // Copies the subtree of element (its chain run, in order) into elements taken from the
    // target's free chain and cuts them off it; the run comes back linked first..last (both
    // chain ends -1). Parent indices are not copied: the caller rebinds. Move variant (clone
    // false): interest and hierarchy interest kept, changed = interest & (extraChanged |
    // changed). Clone variant: interest limited to keepSystems, hierarchy interest to
    // keepHierarchySystems. A target without room is refused (logged, {-1, -1}, nothing
    // changed).
    TransformElementRun CopySubtreeInto(int32_t element, TransformHierarchy& target, uint64_t keepSystems, uint64_t extraChanged,
                                        uint32_t keepHierarchySystems, bool clone) const;
    // The same into elements 0..n-1 of a freshly created target (n = the subtree size).
    bool CopySubtreeIntoNew(int32_t element, TransformHierarchy& target, uint64_t keepSystems, uint64_t extraChanged,
                            uint32_t keepHierarchySystems, bool clone) const;
    // A new hierarchy of the given capacity (at least the used count) under this one's
    // label holding the whole tree in elements 0..u-1 (move variant, no extra change bits).
    // The caller rebinds the transforms, destroys this hierarchy and queues the new one.
    // Null (logged) when the capacity is below the used count.
    TransformHierarchy* CreateResizedCopy(uint32_t newCapacity) const;

    // The capacity the hierarchy must be replaced with before m more elements join it:
    // 2 x (m + used) when they do not fit, else the current capacity (no replacement).
    uint32_t GetCapacityForAdditional(uint32_t additional) const;
    uint32_t GetUsedCount() const { return subtreeSizes[0]; }

    static int32_t ComputeScaleKind(const Vector4f& scale);
    int32_t ComputeScaleKind(int32_t element) const { return ComputeScaleKind(localTRS[element].scale); }
    void UpdateScaleKind(int32_t element) { scaleKinds[element] = ComputeScaleKind(element); }
    // Writes the three vectors as given and stores the scale kind.
    void SetLocalTRS(int32_t element, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The combined scale kind of the element and all its ancestors (bit 4 toggles per odd
    // negative ancestor, bits 1 and 2 accumulate, bit 2 clears bit 1).
    int32_t GetCombinedScaleKind(int32_t element) const;

    // Local writes that compare before marking: when the value changed they store it, mark
    // the element's subtree with the interest copies of the kinds the write concerns and
    // answer true; an unchanged value marks nothing. No queueing: the caller queues.
    // Position: Position. Rotation (normalised first): Position and Rotation. Scale (scale
    // kind refreshed): Position, Rotation and Scale.
    bool SetLocalPosition(int32_t element, const Vector3f& position);
    bool SetLocalRotation(int32_t element, const Quaternionf& rotation);
    bool SetLocalScale(int32_t element, const Vector3f& scale);
    // Position, plus Rotation when the rotation changed; all three when the scale changed.
    bool SetLocalPositionRotationScale(int32_t element, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // The same writes marking a caller's mask (the write's kinds with systems added or
    // removed) instead of the kinds' interest copies; still only where elements are
    // interested, still no queueing.
    bool SetLocalPositionMarking(int32_t element, const Vector3f& position, uint64_t mask);
    bool SetLocalRotationMarking(int32_t element, const Quaternionf& rotation, uint64_t mask);
    bool SetLocalScaleMarking(int32_t element, const Vector3f& scale, uint64_t mask);
    // The interest copies a position, rotation or scale write marks (each includes the
    // kinds a change of it moves: a rotation moves positions, a scale moves both).
    uint64_t GetPositionWriteMask() const { return positionInterest; }
    uint64_t GetRotationWriteMask() const { return positionInterest | rotationInterest; }
    uint64_t GetScaleWriteMask() const { return positionInterest | rotationInterest | scaleInterest; }

    // World-space math along parentIndices. Pure reads: any thread while no writer runs;
    // nothing allocates. Element 0 is the root (world equals local).
    Vector3f GetWorldPosition(int32_t element) const;
    // Each ancestor's rotation applied to the rotation mirrored by its scale; not normalised.
    Quaternionf GetWorldRotation(int32_t element) const;
    void GetWorldPositionAndRotation(int32_t element, Vector3f& position, Quaternionf& rotation) const;
    // Product of R(q) * scale(s) from the root down to the element (columns).
    Matrix3x3f GetWorldRotationAndScale(int32_t element) const;
    // R(worldRotation)^T times the world rotation-and-scale matrix.
    Matrix3x3f GetWorldScaleForRotation(int32_t element, const Quaternionf& worldRotation) const;
    void GetLocalToWorldMatrix(int32_t element, Matrix4x4f& matrix) const;
    // Built from reciprocal scales and transposed rotations, so a zero scale gives zeros
    // instead of infinities.
    void GetWorldToLocalMatrix(int32_t element, Matrix4x4f& matrix) const;
    // From the element's local space into world space.
    Vector3f TransformPoint(int32_t element, const Vector3f& point) const;
    Vector3f TransformVector(int32_t element, const Vector3f& vector) const;
    Vector3f TransformDirection(int32_t element, const Vector3f& direction) const;
    // From world space into the element's local space, walking from the root down; an
    // element of -1 is world space itself (the value comes back unchanged).
    Vector3f InverseTransformPoint(int32_t element, const Vector3f& point) const;
    Vector3f InverseTransformVector(int32_t element, const Vector3f& vector) const;
    Vector3f InverseTransformDirection(int32_t element, const Vector3f& direction) const;
    Quaternionf InverseTransformRotation(int32_t element, const Quaternionf& rotation) const;

    // World writes: the value converted into the parent's space, then as SetLocalPosition /
    // SetLocalRotation (compare, store, mark; no queueing).
    bool SetWorldPosition(int32_t element, const Vector3f& position);
    bool SetWorldRotation(int32_t element, const Quaternionf& rotation);
    // Degrees, applied in the order's sequence; marks Position and Rotation when changed.
    bool SetLocalEulerAngles(int32_t element, const Vector3f& degrees, RotationOrder order);
    // Radians about a world axis (a zero axis rotates by the identity); marks Position and
    // Rotation when the local rotation changed.
    bool RotateAroundWorldAxis(int32_t element, const Vector3f& axis, float angle);
    // Places the element at a world position and rotation and derives its local scale so
    // that its world scale matrix is worldScale as nearly as a diagonal allows. Marks
    // Position (and Rotation when it changed) when position or rotation changed, and
    // Position, Rotation and Scale when the scale changed; true when anything changed.
    bool SetWorldPositionAndRotation(int32_t element, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& worldScale);

    // On: the bits are set on the element and in changedSystems regardless of interest.
    // Off: they are cleared from the element.
    void SetElementChangedBits(int32_t element, uint64_t bits, bool on);
    // For each element of the subtree: changed |= mask & interest, and changedSystems too.
    void MarkSubtreeChanged(int32_t element, uint64_t mask);

    // Number of transforms of the tree under root, root included, without recursion.
    static uint32_t CountTreeElements(Transform* root, const TransformTreeAccess& access);
    // Builds a hierarchy of exactly as many slots as the tree under root has transforms,
    // elements 0..n-1 in depth-first pre-order (children in the access's order). A
    // transform that held an element brings its values, scale kind and masks with it; a new
    // one gets changed = interest = newElementBits and no hierarchy interest before its
    // initialisation. Every transform is bound to its element, the hierarchy is queued and
    // the root's previous hierarchy destroyed. Iterative: any depth is fine. Null (logged)
    // when the access is incomplete or the block cannot be had.
    static TransformHierarchy* BuildForTree(Transform* root, MemoryLabel label, uint64_t newElementBits, const TransformTreeAccess& access);
};

// Float equality on x, y and z (a NaN is a change, -0 equals 0).
bool TransformVector3Changed(const Vector4f& stored, const Vector3f& value);
// Float equality on all four components.
bool TransformRotationChanged(const Vector4f& stored, const Quaternionf& value);
// q / sqrt(n) when n = |q|^2 > 1e-30, else the identity.
Quaternionf NormalizeTransformRotation(const Quaternionf& rotation);
// 1 / s, and 0 when |s| < 1e-9 (a NaN scale gives NaN).
float TransformScaleReciprocal(float scale);
// The rotation seen through a mirroring scale: x negated when s.y * s.z < 0, y when
// s.x * s.z < 0, z when s.x * s.y < 0 (signs from the sign bits).
Quaternionf MirrorTransformRotation(const Quaternionf& rotation, const Vector4f& scale);
// The normalised product of the single-axis rotations of the degrees in the order's sequence;
// the identity for an order outside 0..5.
Quaternionf EulerDegreesToTransformRotation(const Vector3f& degrees, RotationOrder order);
// Radians about (X, Y, Z) for the order in which the axis rotations are applied; at the
// gimbal pole the last-applied axis takes 0. (0, 0, 0) for an order outside 0..5.
Vector3f QuaternionToEulerRadians(const Quaternionf& rotation, RotationOrder order);
} // namespace morix
