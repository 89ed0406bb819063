#pragma once
// The clips one animator or controller plays, reduced to one value layout: the distinct
// properties they animate (GenericBinding, compared on path, rotation rank, class, custom type,
// reference flag and script class), each given one slot of the value array, and per clip the
// maps from those slots to the clip's own curve indices. Transform properties that every clip
// holds at one constant value are listed last with those values, so the binding side can
// drop the ones the scene already holds.
//
//   dynamic_array<AnimationClip*> clips(kMemTempAlloc);   // null entries allowed
//   GenericBindingTable* table = CreateGenericBindingTable(clips, allocator);
//   ...
//   DestroyGenericBindingTable(table, allocator);
//
// Everything the table owns comes from the caller's allocator; clips and the objects their
// reference curves index are referenced, not owned. Curve indices are 16-bit: a clip of more
// than 32,767 curves takes no part. Null when the allocator refuses.
//
// Threads: built on the main thread (scripts are looked up); read-only afterwards.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Evaluation/ClipValues.h"

namespace morix
{
class AnimationClip;
struct ValueArrayConstant;

// An entry of a table's transform list.
struct TransformBinding
{
    uint32_t path;
    // A TransformPropertyKind.
    uint32_t kind;
};

// One clip's curves for the set's values. The index arrays are laid out for the value array:
// positions, rotations (quaternion and Euler curves with the Euler order), scales, floats, then
// the ints with the flag of those whose value indexes the clip's object list.
struct ClipCurveMap
{
    AnimationClip* clip;
    // The leading curves of the clip that must be evaluated; the rest are constants the table
    // already captured.
    int32_t curveCount;
    // m_References is the clip's object list (instance IDs, 4 bytes apart).
    ValueArrayCurveIndex curves;
};

struct ClipCurveMapSet
{
    uint32_t clipCount;
    ClipCurveMap* clips;
    ValueArrayConstant* values;
    // The float slot of "GravityWeight", -1 when no value has that name.
    int32_t gravityWeightIndex;
    // Read by the evaluation core: -1 from the creator, 4 for a set a binding table built.
    int32_t evaluationMode;
    uint8_t hasRootMotion;
};

struct GenericBindingTable
{
    uint64_t floatCount;
    GenericBinding* floatBindings;
    // Enumeration fields.
    uint64_t intCount;
    GenericBinding* intBindings;
    uint64_t pptrCount;
    GenericBinding* pptrBindings;
    // The first ones of the transform list are animated by some clip; the rest are constant.
    uint64_t animatedTransformCount;
    uint64_t transformCount;
    TransformBinding* transformBindings;
    // Per constant transform binding in list order, GetBindingComponentCount of its kind.
    uint64_t constantCount;
    float* constantValues;
    ClipCurveMapSet* clipSet;
};

// The floats of one transform value by its property kind: 3 for position, scale and Euler
// angles, 4 for a quaternion, 1 for any other attribute.
int32_t GetBindingComponentCount(uint32_t attribute);

// Entries with every field 0 or null (none for a count of 0), no values, gravity weight and
// mode -1; null when refused.
ClipCurveMapSet* CreateClipCurveMapSet(uint32_t clipCount, BlobAllocator& allocator);
// Every map of every entry, the entries, the value constant, the set; null is ignored.
void DestroyClipCurveMapSet(ClipCurveMapSet* set, BlobAllocator& allocator);

// The strict order of a table: animated before constant; transforms by rotation rank, then
// path; transforms before others; then class, reference flag, custom type, path, script and
// rotation rank.
bool CompareGenericBindingOrder(const GenericBinding& a, bool aAnimated, const GenericBinding& b, bool bAnimated);

GenericBindingTable* CreateGenericBindingTable(const dynamic_array<AnimationClip*>& clips, BlobAllocator& allocator);
// The clips behind the instance IDs (0 and IDs that cannot be found or loaded give null).
GenericBindingTable* CreateGenericBindingTableFromClipReferences(const dynamic_array<InstanceID>& clipIDs, BlobAllocator& allocator);
void DestroyGenericBindingTable(GenericBindingTable* table, BlobAllocator& allocator);
} // namespace morix
