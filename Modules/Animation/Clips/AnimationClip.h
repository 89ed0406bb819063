#pragma once
// AnimationClip (class 74, module "Animation"): keyed animation. Per-transform rotation, Euler,
// position and scale curves, float and object-reference curves bound by path, class and
// attribute, a frame rate, a default wrap mode, local bounds, events, and for clips prepared
// for the Animator a muscle clip with its binding constant. The muscle clip and all its blob
// arrays live in the clip's own block allocator, so they are placed together and released in
// one sweep; once released they stay null until the clip is read again.
//
// The time range is asked for on every sampling and is cached until an edit, an awake or a
// frame-rate change invalidates it. Whoever plays the clip hears of changes two ways: the
// object users (Motion) get "OnDidModifyMotion" / "OnDidDeleteMotion", and the legacy animation
// states linked into the clip's state list take the change directly (AnimationState::
// OnClipChanged), after the one process-wide clip-changed hook when one is installed.
//
// Threads: a clip being loaded may be filled on the loading thread before its awake; everything
// else runs on the main thread. No lock.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/GraphicsAssets/Mesh/CompressedRotationCurve.h"
#include "Modules/Animation/Clips/Motion.h"
#include "Modules/Animation/Events/AnimationEvent.h"
#include "Modules/Animation/Records/BoundClassIDs.h"

namespace morix
{
class AnimationState;
struct ClipMuscleConstant;

// A clip's Euler-angle, position or scale curve and the path of the transform it animates.
struct Vector3Curve
{
    AnimationCurveVector3 curve;
    String path;
    // The legacy binding key's hash of this curve, computed once by its first binder (0 = not
    // yet); not stored, and cleared by every transfer.
    uint32_t bindingHash = 0;

    static const char* GetTypeString() { return "Vector3Curve"; }
    static constexpr size_t kMinimumStoredBytes = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A float curve bound to a property of a component (class null for none, script 0 for none).
struct FloatCurve
{
    AnimationCurve curve;
    String attribute;
    String path;
    const TypeRecord* classType = nullptr;
    InstanceID script = 0;
    // The legacy binding key's hash of this curve, computed once by its first binder (0 = not
    // yet); not stored, and cleared by every transfer.
    uint32_t bindingHash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    // An empty curve, two empty strings, the class ID and a 12-byte script reference.
    static constexpr size_t kMinimumStoredBytes = 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// 16 bytes on the stream: the time and a 12-byte object reference.
struct PPtrKeyframe
{
    float time = 0.0f;
    InstanceID value = 0;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    static constexpr size_t kMinimumStoredBytes = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An object-reference curve: steps from key to key, each held for at least one frame.
struct PPtrCurve
{
    dynamic_array<PPtrKeyframe> curve;
    String attribute;
    String path;
    const TypeRecord* classType = nullptr;
    InstanceID script = 0;
    // The legacy binding key's hash of this curve, computed once by its first binder (0 = not
    // yet); not stored, and cleared by every transfer.
    uint32_t bindingHash = 0;

