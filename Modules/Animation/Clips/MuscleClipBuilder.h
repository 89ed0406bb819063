#pragma once
// MuscleClipBuilder: turns an animation clip's keyed curves into its runtime form for the
// Animator, a ClipMuscleConstant whose Clip keeps each curve in the cheapest of three stores
// (one constant value, a dense frame table, or a stream of cubic keys), with the binding
// constant that names every stored value and maps object-reference keys to objects.
//
//     MuscleClipBuilder builder;
//     builder.Init();
//     builder.startTime = 0.0f; builder.stopTime = clipLength; builder.sampleRate = frameRate;
//     builder.AddPositionCurve(curve, curve.path, false);   // then rotation, Euler, scale, ...
//     if (builder.ComputeTotals())
//         ClipMuscleConstant* muscle = builder.Build(bindingConstant, clip.GetBlockAllocator());
//
// The clip's value space is the streamed store, then the dense, then the constant; inside each,
// position, rotation, Euler, scale, float and object-reference curves (3, 4, 3, 3, 1, 1 values
// each) in the order they were added. The binding constant's bindings follow the same order,
// so callers add the curves kind by kind in exactly that order. The builder refers to the
// curves it is given: they must outlive the build.
//
// A curve is constant when every key holds the first key's value with flat slopes; otherwise
// dense when its frames cost no more than its keys (12, 16 or 4 bytes a frame against 60, 76 or
// 28 a key for three, four or one component), its slopes are finite and its keys lie at least
// a frame apart (less 0.0005 s); otherwise streamed. Should the dense table not be possible
// (its range times the rate undefined, or too large), its curves are streamed instead, at the
// same positions.
//
// Threads: the thread that builds the clip.

#include <cstdint>
#include <limits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"

namespace morix
{
class BlobAllocator;

enum MuscleClipGroupIndex : int32_t
{
    kMuscleClipStreamed = 0,
    kMuscleClipDense = 1,
    kMuscleClipConstant = 2,
    kMuscleClipGroupCount = 3,
};

struct MuscleClipCurveGroup
{
    dynamic_array<const Vector3Curve*> positionCurves{kMemDynamicArray};
    dynamic_array<const Vector3Curve*> eulerCurves{kMemDynamicArray};
    dynamic_array<const QuaternionCurve*> rotationCurves{kMemDynamicArray};
    dynamic_array<const Vector3Curve*> scaleCurves{kMemDynamicArray};
    dynamic_array<const FloatCurve*> floatCurves{kMemDynamicArray};
    // Only the streamed group receives these.
    dynamic_array<const PPtrCurve*> pptrCurves{kMemDynamicArray};
    // Set by ComputeTotals.
    uint64_t valueCount = 0;
    uint64_t keyCount = 0;
    // One per curve, in the order the curves were added.
    dynamic_array<GenericBinding> bindings{kMemDynamicArray};
};

struct MuscleClipBuilder
{
    // Entry m: the value-space position of the float curve bound to human curve m (class
    // Animator, custom type 8, attribute m), -1 for none.
    int32_t indexArray[kClipMuscleChannelCount];
    MuscleClipCurveGroup groups[kMuscleClipGroupCount];
    uint64_t totalBindingCount = 0;
    uint64_t totalValueCount = 0;
    // What ComputeTotals answers for a builder without any value.
    bool emptyResult = false;
    float startTime = std::numeric_limits<float>::infinity();
    float stopTime = -std::numeric_limits<float>::infinity();
    // Frames per second.
    float sampleRate = 30.0f;

    MuscleClipBuilder() { Init(); }

    // Every entry -1, every list empty, the range +infinity to -infinity, 30 frames a second.
    void Init();

    // Each classifies the curve (not added without keys or with an infinite or NaN range) and
    // adds it with a Transform binding of the path: attribute 1 position, 2 rotation, 3 scale,
    // 4 Euler angles (custom type: the curve's rotation order). Stream-only keeps non-constant
    // curves out of the dense table.
    void AddPositionCurve(const Vector3Curve& curve, const String& path, bool streamOnly);
    void AddRotationCurve(const QuaternionCurve& curve, const String& path, bool streamOnly);
    void AddScaleCurve(const Vector3Curve& curve, const String& path, bool streamOnly);
    void AddEulerCurve(const Vector3Curve& curve, const String& path, bool streamOnly);
    // With a copy of the binding; a binding of class Transform logs a warning and drops the
    // curve (position, rotation and scale have curves of their own).
    void AddFloatCurve(const FloatCurve& curve, const GenericBinding& binding, bool streamOnly);
    // Streamed, when the curve has keys and its binding is not of class Transform.
    void AddPPtrCurve(const PPtrCurve& curve, const GenericBinding& binding);

    // The groups' value and key counts, the totals and the human-curve index table (bindings
    // with an attribute of 200 or more have no entry); true when there is a value, else the
    // empty result.
    bool ComputeTotals();
    // The stores and the bindings (streamed, dense, constant; object references mapped in key
    // order, equal objects not shared) into a new muscle clip from the allocator; null, with
    // nothing kept and the binding constant emptied, when an allocation fails. Call
    // ComputeTotals first.
    ClipMuscleConstant* Build(AnimationClipBindingConstant& bindingConstant, BlobAllocator& allocator) const;
};
} // namespace morix
