/*
 * Sorts a clip's curves into streamed, dense and constant groups and packs them into one muscle
 * clip with its bindings. The Add methods classify a curve and keep its address, ComputeTotals
 * counts values and keys and fills the muscle index, and Build sizes and writes the stores from
 * those counts. The calls therefore run as Init, Add, ComputeTotals, Build, and the curves have to
 * stay alive and unchanged until Build returns. When the dense table cannot be made, its curves
 * join the stream instead.
 */
#include "Modules/Animation/Clips/MuscleClipBuilder.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Clips/DenseClipSampling.h"
#include "Modules/Animation/Clips/StreamedKeyList.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Records/BoundClassIDs.h"

namespace morix
{
namespace
{
// Byte costs of a frame of the dense table and of a streamed key, per curve kind.
template<class T>
struct MuscleCurveCost;
// Break-even is 28 / 4 = 7 frames per key. Over 60 frames the table costs 240 bytes: 10 keys would
// stream at 280, so they are sampled, while 5 keys stream at 140.
template<>
struct MuscleCurveCost<float>
{
    static constexpr float kDenseBytes = 4.0f;
    static constexpr float kStreamedBytes = 28.0f;
};
template<>
struct MuscleCurveCost<Vector3f>
{
    static constexpr float kDenseBytes = 12.0f;
    static constexpr float kStreamedBytes = 60.0f;
};
// Break-even is 76 / 16 = 4.75 frames per key, against 5 for vectors and 7 for floats, so sparse
// rotations leave the table soonest.
template<>
struct MuscleCurveCost<Quaternionf>
{
    static constexpr float kDenseBytes = 16.0f;
    static constexpr float kStreamedBytes = 76.0f;
};

// The square of the float tolerance below, so vectors and quaternions meet the same 1e-6 limit on
// length without a square root.
constexpr float kMuscleConstantSquaredTolerance = 1e-12f;
constexpr float kMuscleConstantFloatTolerance = 1e-6f;
// Seconds by which two keys may lie closer than one frame and still pass as a frame apart, which
// absorbs rounding in key times.
constexpr float kMuscleKeySpacingSlack = 0.0005f;

// Every key is measured against the first one, not its neighbour, so a slow drift cannot pass as
// constant. The slopes have to be near zero too, since equal keys with sloped tangents still bulge
// between them; a NaN or infinite slope fails the comparison.
bool IsFlatMuscleValue(float value, float first, float inSlope, float outSlope)
{
    return std::fabs(value - first) <= kMuscleConstantFloatTolerance && std::fabs(inSlope) <= kMuscleConstantFloatTolerance &&
           std::fabs(outSlope) <= kMuscleConstantFloatTolerance;
}

bool IsFlatMuscleValue(const Vector3f& value, const Vector3f& first, const Vector3f& inSlope, const Vector3f& outSlope)
{
    return SqrMagnitude(value - first) <= kMuscleConstantSquaredTolerance && SqrMagnitude(inSlope) <= kMuscleConstantSquaredTolerance &&
           SqrMagnitude(outSlope) <= kMuscleConstantSquaredTolerance;
}

float MuscleQuaternionSquaredDistance(const Quaternionf& a, const Quaternionf& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z, w = a.w - b.w;
    return x * x + y * y + z * z + w * w;
}

// q and -q are one rotation.
bool IsFlatMuscleValue(const Quaternionf& value, const Quaternionf& first, const Quaternionf& inSlope, const Quaternionf& outSlope)
{
    // The constant store keeps the first key alone, so dropping a later key of opposite sign loses
    // nothing.
    const Quaternionf negated(-first.x, -first.y, -first.z, -first.w);
    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    return (MuscleQuaternionSquaredDistance(value, first) <= kMuscleConstantSquaredTolerance ||
            MuscleQuaternionSquaredDistance(value, negated) <= kMuscleConstantSquaredTolerance) &&
           MuscleQuaternionSquaredDistance(inSlope, zero) <= kMuscleConstantSquaredTolerance &&
           MuscleQuaternionSquaredDistance(outSlope, zero) <= kMuscleConstantSquaredTolerance;
}

// One infinite or NaN component on either side of a key is enough to send the curve to the stream.
template<class T>
bool MuscleKeyHasFiniteSlopes(const KeyframeTpl<T>& key)
{
    for (int c = 0; c < CurveComponentCount<T>; ++c)
        if (!std::isfinite(CurveValueTraits<T>::Component(key.inSlope, c)) ||
            !std::isfinite(CurveValueTraits<T>::Component(key.outSlope, c)))
            return false;
    return true;
}

// The group a curve goes to, or -1 when it is not added.
template<class T>
int32_t ClassifyMuscleCurve(const AnimationCurveTpl<T>& curve, bool streamOnly, float sampleRate)
{
    const int keyCount = curve.GetKeyCount();
    if (keyCount == 0 || !curve.HasValidRange())
        return -1;
    const KeyframeTpl<T>& first = curve.GetKey(0);
    bool constant = true;
    for (int k = 0; k < keyCount && constant; ++k)
    {
        const KeyframeTpl<T>& key = curve.GetKey(k);
        constant = IsFlatMuscleValue(key.value, first.value, key.inSlope, key.outSlope);
    }
    // Tested ahead of streamOnly, so a flat curve goes to the constants even when the caller asked
    // for streaming. A single key with zero slopes ends here too.
    if (constant)
        return kMuscleClipConstant;
    if (streamOnly)
        return kMuscleClipStreamed;
    for (int k = 0; k < keyCount; ++k)
        if (!MuscleKeyHasFiniteSlopes(curve.GetKey(k)))
            return kMuscleClipStreamed;
    const float frameTime = 1.0f / sampleRate;
    // Measured from the curve's first key to its last, although the table will span the builder's
    // whole time range. A single sloped key gives 0 frames, so cost does not send it to the
    // stream.
    const float frames = (curve.GetKey(keyCount - 1).time - first.time) / frameTime;
    if (frames * MuscleCurveCost<T>::kDenseBytes > float(keyCount) * MuscleCurveCost<T>::kStreamedBytes)
        return kMuscleClipStreamed;
    // Keys closer than a frame could fall between two rows and be lost. At 30 frames a second,
    // keys 0.02 s apart give 0.02 - 0.0333 = -0.0133, below -0.0005, so the curve streams; keys
    // 0.033 s apart pass.
    for (int k = 0; k + 1 < keyCount; ++k)
        if (std::fabs(curve.GetKey(k + 1).time - curve.GetKey(k).time) - frameTime < -kMuscleKeySpacingSlack)
            return kMuscleClipStreamed;
    return kMuscleClipDense;
}

void MuscleConstantComponents(const float& value, float* out) { out[0] = value; }
void MuscleConstantComponents(const Vector3f& value, float* out)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}
void MuscleConstantComponents(const Quaternionf& value, float* out)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

// Where each store's curves go while the clip is built.
struct MuscleClipStores
{
    StreamedKeyList* stream = nullptr;
    DenseClip* dense = nullptr;
    float* constants = nullptr;
    // The store of the dense group: the table, or the stream when there is none.
    bool denseStreamed = false;
};

// The position counts floats inside the group and serves as stream index, table column or constant
// slot; the offset matters only for the stream. With 7 streamed values ahead, a dense curve at
// position 3 that joins the stream gets index 10.
template<class T>
void StoreMuscleCurve(int32_t group, uint64_t position, uint64_t streamOffset, const AnimationCurveTpl<T>& curve, MuscleClipStores& stores)
{
    if (group == kMuscleClipStreamed || (group == kMuscleClipDense && stores.denseStreamed))
    {
        const int32_t index = int32_t(streamOffset + position);
        if constexpr (std::is_same_v<T, float>)
            stores.stream->AddFloatCurve(index, curve);
        else if constexpr (std::is_same_v<T, Vector3f>)
            stores.stream->AddVector3Curve(index, curve);
        else
            stores.stream->AddQuaternionCurve(index, curve);
    }
    else if (group == kMuscleClipDense)
    {
        if constexpr (std::is_same_v<T, float>)
            SampleFloatCurve(*stores.dense, uint32_t(position), curve);
        else if constexpr (std::is_same_v<T, Vector3f>)
            SampleVector3Curve(*stores.dense, uint32_t(position), curve);
        else
            SampleQuaternionCurve(*stores.dense, uint32_t(position), curve);
    }
    else
        MuscleConstantComponents(curve.GetKey(0).value, stores.constants + position);
}

// Key times and mapping indices of an object-reference curve: on the stack while both fit in
// under 2,000 bytes, else in temporary memory.
class MuscleStepKeys
{
public:
    // 499 keys take 1,996 bytes an array and stay on the stack; 500 go to one heap block, times
    // first. The entries start unset, so the caller fills them before use.
    explicit MuscleStepKeys(size_t count)
    {
        if (count * sizeof(float) < 2000)
        {
            m_Times = m_StackTimes;
            m_Values = m_StackValues;
        }
        else
        {
            m_Heap.resize_uninitialized(count * 2);
            m_Times = m_Heap.data();
            m_Values = m_Heap.data() + count;
        }
    }
    float* Times() { return m_Times; }
    float* Values() { return m_Values; }

private:
    float m_StackTimes[499];
    float m_StackValues[499];
    dynamic_array<float> m_Heap{kMemTempAlloc};
    float* m_Times = nullptr;
    float* m_Values = nullptr;
};

// Bindings keep the order of the Add calls, while Build lays values out by kind. The two agree
// only if each group receives its curves as position, rotation, Euler, scale, float, then object
// reference.
void AddMuscleBinding(MuscleClipCurveGroup& group, const String& path, TransformPropertyKind kind, uint8_t customType)
{
    GenericBinding binding;
    CreateTransformBinding(path, kind, binding);
    binding.customType = customType;
    group.bindings.push_back(binding);
}
} // namespace

