#pragma once
// AnimationOffsetPlayable: moves and turns the root motion of its inputs. After its inputs'
// root pass it replaces the motion transform's translation t with R(t) + P and its rotation q
// with Q x q, P and Q its stored position and rotation; scale and the other transforms stay.
// Setting its time sets its inputs' times.
//
// Threads: the passes on the job evaluating the tree; the rest on the main thread.

#include "Runtime/Director/PlayableHandles.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    AnimationOffsetPlayable();

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AnimationOffsetPlayable; }
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationEvaluationOutput& output) override;

    float3 GetPosition() const { return m_Position; }
    void SetPosition(const float3& position) { m_Position = position; }
    // The stored rotation normalised; (0, 0, 0, 1) when its squared length is not above 1e-30.
    float4 GetRotation() const;
    // Stored as given.
    void SetRotation(const float4& rotation) { m_Rotation = rotation; }

    static bool Create(const PlayableGraphHandle& graph, const float3& position, const float4& rotation, PlayableHandle* handle);

private:
    float3 m_Position{0.0f, 0.0f, 0.0f, 0.0f};
    float4 m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
};
} // namespace morix
