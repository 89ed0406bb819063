/*
 * Holds an animation clip's curves, events and muscle clip, and answers questions about its time
 * range, speed, kind of motion and contents. Curve edits through SetCurve and ClearCurves, and a
 * new sample rate, end in ClipWasModified, which drops the muscle clip, messages the object's
 * users, marks the cached range stale and tells the legacy states. GetRange rebuilds that range on
 * demand from the muscle clip, curves and events. Event edits keep the muscle clip and tell others
 * only when the end time moves or the clip is legacy.
 */
#include "Modules/Animation/Clips/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AnimationCurveUtility.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Records/AnimationMessages.h"
#include "Modules/Animation/Records/BoundClassIDs.h"

namespace morix
{
namespace
{
constexpr float kFloatMax = 3.4028235e38f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kMinimumSampleRate = 1e-5f;
// A first key at -0.000001 passes as zero, while one at -0.001 draws the warning in
// CompressRotationCurves.
constexpr float kNegativeKeyTimeTolerance = -1e-5f;
// Persistent class IDs the queries recognise without linking those classes.

ClipChangedHook gClipChangedHook = nullptr;
UpCallSlot<const AnimationClipStateHooks*> s_StateHooks;

// The observer hears first, then the legacy states that play the clip.
void TellClipStates(AnimationClip* clip, AnimationClipStateList& states)
{
    // MainThreadCleanup passes a null clip here, so a listener has to accept null as "the clip is
    // going away". Both listeners are optional.
    if (gClipChangedHook != nullptr)
        gClipChangedHook(clip, states);
    const AnimationClipStateHooks* hooks = s_StateHooks.Get();
    if (hooks != nullptr && hooks->clipChanged != nullptr)
        hooks->clipChanged(clip, states);
}

// The current value is kept only when it is strictly on the near side; anything else, a NaN
// among them, replaces it.
inline float RangeMin(float current, float candidate) { return current < candidate ? current : candidate; }
inline float RangeMax(float current, float candidate) { return current > candidate ? current : candidate; }

// The mark for "no range" is {+infinity, -infinity}, and both ends must match. A range with one
// infinite end counts as valid, and so does one with a NaN end, since the comparison is then
// false.
inline bool IsRangeInvalid(const ClipRange& range) { return range.start > kFloatMax && range.stop < -kFloatMax; }

template<class CurveList>
void WidenByCurves(const CurveList& curves, ClipRange& range)
{
    // The key times read in place (the curve's own range query is out of line): an empty
    // curve still counts as {+infinity, -infinity}, as that query gives.
    for (const auto& element : curves)
    {
        // Only the first and last keys are read, which relies on the keys being sorted by time.
        // The infinities of an empty curve leave a finite range as it was.
        const auto& keys = element.curve.GetKeys();
        const bool empty = keys.empty();
        range.start = RangeMin(range.start, empty ? kInfinity : keys.front().time);
        range.stop = RangeMax(range.stop, empty ? -kInfinity : keys.back().time);
    }
}

void InitializeAnimationClipClass()
{
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void CleanupAnimationClipClass() {}

// The reference returned points into the list's storage, so it must be used before the next append
// or erase, which may move the elements.
template<class Element>
Element& AppendEmptyCurve(dynamic_array<Element>& list)
{
    // Keys under the clip's label: the fresh curve is made again in place, as an assigned one
    // would keep the label of the keys it replaces. Its own defaults are clamp on both sides
    // and the default rotation order.
    using Curve = decltype(Element::curve);
    Element& element = list.emplace_back();
    // emplace_back has already constructed a curve here; it is destroyed first so that whatever it
    // owns is given back before the new one takes its place.
    element.curve.~Curve();
    ::new (static_cast<void*>(&element.curve)) Curve(kMemAnimation);
    return element;
}
} // namespace

// There is one hook at a time: setting it replaces the former, and null turns it off. A caller
// that wants to put the former back has to fetch it with GetClipChangedHook first.
void SetClipChangedHook(ClipChangedHook hook) { gClipChangedHook = hook; }

ClipChangedHook GetClipChangedHook() { return gClipChangedHook; }

void SetAnimationClipStateHooks(const AnimationClipStateHooks* hooks) { s_StateHooks.Set(hooks); }

const AnimationClipStateHooks* GetAnimationClipStateHooks() { return s_StateHooks.Get(); }

QuaternionCurve& AppendClipCurve(AnimationClip::QuaternionCurves& list) { return AppendEmptyCurve(list); }
Vector3Curve& AppendClipCurve(AnimationClip::Vector3Curves& list) { return AppendEmptyCurve(list); }
FloatCurve& AppendClipCurve(AnimationClip::FloatCurves& list) { return AppendEmptyCurve(list); }

MORIX_IMPLEMENT_TYPE_RECORD(AnimationClip);

AnimationClip::AnimationClip(MemoryLabel label)
    : Motion(label)
    , m_BlockAllocator(label, kMinimumBlockSize)
    , m_RotationCurves(kMemAnimation)
    , m_EulerCurves(kMemAnimation)
    , m_PositionCurves(kMemAnimation)
    , m_ScaleCurves(kMemAnimation)
    , m_FloatCurves(kMemAnimation)
    , m_PPtrCurves(kMemAnimation)
    , m_Events(kMemAnimation)
{
}

AnimationClip::~AnimationClip()
{
    ReleaseMuscleClip();
    m_Events.ReleaseStorage();
    m_PPtrCurves.ReleaseStorage();
    m_FloatCurves.ReleaseStorage();
    m_ScaleCurves.ReleaseStorage();
    m_PositionCurves.ReleaseStorage();
    m_EulerCurves.ReleaseStorage();
    m_RotationCurves.ReleaseStorage();
    // This only cuts the links. Telling the states that their clip is gone happens in
    // MainThreadCleanup, not here.
    m_States.UnlinkAll();
    m_BlockAllocator.ReleaseAll();
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Motion::AwakeFromLoad(awakeMode);
    // These are the steps of ClipWasModified without the release of the muscle clip, so a muscle
    // clip that came with the load survives.
    NotifyObjectUsers(kOnDidModifyMotionMessage);
    // The range is marked stale before the states are told, so that a state asking for it from its
    // callback gets a fresh one.
    InvalidateRange();
    TellClipStates(this, m_States);
}

void AnimationClip::MainThreadCleanup()
{
    // The states drop their clip first, then whatever is still linked is cut loose, so that no
    // state keeps a link into a clip that is going away.
    TellClipStates(nullptr, m_States);
    m_States.UnlinkAll();
    NotifyObjectUsers(kOnDidDeleteMotionMessage);
    Motion::MainThreadCleanup();
}

void AnimationClip::SetName(const char* name)
{
    const char* current = GetName();
    // Compared before the base call, which may free or overwrite the text that current points to.
    // A null name and an empty one count as equal, so going from one to the other sends no
    // message.
    const bool differs = std::strcmp(current != nullptr ? current : "", name != nullptr ? name : "") != 0;
    Motion::SetName(name);
    if (differs)
        NotifyObjectUsers(kOnDidModifyMotionMessage);
}

float AnimationClip::GetAverageDuration()
{
    // Taken from the muscle clip alone: a clip that has curves but no muscle clip answers 0,
    // whatever its GetRange says.
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() { return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f; }

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float length = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    // The length of the average speed is scaled by 1 + (angular speed / 2) squared. With speed (3,
    // 0, 4) and angular speed 2, the length is 5 and the result is 5 * (1 + 1) = 10; without
    // turning it is just the length.
    const double half = static_cast<double>(GetAverageAngularSpeed()) * 0.5;
    return static_cast<float>(static_cast<double>(length) * (1.0 + half * half));
}

bool AnimationClip::IsHumanMotion()
{
    if (m_MuscleClip != nullptr)
    {
        // An index of -1 marks a channel the clip does not drive. The scan begins at the goals, so
        // a clip that drives nothing but channels before them is not human motion.
        for (int32_t channel = kHumanCurveGoalFirst; channel < kClipMuscleChannelCount; ++channel)
            if (m_MuscleClip->m_IndexArray[channel] != -1)
                return true;
        return false;
    }
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classType == nullptr || curve.classType->classID != kAnimatorClassID)
            continue;
        // Without a muscle clip the answer comes from the Animator's float curves, whose attribute
        // names are matched to channels by their CRC-32. Channels up to kHumanCurveRootLast do not
        // count.
        const uint32_t id = ComputeCrc32(curve.attribute.c_str(), curve.attribute.size());
        if (FindHumanCurveChannelByID(id) > kHumanCurveRootLast)
            return true;
    }
    return false;
}