void MuscleClipBuilder::Init()
{
    // -1 marks a muscle channel without a curve. ComputeTotals writes only the channels it finds,
    // so old entries would survive without this reset.
    for (int32_t& entry : indexArray)
        entry = -1;
    for (MuscleClipCurveGroup& group : groups)
    {
        group.positionCurves.clear();
        group.eulerCurves.clear();
        group.rotationCurves.clear();
        group.scaleCurves.clear();
        group.floatCurves.clear();
        group.pptrCurves.clear();
        group.valueCount = 0;
        group.keyCount = 0;
        group.bindings.clear();
    }
    totalBindingCount = 0;
    totalValueCount = 0;
    emptyResult = false;
    // An inverted range, ready to be narrowed by real times. Left like this it has no finite row
    // count and dense curves would join the stream, so the range has to be set before Build.
    startTime = std::numeric_limits<float>::infinity();
    stopTime = -std::numeric_limits<float>::infinity();
    // The Add methods classify with this rate and Build samples with it, so another rate has to be
    // set before the first curve is added.
    sampleRate = 30.0f;
}

void MuscleClipBuilder::AddPositionCurve(const Vector3Curve& curve, const String& path, bool streamOnly)
{
    const int32_t group = ClassifyMuscleCurve(curve.curve, streamOnly, sampleRate);
    if (group < 0)
        return;
    groups[group].positionCurves.push_back(&curve);
    AddMuscleBinding(groups[group], path, kTransformPropertyPosition, 0);
}

