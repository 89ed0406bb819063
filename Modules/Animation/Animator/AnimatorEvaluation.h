#pragma once
// The two per-Animator evaluations the passes run on job workers: the root-motion evaluation of
// the state pass and the pose evaluation of the evaluation pass. Both walk the record's bound
// playables (rebinding trees that ask for it), evaluate each into the avatar output (straight
// for one entry of weight exactly 1, else through one temporary output blended by weight) and
// the root-motion evaluation derives the Animator's world-space root-motion results.
//
// Threads: job workers, one record per job; the Animator's binding sets are read-only here.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
class Animator;
class Transform;
struct xform;

// One bound playable of a record with its output's weight.
struct AnimatorPlayableEntry
{
    float weight = 0.0f;
    PlayableHandle playable;
};

// A record's bound playables: the common one or two held in the record itself, so that building
// a pass's list allocates nothing per Animator; more go to the pass's scratch.
class AnimatorPlayableEntries
{
public:
    AnimatorPlayableEntries() = default;
    AnimatorPlayableEntries(const AnimatorPlayableEntries&) = default;
    AnimatorPlayableEntries& operator=(const AnimatorPlayableEntries&) = default;
    // The source is left empty.
    AnimatorPlayableEntries(AnimatorPlayableEntries&& other) noexcept
        : m_More(static_cast<dynamic_array<AnimatorPlayableEntry>&&>(other.m_More)), m_Count(other.m_Count)
    {
        for (size_t i = 0; i < kInline; ++i)
            m_Inline[i] = other.m_Inline[i];
        other.m_Count = 0;
    }
    AnimatorPlayableEntries& operator=(AnimatorPlayableEntries&& other) noexcept
    {
        if (this != &other)
        {
            m_More = static_cast<dynamic_array<AnimatorPlayableEntry>&&>(other.m_More);
            for (size_t i = 0; i < kInline; ++i)
                m_Inline[i] = other.m_Inline[i];
            m_Count = other.m_Count;
            other.m_Count = 0;
            other.m_More.clear();
        }
        return *this;
    }

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    const AnimatorPlayableEntry* begin() const { return data(); }
    const AnimatorPlayableEntry* end() const { return data() + m_Count; }
    const AnimatorPlayableEntry& operator[](size_t index) const { return data()[index]; }
    void push_back(const AnimatorPlayableEntry& entry) { insert(m_Count, entry); }
    void push_front(const AnimatorPlayableEntry& entry) { insert(0, entry); }

    // Entries held in the record itself; more move to the pass's scratch.
    static constexpr size_t kInline = 2;

private:
    const AnimatorPlayableEntry* data() const { return m_More.empty() ? m_Inline : m_More.data(); }
    void insert(size_t index, const AnimatorPlayableEntry& entry)
    {
        if (m_More.empty() && m_Count < kInline)
        {
            for (size_t i = m_Count; i > index; --i)
                m_Inline[i] = m_Inline[i - 1];
            m_Inline[index] = entry;
        }
        else
        {
            // Storage refused: the entry is dropped, the held ones stay.
            if (m_More.empty())
            {
                m_More.assign(m_Inline, m_Inline + m_Count);
                if (m_More.size() != m_Count)
                {
                    m_More.clear();
                    return;
                }
            }
            m_More.insert(m_More.begin() + index, entry);
            if (m_More.size() != m_Count + 1)
                return;
        }
        ++m_Count;
    }

    AnimatorPlayableEntry m_Inline[kInline];
    dynamic_array<AnimatorPlayableEntry> m_More{kMemTempJobAlloc};
    size_t m_Count = 0;
};

// What the main thread's write pass still owes a record after its write job: everything (the
// curve writes to other objects, recording), only queueing its changed hierarchy for the change
// dispatch, or nothing.
enum class AnimatorWritePassStep : uint8_t
{
    Full,
    QueueHierarchy,
    None,
};

// One Animator's share of a pass: its hierarchy, the change mask of its writes, its bound
// playables (the internal controller playable's first) and the events the state pass collected.
struct AnimatorWorkItem
{
    TransformHierarchy* hierarchy = nullptr;
    uint32_t element = 0;
    uint64_t changeMask = 0;
    Animator* animator = nullptr;
    // The Animator's transform as the list build found it, for the jobs that follow the build
    // with no script call between; null (the jobs look it up) once scripts may have run.
    Transform* transform = nullptr;
    AnimatorPlayableEntries playables;
    dynamic_array<AnimationClipEventRange> events{kMemTempJobAlloc};
    // Position in the list as built: the tie-break of the sort by hierarchy.
    uint32_t order = 0;
    AnimatorWritePassStep writePass = AnimatorWritePassStep::Full;
    // With QueueHierarchy: the hierarchy of the Animator's transform the write job changed.
    TransformHierarchy* changedHierarchy = nullptr;
};

// World-space root-motion results of one evaluation.
struct AnimatorRootMotionResults
{
    Vector3f deltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf deltaRotation = Quaternionf::identity();
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f pivotPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f targetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf targetRotation = Quaternionf::identity();
};

// The rebind walk over one root playable and its resolved inputs: a playable is rebound when it
// needs a bind or is not bound; below a root that needs none the walk runs only when the root's
// subtree flag is set.
void RebindAnimationSubtree(AnimationPlayable& root, const AnimationEvaluationConstant& constant);

void EvaluateAnimatorPose(const AnimatorWorkItem& item);
void EvaluateAnimatorRootMotion(const AnimatorWorkItem& item);

// The results from the blended motion record and the root transform R = (p, q, s) with human
// scale h (1 without a human): deltaPosition = q(s x delta.t x h), velocity = q(s x v x h),
// angularVelocity = q(w), deltaRotation normalised (identity at squared length not above 1e-30),
// target position p + q(s x target.t), target rotation q x target.q normalised in two steps,
// pivot p + q(s x pivot x h).
AnimatorRootMotionResults ComputeRootMotionResults(const xform& root, float humanScale, const xform& delta, const float4& velocity,
                                                   const float4& angularVelocity, const xform& target, const float3& pivot);
// x / |x| for a quaternion; identity when the squared length is not above 1e-30.
Quaternionf NormalizeRootRotation(const Quaternionf& q);

// Target matching. The weight of one step at layer 0's normalized time t with the step's change
// u (time step / state length) toward the end time e: u / (e - (t - u)) clamped to [0, 1] when
// e - (t - u) > 0, else 1; 0 (no step) when u is not finite, a state without length.
float TargetMatchStepWeight(float normalizedTime, float stepNormalized, float endTime);

struct TargetMatchGoal
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f positionWeight;
    float rotationWeight = 0.0f;
};

// The step's delta (root space, avatar units, as the motion record keeps it) corrected so that
// the body part, at relative (root space) from the root after the step, moves toward the goal
// in world space: its rotation first by weight x the rotation weight (normalised interpolation
// from the identity), then its position, placed under the turned root, by weight x the per-axis
// position weight. The root is R = (p, q, s), h the human scale.
xform CorrectDeltaTowardTarget(const xform& root, float humanScale, const xform& delta, const xform& relative, const TargetMatchGoal& goal,
                               float weight);
} // namespace morix