bool AnimationClip::IsLooping() { return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime; }

dynamic_array<InstanceID> AnimationClip::GetAnimationClips() const
{
    dynamic_array<InstanceID> clips(kMemDynamicArray);
    clips.push_back(GetInstanceID());
    return clips;
}

namespace
{
// Both ends travel in one 64-bit word, so a thread reading the cache never pairs the start of one
// range with the stop of another. {0, 1} packs to 0x3F80000000000000: the bits of the stop in the
// upper half, those of the start in the lower.
uint64_t PackClipRange(const ClipRange& range)
{
    uint32_t start = 0, stop = 0;
    std::memcpy(&start, &range.start, sizeof(start));
    std::memcpy(&stop, &range.stop, sizeof(stop));
    return uint64_t(start) | (uint64_t(stop) << 32);
}

ClipRange UnpackClipRange(uint64_t bits)
{
    const uint32_t start = uint32_t(bits), stop = uint32_t(bits >> 32);
    ClipRange range;
    std::memcpy(&range.start, &start, sizeof(start));
    std::memcpy(&range.stop, &stop, sizeof(stop));
    return range;
}
} // namespace

// Stores the mark that IsRangeInvalid recognises, so the next GetRange recomputes. Relaxed order
// is enough because the word holds the whole result and guards no other data.
void AnimationClip::InvalidateRange() { m_CachedRange.store(PackClipRange({kInfinity, -kInfinity}), std::memory_order_relaxed); }