void MuscleClipBuilder::AddRotationCurve(const QuaternionCurve& curve, const String& path, bool streamOnly)
{
    const int32_t group = ClassifyMuscleCurve(curve.curve, streamOnly, sampleRate);
    if (group < 0)
        return;
    groups[group].rotationCurves.push_back(&curve);
    AddMuscleBinding(groups[group], path, kTransformPropertyRotation, 0);
}

void MuscleClipBuilder::AddScaleCurve(const Vector3Curve& curve, const String& path, bool streamOnly)
{
    const int32_t group = ClassifyMuscleCurve(curve.curve, streamOnly, sampleRate);
    if (group < 0)
        return;
    groups[group].scaleCurves.push_back(&curve);
    AddMuscleBinding(groups[group], path, kTransformPropertyScale, 0);
}

void MuscleClipBuilder::AddEulerCurve(const Vector3Curve& curve, const String& path, bool streamOnly)
{
    const int32_t group = ClassifyMuscleCurve(curve.curve, streamOnly, sampleRate);
    if (group < 0)
        return;
    groups[group].eulerCurves.push_back(&curve);
    // The three angles alone do not tell the order they apply in, so the binding carries it.
    AddMuscleBinding(groups[group], path, kTransformPropertyEulerAngles, uint8_t(curve.curve.GetRotationOrder()));
}