    static const char* GetTypeString() { return "PPtrCurve"; }
    static constexpr size_t kMinimumStoredBytes = 28;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What each muscle-clip curve drives: one binding per curve (three or four for a transform
// value), in the clip's value order, and the objects that object-reference curves select by
// index. Stored as "AnimationClipBindingConstant" (Clips/MuscleClipTransfer.cpp).
struct AnimationClipBindingConstant
{
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<InstanceID> pptrCurveMapping{kMemDynamicArray};
};

// A clip's default wrap mode in the scripts' WrapMode numbers, handed to sampling as stored.
enum ClipWrapMode : int32_t
{
    kClipWrapDefault = 0,
    kClipWrapOnce = 1,
    kClipWrapLoop = 2,
    kClipWrapPingPong = 4,
    kClipWrapClampForever = 8,
};

// The link of one animation state that plays a clip.
struct AnimationClipStateNode : IntrusiveListLinks<AnimationClipStateNode>
{
    AnimationState* state = nullptr;
};
using AnimationClipStateList = IntrusiveList<AnimationClipStateNode>;

class AnimationClip;
// Called with (clip, its states) when the clip's content or range may have changed, and with
// (null, the states) when the clip is being destroyed, before the states themselves hear of it.
using ClipChangedHook = void (*)(AnimationClip* clip, AnimationClipStateList& states);
// One process-wide slot for an observer of clip changes (none by default).
void SetClipChangedHook(ClipChangedHook hook);
ClipChangedHook GetClipChangedHook();

// What the legacy Animation component hands the clips with its class: its states that play a clip
// hear of the clip's changes, after the observer above. None installed: no state hears.
struct AnimationClipStateHooks
{
    void (*clipChanged)(AnimationClip* clip, AnimationClipStateList& states) = nullptr;
};
void SetAnimationClipStateHooks(const AnimationClipStateHooks* hooks);
const AnimationClipStateHooks* GetAnimationClipStateHooks();

struct AnimationClipStats
{
    int32_t size = 0;
    int32_t positionCurves = 0;
    int32_t quaternionCurves = 0;
    int32_t eulerCurves = 0;
    int32_t scaleCurves = 0;
    int32_t muscleCurves = 0;
    int32_t genericCurves = 0;
    int32_t pptrCurves = 0;
    int32_t totalCurves = 0;
    int32_t constantCurves = 0;
    int32_t denseCurves = 0;
    int32_t streamedCurves = 0;
};

struct ClipRange
{
    float start;
    float stop;
};

class AnimationClip final : public Motion
{
public:
    static constexpr float kDefaultSampleRate = 60.0f;
    static constexpr size_t kMinimumBlockSize = 4096;

    template<class T>
    using CurveList = dynamic_array<T>;
    using QuaternionCurves = CurveList<QuaternionCurve>;
    using Vector3Curves = CurveList<Vector3Curve>;
    using FloatCurves = CurveList<FloatCurve>;
    using PPtrCurves = CurveList<PPtrCurve>;
    using Events = dynamic_array<AnimationEvent>;

    explicit AnimationClip(MemoryLabel label);
    ~AnimationClip() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    // The stored form of the clip, for every transfer kind. A read checks the stored muscle
    // clip against its bindings and drops it (the curves stay) when they do not agree.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Tells the states (hook with null), unlinks them, tells the users, then drops the users.
    void MainThreadCleanup() override;
    void SetName(const char* name) override;

    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    // |average speed| x (1 + (angular speed / 2)^2).
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }
    // A new "DynamicArray" list holding this clip's instance ID.
    dynamic_array<InstanceID> GetAnimationClips() const;

    // The cached range, recomputed when invalid; {0, 1} for a clip with nothing in it.
    ClipRange GetRange();
    // The stop of the range (not its span).
    float GetLength() { return GetRange().stop; }
    void InvalidateRange();

    // Drops the muscle clip, tells the users, invalidates the range, calls the hook.
    void ClipWasModified();
    // The muscle clip, its blocks and its bindings, all freed; they stay empty.
    void ReleaseMuscleClip();
    bool HasValidMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
    const ClipMuscleConstant* GetValidMuscleClip() const { return HasValidMuscleClip() ? m_MuscleClip : nullptr; }
    // For the reader and builders: the muscle clip placed in GetBlockAllocator, and its size.
    void SetMuscleClip(ClipMuscleConstant* clip, uint32_t size);
    const ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    BlockBlobAllocator& GetBlockAllocator() { return m_BlockAllocator; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }

    float GetSampleRate() const { return m_SampleRate; }
    // Below 1e-5 refused with a message; any other value (NaN too) is stored, then
    // ClipWasModified.
    void SetSampleRate(float rate);
    // Neither setter tells anyone or refreshes the range.
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    ClipWrapMode GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(ClipWrapMode wrapMode) { m_WrapMode = wrapMode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }

    bool IsEmpty() const;
    bool HasRootMotion() const;
    AnimationClipStats GetClipStats() const;

    // Sets (curve given) or removes (null) one curve by path, type, script and property name:
    // a transform name merges one component into the path's vector or quaternion curve. Refused
    // edits log an error; with notify every change ends in ClipWasModified.
    void SetCurve(const String& path, const TypeRecord* type, InstanceID script, const String& name, const AnimationCurve* curve,
                  bool notify);
    // The read-back twin: one component of a Transform curve, or the float curve.
    bool GetCurve(const String& path, const TypeRecord* type, InstanceID script, const String& name, AnimationCurve& out);
    // Every curve list emptied (events stay), then ClipWasModified; on any clip.
    void ClearCurves();
    // Every rotation curve takes the short way between keys (slopes recomputed); then only the
    // states and the hook hear of it.
    void EnsureQuaternionContinuity();
    // Before the first event not earlier than it; notifies only when the stop moved by more
    // than 1e-5 or the clip is legacy.
    void AddEvent(const AnimationEvent& event);
    // A copy sorted by time, equal times in their given order; notifies as AddEvent.
    void SetEvents(const AnimationEvent* events, size_t count);

    // Appends to destination's rotation, Euler, position, scale and float curves the part of
    // each of this clip's curves between start and end seconds (swapped when reversed), moved
    // to begin at start, clamped on both sides; a curve with nothing in the range is left out.
    // With addLoopFrame each copy ends with its first key's value one sample period after the
    // range's length. Compressed rotation curves, object-reference curves and the muscle clip
    // are not copied; nobody is told (the caller notifies destination).
    void CopyCurveRange(AnimationClip& destination, bool addLoopFrame, float start, float end);

    // One record per rotation curve; logs once when a curve starts before 0.
    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed) const;
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed);

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    Events& GetEvents() { return m_Events; }
    // The states that play this clip link themselves here.
    AnimationClipStateList& GetStateList() { return m_States; }

private:
    // Fields 4 and 5: plain rotation curves, or the compressed list read back through
    // DecompressRotationCurves.
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    // Fields 14 to 16: the size hint, the muscle clip in the block allocator, its bindings.
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);

    BlockBlobAllocator m_BlockAllocator;
    AnimationClipStateList m_States;
    float m_SampleRate = kDefaultSampleRate;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    ClipWrapMode m_WrapMode = kClipWrapDefault;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy = false;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    // The range as two float bit patterns in one word (start low, stop high), so that the job
    // threads that bind clip playables may fill and read it at once; both halves of
    // {+infinity, -infinity} mark it stale.
    std::atomic<uint64_t> m_CachedRange{0};
    AABB m_Bounds;
};

// A new curve element as edits add them: empty strings, keys under "Animation", clamp on both
// sides and the default rotation order.
QuaternionCurve& AppendClipCurve(AnimationClip::QuaternionCurves& list);
Vector3Curve& AppendClipCurve(AnimationClip::Vector3Curves& list);
FloatCurve& AppendClipCurve(AnimationClip::FloatCurves& list);

// Class 74 under Motion; its initialisation registers the old field names. Main thread, before
// type indices are assigned.
void RegisterClass_AnimationClip();
} // namespace morix