ClipRange AnimationClip::GetRange()
{
    // Threads that find it stale at once compute the same range from curves nobody changes
    // meanwhile (edits happen on the main thread, outside the passes).
    const ClipRange cached = UnpackClipRange(m_CachedRange.load(std::memory_order_relaxed));
    if (!IsRangeInvalid(cached))
        return cached;

    ClipRange range = {kInfinity, -kInfinity};
    // A legacy clip ignores the times of its muscle clip and starts from the empty range, leaving
    // its extent to the curves and events.
    if (!m_Legacy && m_MuscleClip != nullptr)
        range = {m_MuscleClip->m_StartTime, m_MuscleClip->m_StopTime};

    WidenByCurves(m_RotationCurves, range);
    WidenByCurves(m_EulerCurves, range);
    WidenByCurves(m_PositionCurves, range);
    WidenByCurves(m_ScaleCurves, range);
    WidenByCurves(m_FloatCurves, range);

    // An object reference holds its last value for one frame.
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        // An empty list has no front or back to read, so it must be skipped; unlike an empty curve
        // above, it is not replaced by infinities.
        if (curve.curve.empty())
            continue;
        range.start = RangeMin(range.start, curve.curve.front().time);
        // At 60 samples a second, a last key at 2 s ends the range at about 2.0167 s.
        range.stop = RangeMax(range.stop, curve.curve.back().time + 1.0f / m_SampleRate);
    }

    if (!m_Events.empty())
    {
        // AddEvent and SetEvents keep the events sorted by time, so the first and last are the
        // extremes. A time that is infinite or NaN does not widen the range. A lone event at 3 in
        // a clip with nothing else gives {3, 3}.
        const float first = m_Events.front().time;
        const float last = m_Events.back().time;
        if (std::isfinite(first))
            range.start = RangeMin(range.start, first);
        if (std::isfinite(last))
            range.stop = RangeMax(range.stop, last);
    }

    // Nothing gave a time, as in a clip with no curves or with empty ones only. Without this
    // fallback the stored value would equal the stale mark and be computed again on every call.
    if (IsRangeInvalid(range))
        range = {0.0f, 1.0f};
    m_CachedRange.store(PackClipRange(range), std::memory_order_relaxed);
    return range;
}