void MuscleClipBuilder::AddFloatCurve(const FloatCurve& curve, const GenericBinding& binding, bool streamOnly)
{
    if (binding.typeID == kTransformClassID)
    {
        MORIX_LOG_WARNING("Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
        return;
    }
    const int32_t group = ClassifyMuscleCurve(curve.curve, streamOnly, sampleRate);
    if (group < 0)
        return;
    groups[group].floatCurves.push_back(&curve);
    groups[group].bindings.push_back(binding);
}

// Object references skip classification and stream even with a single key, because Build writes
// them through the stream alone. Empty curves and Transform bindings are dropped without a
// message.
void MuscleClipBuilder::AddPPtrCurve(const PPtrCurve& curve, const GenericBinding& binding)
{
    if (curve.curve.empty() || binding.typeID == kTransformClassID)
        return;
    groups[kMuscleClipStreamed].pptrCurves.push_back(&curve);
    groups[kMuscleClipStreamed].bindings.push_back(binding);
}

// Runs after the last Add and before Build. With no values at all the answer is emptyResult, which
// Init sets to false.
bool MuscleClipBuilder::ComputeTotals()
{
    uint64_t earlierValues = 0;
    totalBindingCount = 0;
    totalValueCount = 0;
    for (MuscleClipCurveGroup& group : groups)
    {
        // Counted per component: 4 keys add 12 for a position curve and 16 for a rotation curve.
        uint64_t keys = 0;
        for (const auto* list : {&group.positionCurves, &group.eulerCurves, &group.scaleCurves})
            for (const Vector3Curve* curve : *list)
                keys += 3 * uint64_t(curve->curve.GetKeyCount());
        for (const QuaternionCurve* curve : group.rotationCurves)
            keys += 4 * uint64_t(curve->curve.GetKeyCount());
        for (const FloatCurve* curve : group.floatCurves)
            keys += uint64_t(curve->curve.GetKeyCount());
        for (const PPtrCurve* curve : group.pptrCurves)
            keys += curve->curve.size();
        const uint64_t transformValues = 3 * uint64_t(group.positionCurves.size() + group.eulerCurves.size() + group.scaleCurves.size()) +
                                         4 * uint64_t(group.rotationCurves.size());
        const uint64_t transformCurves =
            group.positionCurves.size() + group.rotationCurves.size() + group.eulerCurves.size() + group.scaleCurves.size();
        group.valueCount = transformValues + group.floatCurves.size() + group.pptrCurves.size();
        group.keyCount = keys;
        // A float curve's binding follows the group's transform curves' bindings.
        for (size_t i = 0; i < group.floatCurves.size() && transformCurves + i < group.bindings.size(); ++i)
        {
            const GenericBinding& binding = group.bindings[size_t(transformCurves + i)];
            // The index runs over the values of all groups laid end to end. After an earlier group
            // of 10 values, with one position and one rotation curve here (3 + 4), the third float
            // curve gets 10 + 7 + 2 = 19. If two curves drive one channel, the later one wins.
            if (IsMuscleBinding(binding) && binding.attribute < uint32_t(kClipMuscleChannelCount))
                indexArray[binding.attribute] = int32_t(earlierValues + transformValues + i);
        }
        earlierValues += group.valueCount;
        totalBindingCount += group.bindings.size();
        totalValueCount += group.valueCount;
    }
    return totalValueCount != 0 ? true : emptyResult;
}

ClipMuscleConstant* MuscleClipBuilder::Build(AnimationClipBindingConstant& bindingConstant, BlobAllocator& allocator) const
{
    bindingConstant.genericBindings.clear();
    bindingConstant.genericBindings.reserve(size_t(totalBindingCount));
    bindingConstant.pptrCurveMapping.clear();
    for (const MuscleClipCurveGroup& group : groups)
        bindingConstant.genericBindings.insert(bindingConstant.genericBindings.end(), group.bindings.begin(), group.bindings.end());

    const MuscleClipCurveGroup& streamedGroup = groups[kMuscleClipStreamed];
    const MuscleClipCurveGroup& denseGroup = groups[kMuscleClipDense];
    const MuscleClipCurveGroup& constantGroup = groups[kMuscleClipConstant];
    Clip* clip = CreateClip(allocator);
    if (clip == nullptr)
        return nullptr;
    MuscleClipStores stores;
    stores.dense = &clip->m_DenseClip;
    // The table is made only for dense curves; without one (reported) they join the stream.
    if (denseGroup.valueCount != 0 && denseGroup.valueCount <= std::numeric_limits<uint32_t>::max())
        stores.denseStreamed =
            !CreateDenseClip(clip->m_DenseClip, uint32_t(denseGroup.valueCount), allocator, startTime, stopTime, sampleRate);
    else
        stores.denseStreamed = denseGroup.valueCount != 0;
    // Without a table the stream takes the dense curves' values and keys as well, so it has to be
    // sized for both groups.
    const uint64_t streamedValues = streamedGroup.valueCount + (stores.denseStreamed ? denseGroup.valueCount : 0);
    const uint64_t streamedKeys = streamedGroup.keyCount + (stores.denseStreamed ? denseGroup.keyCount : 0);
    // Stream indices are int32_t and the constant count is uint32_t, so larger totals fail here,
    // before the casts below could wrap.
    bool failed =
        streamedValues > uint64_t(std::numeric_limits<int32_t>::max()) || constantGroup.valueCount > std::numeric_limits<uint32_t>::max();
    if (!failed && constantGroup.valueCount != 0)
    {
        stores.constants = static_cast<float*>(allocator.Allocate(sizeof(float) * size_t(constantGroup.valueCount), 4));
        failed = stores.constants == nullptr;
        if (!failed)
        {
            std::memset(stores.constants, 0, sizeof(float) * size_t(constantGroup.valueCount));
            clip->m_ConstantClip.data.Assign(stores.constants, uint32_t(constantGroup.valueCount));
        }
    }
    // A lead-in and a final entry per component besides one entry per key component.
    stores.stream = failed ? nullptr : StreamedKeyList::Create(uint32_t(streamedValues), size_t(streamedKeys + 2 * streamedValues));
    failed = failed || stores.stream == nullptr;

    for (int32_t g = 0; g < kMuscleClipGroupCount && !failed; ++g)
    {
        const MuscleClipCurveGroup& group = groups[g];
        // Dense curves that join the stream follow the streamed curves there.
        const uint64_t streamOffset = g == kMuscleClipDense ? streamedGroup.valueCount : 0;
        // Counts floats, not curves. It has to advance by the widths ComputeTotals counted, with
        // transform curves ahead of float curves, or indexArray would point at other values.
        uint64_t position = 0;
        for (const Vector3Curve* curve : group.positionCurves)
        {
            StoreMuscleCurve(g, position, streamOffset, curve->curve, stores);
            position += 3;
        }
        for (const QuaternionCurve* curve : group.rotationCurves)
        {
            StoreMuscleCurve(g, position, streamOffset, curve->curve, stores);
            position += 4;
        }
        for (const auto* list : {&group.eulerCurves, &group.scaleCurves})
            for (const Vector3Curve* curve : *list)
            {
                StoreMuscleCurve(g, position, streamOffset, curve->curve, stores);
                position += 3;
            }
        for (const FloatCurve* curve : group.floatCurves)
        {
            StoreMuscleCurve(g, position, streamOffset, curve->curve, stores);
            position += 1;
        }
        for (const PPtrCurve* curve : group.pptrCurves)
        {
            const size_t count = curve->curve.size();
            MuscleStepKeys keys(count);
            // Read before the loop, which grows the mapping. With 5 objects already mapped, a
            // curve of 3 keys gets the values 5, 6 and 7.
            const size_t mapped = bindingConstant.pptrCurveMapping.size();
            for (size_t k = 0; k < count; ++k)
            {
                keys.Times()[k] = curve->curve[k].time;
                keys.Values()[k] = float(mapped + k);
                bindingConstant.pptrCurveMapping.push_back(curve->curve[k].value);
            }
            // Stepped, since a number between two mapping indices would stand for no object or the
            // wrong one.
            stores.stream->AddStepCurve(int32_t(streamOffset + position), keys.Times(), keys.Values(), int32_t(count));
            position += 1;
        }
    }
    failed = failed || !stores.stream->Build(clip->m_StreamedClip, allocator);
    // The key list is working storage, so it goes whether or not the stream was built.
    StreamedKeyList::Destroy(stores.stream);
    ClipMuscleConstant* constant = failed ? nullptr : CreateClipMuscleConstant(clip, allocator);
    // Gives back the clip and empties both lists, so no binding is left describing values that
    // were not built.
    if (constant == nullptr)
    {
        DestroyClip(clip, allocator);
        bindingConstant.genericBindings.clear();
        bindingConstant.pptrCurveMapping.clear();
        return nullptr;
    }
    // Copies the whole array, so m_IndexArray needs at least its size; channels without a curve
    // arrive as -1.
    std::memcpy(constant->m_IndexArray, indexArray, sizeof(indexArray));
    return constant;
}
} // namespace morix