void AnimationClip::ClipWasModified()
{
    // From here until another muscle clip is set, the average speeds and duration are 0, IsLooping
    // is false and IsEmpty is true.
    ReleaseMuscleClip();
    NotifyObjectUsers(kOnDidModifyMotionMessage);
    InvalidateRange();
    TellClipStates(this, m_States);
}

void AnimationClip::ReleaseMuscleClip()
{
    // The muscle clip and its arrays are placed in the blocks: they go with them, unvisited.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_BlockAllocator.ReleaseAll();
    // The bindings have storage of their own outside the blocks, so they are released separately.
    // They describe the muscle clip's curves and must not outlive it.
    m_ClipBindingConstant.genericBindings.ReleaseStorage();
    m_ClipBindingConstant.pptrCurveMapping.ReleaseStorage();
}

void AnimationClip::SetMuscleClip(ClipMuscleConstant* clip, uint32_t size)
{
    // The former clip is not released here and nobody is told. The new one should live in
    // m_BlockAllocator, since ReleaseMuscleClip frees it by emptying that allocator. The size is
    // kept for GetClipStats.
    m_MuscleClip = clip;
    m_MuscleClipSize = size;
    // A non-legacy clip's range starts from its muscle clip's times.
    InvalidateRange();
}

void AnimationClip::SetSampleRate(float rate)
{
    if (rate < kMinimumSampleRate)
    {
        PostLogMessageFormat(kLogModeInfo, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__, "Framerate of 0 or less is not allowed");
        return;
    }
    // NaN passes the check and is stored: whoever divides by the rate guards it.
    m_SampleRate = rate;
    // The range depends on the rate through the extra frame of the object reference curves: going
    // from 60 to 30 lengthens that frame from about 0.0167 s to 0.0333 s.
    ClipWasModified();
}

// Judged by the muscle clip's values alone: curves and events do not count, so a clip holding only
// those is empty here.
bool AnimationClip::IsEmpty() const { return m_MuscleClip == nullptr || m_MuscleClip->m_ValueArrayDelta.empty(); }

bool AnimationClip::HasRootMotion() const
{
    if (!HasValidMuscleClip())
        return false;
    // Covers the motion channels through the last root channel, that one included; a single driven
    // channel is enough.
    for (int32_t channel = kHumanCurveMotionFirst; channel <= kHumanCurveRootLast; ++channel)
        if (m_MuscleClip->m_IndexArray[channel] != -1)
            return true;
    return false;
}

AnimationClipStats AnimationClip::GetClipStats() const
{
    AnimationClipStats stats;
    // Set before the validity check, so the size is reported even when the counts below stay at
    // their defaults.
    stats.size = static_cast<int32_t>(m_MuscleClipSize);
    if (!HasValidMuscleClip())
        return stats;

    // The counter of each kind goes up by one per binding, while totalCurves counts single float
    // curves. One position, one rotation and one muscle binding give 3 + 4 + 1 = 8.
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.typeID == kTransformClassID)
        {
            switch (binding.attribute)
            {
                case kTransformPropertyPosition:
                    ++stats.positionCurves;
                    stats.totalCurves += 3;
                    break;
                case kTransformPropertyRotation:
                    ++stats.quaternionCurves;
                    stats.totalCurves += 4;
                    break;
                case kTransformPropertyScale:
                    ++stats.scaleCurves;
                    stats.totalCurves += 3;
                    break;
                case kTransformPropertyEulerAngles:
                    ++stats.eulerCurves;
                    stats.totalCurves += 3;
                    break;
                // A Transform binding with another attribute enters no counter, not even the
                // total.
                default:
                    break;
            }
        }
        else if (binding.isPPtrCurve != 0)
        {
            // Tested before the muscle case, so an object reference bound on an Animator is
            // counted here.
            ++stats.pptrCurves;
            ++stats.totalCurves;
        }
        else if (binding.typeID == kAnimatorClassID && binding.customType == kBoundPropertyMuscle)
        {
            ++stats.muscleCurves;
            ++stats.totalCurves;
        }
        else
        {
            ++stats.genericCurves;
            ++stats.totalCurves;
        }
    }

    // How the curves are stored is read from the evaluation clip, not from the bindings, so these
    // three need not follow the counts above.
    const Clip* clip = m_MuscleClip->m_Clip.Get();
    if (clip != nullptr)
    {
        stats.constantCurves = static_cast<int32_t>(clip->m_ConstantClip.data.size());
        stats.denseCurves = static_cast<int32_t>(clip->m_DenseClip.m_CurveCount);
        stats.streamedCurves = static_cast<int32_t>(clip->m_StreamedClip.curveCount);
    }
    return stats;
}

void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed) const
{
    // Fresh records: compression fills empty ones.
    compressed.clear();
    compressed.resize(m_RotationCurves.size());
    // One warning per call is enough, however many curves start below zero. The curves are
    // compressed all the same.
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& curve = m_RotationCurves[i];
        if (!warned && curve.curve.GetKeyCount() > 0 && curve.curve.GetKey(0).time < kNegativeKeyTimeTolerance)
        {
            warned = true;
            PostLogMessageFormat(kLogModeInfo, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                                 "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative "
                                 "time keys are not supported in compressed animation clips!",
                                 GetName());
        }
        CompressedAnimationCurve::Compress(compressed[i], curve);
    }
}

void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed)
{
    if (m_RotationCurves.size() > compressed.size())
        m_RotationCurves.resize(compressed.size());
    // Growing goes through AppendClipCurve, not resize, so that the new curves' keys get the
    // animation memory label. Curves already in the list are kept and overwritten below.
    while (m_RotationCurves.size() < compressed.size())
        AppendClipCurve(m_RotationCurves);
    for (size_t i = 0; i < compressed.size(); ++i)
        CompressedAnimationCurve::Decompress(compressed[i], m_RotationCurves[i]);
}

namespace
{
enum class TransformCurveList
{
    kNone,
    kRotation,
    kEuler,
    kPosition,
    kScale,
};

// One row ties a curve list to the two name prefixes that select it. components is how many of the
// letters x, y, z, w a name may end in, so w is accepted for rotation only. otherValue goes to
// CombineCurveComponent: 1 for scale, its neutral value, and 0 for the rest.
struct TransformCurveRow
{
    TransformCurveList list;
    const char* storedName;
    const char* scriptName;
    int components;
    float otherValue;
    const char* removeMessage;
};

// Tried in order; a name that begins with neither of a row's names falls through.
constexpr TransformCurveRow kTransformCurveRows[] = {
    {TransformCurveList::kRotation, "m_LocalRotation", "localRotation", 4, 0.0f,
     "Can't remove individual animation rotation curve %s you must remove the entire animation curve with m_LocalRotation."},
    {TransformCurveList::kEuler, "m_LocalEuler", "localEuler", 3, 0.0f,
     "Can't remove individual rotation animation curve %s you must remove the entire animation curve with m_LocalEuler."},
    {TransformCurveList::kPosition, "m_LocalPosition", "localPosition", 3, 0.0f,
     "Can't remove individual position animation curve %s you must remove the entire animation curve with m_LocalPosition."},
    {TransformCurveList::kScale, "m_LocalScale", "localScale", 3, 1.0f,
     "Can't remove individual scale animation curve %s you must remove the entire animation curve with m_LocalScale."},
};

// Null sends SetCurve to the float curves. Names match by prefix, so "m_LocalRotation.x" selects
// the rotation row and "localEulerAngles.y" the Euler row.
const TransformCurveRow* FindTransformCurveRow(const TypeRecord* type, const String& name)
{
    const TypeRecord* transform = Transform::GetStaticTypeRecord();
    if (!TypeRecord::IsDerivedFrom(type, transform))
        return nullptr;
    for (const TransformCurveRow& row : kTransformCurveRows)
    {
        // The position row serves Transform itself. For a derived type a position name matches no
        // other row and ends up as a float curve.
        if (row.list == TransformCurveList::kPosition && type != transform)
            continue;
        if (HasPrefix(name.c_str(), row.storedName) || HasPrefix(name.c_str(), row.scriptName))
            return &row;
    }
    return nullptr;
}

// x y z (w): the name's last character, -1 when it names no component of the row.
int NamedComponent(const String& name, int components)
{
    if (name.empty())
        return -1;
    // For three components "m_LocalPosition.y" gives 1, while "m_LocalPosition.w" and the bare
    // "m_LocalPosition" give -1.
    const char* const letters = "xyzw";
    for (int i = 0; i < components; ++i)
        if (name.c_str()[name.size() - 1] == letters[i])
            return i;
    return -1;
}

// Returns the first match, as a pointer into the list that an append or erase may invalidate.
template<class Element>
Element* FindByPath(dynamic_array<Element>& list, const String& path)
{
    for (Element& element : list)
        if (element.path == path)
            return &element;
    return nullptr;
}

FloatCurve* FindFloatCurve(AnimationClip::FloatCurves& list, const String& path, const TypeRecord* type, InstanceID script,
                           const String& attribute)
{
    // All four parts form the key, so curves for the same attribute and path stay apart when their
    // type or script differs.
    for (FloatCurve& element : list)
        if (element.classType == type && element.path == path && element.attribute == attribute && element.script == script)
            return &element;
    return nullptr;
}

// Sets or removes the row's curve of the path; true when the clip changed (or, for a bad
// component, when the caller must still notify).
template<class Element>
bool EditTransformCurve(dynamic_array<Element>& list, const TransformCurveRow& row, const String& path, const String& name,
                        const AnimationCurve* curve)
{
    Element* found = FindByPath(list, path);
    if (curve == nullptr)
    {
        // Removal takes the whole curve, so the name has to be exactly one of the row's two names.
        // A null curve for "m_LocalPosition.x" logs the error and changes nothing.
        if (name != row.storedName && name != row.scriptName)
        {
            MORIX_LOG_ERROR(row.removeMessage, name.c_str());
            return false;
        }
        if (found == nullptr)
            return false;
        list.erase(list.begin() + (found - list.begin()));
        return true;
    }
    if (found == nullptr)
    {
        found = &AppendClipCurve(list);
        found->path = path;
    }
    const int component = NamedComponent(name, row.components);
    if (component < 0)
    {
        MORIX_LOG_ERROR("Can't assign curve because %s is not a valid Transform property.", name.c_str());
        // A curve for a new path may already have been appended above, so the list counts as
        // changed even though no component was set.
        return true;
    }
    CombineCurveComponent(*curve, component, found->curve, row.otherValue);
    return true;
}
} // namespace

void AnimationClip::SetCurve(const String& path, const TypeRecord* type, InstanceID script, const String& name, const AnimationCurve* curve,
                             bool notify)
{
    // Only legacy clips can be edited here. A null curve removes, any other sets. With notify
    // false the caller can make several edits and must then report them itself, or the range and
    // the muscle clip stay as they were.
    if (!IsLegacy())
    {
        MORIX_LOG_ERROR("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (type == nullptr || !TypeRecord::IsDerivedFrom(type, Object::GetStaticTypeRecord()))
    {
        MORIX_LOG_ERROR("Can't assign curve because the type does not inherit from Object.");
        return;
    }
    // Stays false when there was nothing to remove, so a call without effect does not drop the
    // muscle clip or message anyone.
    bool changed = false;
    if (const TransformCurveRow* row = FindTransformCurveRow(type, name))
    {
        switch (row->list)
        {
            case TransformCurveList::kRotation: changed = EditTransformCurve(m_RotationCurves, *row, path, name, curve); break;
            case TransformCurveList::kEuler: changed = EditTransformCurve(m_EulerCurves, *row, path, name, curve); break;
            case TransformCurveList::kPosition: changed = EditTransformCurve(m_PositionCurves, *row, path, name, curve); break;
            case TransformCurveList::kScale: changed = EditTransformCurve(m_ScaleCurves, *row, path, name, curve); break;
            case TransformCurveList::kNone: break;
        }
    }
    else
    {
        // Here the name is the full attribute, compared exactly and not by prefix, so one float
        // curve can be removed on its own.
        FloatCurve* found = FindFloatCurve(m_FloatCurves, path, type, script, name);
        if (curve != nullptr)
        {
            if (found == nullptr)
            {
                found = &AppendClipCurve(m_FloatCurves);
                found->path = path;
                found->attribute = name;
                found->classType = type;
                found->script = script;
            }
            found->curve = *curve;
            changed = true;
        }
        else if (found != nullptr)
        {
            m_FloatCurves.erase(m_FloatCurves.begin() + (found - m_FloatCurves.begin()));
            changed = true;
        }
    }
    if (changed && notify)
        ClipWasModified();
}

bool AnimationClip::GetCurve(const String& path, const TypeRecord* type, InstanceID script, const String& name, AnimationCurve& out)
{
    // Component reads are for Transform itself and the stored names below; any other name or type
    // is looked up as a float curve. When the answer is false, out is left untouched.
    if (type == Transform::GetStaticTypeRecord())
    {
        // A generic lambda, because the rotation list holds quaternion curves and the other two
        // hold vector curves.
        auto readComponent = [&](auto& list, int components) {
            auto* found = FindByPath(list, path);
            if (found == nullptr)
                return false;
            const int component = NamedComponent(name, components);
            if (component < 0)
            {
                MORIX_LOG_ERROR("Can't get curve because %s is not a valid Transform property.", name.c_str());
                return false;
            }
            // Four temporary curves are passed for either kind. With a three-component list the
            // component is at most 2, so the fourth is never the one returned.
            AnimationCurve parts[4] = {AnimationCurve(kMemTempAlloc), AnimationCurve(kMemTempAlloc), AnimationCurve(kMemTempAlloc),
                                       AnimationCurve(kMemTempAlloc)};
            AnimationCurve* const pointers[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
            SplitCurveComponents(found->curve, pointers);
            out = parts[component];
            return true;
        };
        if (HasPrefix(name.c_str(), "m_LocalRotation"))
            return readComponent(m_RotationCurves, 4);
        if (HasPrefix(name.c_str(), "m_LocalPosition"))
            return readComponent(m_PositionCurves, 3);
        if (HasPrefix(name.c_str(), "m_LocalScale"))
            return readComponent(m_ScaleCurves, 3);
    }
    if (FloatCurve* found = FindFloatCurve(m_FloatCurves, path, type, script, name))
    {
        out = found->curve;
        return true;
    }
    return false;
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClipWasModified();
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& rotation : m_RotationCurves)
        EnsureQuaternionContinuityAndRecalculateSlope(rotation.curve);
    // Only the states are told: the cached range and the muscle clip stay, and the object's users
    // get no message.
    TellClipStates(this, m_States);
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // The old end is read before the insertion, to be compared with the new one below.
    const float stop = GetRange().stop;
    // The list must already be sorted for this search. The new event goes before those of equal
    // time: adding 2 to the times 1, 2, 2 inserts it at index 1.
    auto at = std::lower_bound(m_Events.begin(), m_Events.end(), event.time,
                               [](const AnimationEvent& existing, float time) { return existing.time < time; });
    m_Events.insert(at, event);
    InvalidateRange();
    // In a non-legacy clip that ends at 1, an event at 0.5 is added without telling anyone, while
    // one at 1.5 moves the end and is announced.
    if (std::fabs(stop - GetRange().stop) > 1e-5f || IsLegacy())
    {
        NotifyObjectUsers(kOnDidModifyMotionMessage);
        TellClipStates(this, m_States);
    }
}

void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    const float stop = GetRange().stop;
    // The list is emptied before the input is read, so events must not point into this clip's own
    // list. A count of 0 just removes the events.
    m_Events.clear();
    for (size_t i = 0; i < count; ++i)
        m_Events.push_back(events[i]);
    // The sort keeps GetRange's first and last reads and AddEvent's search correct. Being stable,
    // it leaves events of equal time in the order the caller gave.
    std::stable_sort(m_Events.begin(), m_Events.end(), [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    InvalidateRange();
    if (std::fabs(stop - GetRange().stop) > 1e-5f || IsLegacy())
    {
        NotifyObjectUsers(kOnDidModifyMotionMessage);
        TellClipStates(this, m_States);
    }
}

void RegisterClass_AnimationClip()
{
    RegisterClass<AnimationClip>({.className = "AnimationClip",
                                  .module = "Animation",
                                  .classID = 74,
                                  .base = &Motion::s_TypeRecord,
                                  .initializeClass = &InitializeAnimationClipClass,
                                  .cleanupClass = &CleanupAnimationClipClass});
}
} // namespace morix
