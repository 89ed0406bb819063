/*
 * Runs the inputs' pose pass into the output, then adds to the root motion record the step since
 * the last valid frame. Two fields carry state between calls, so a second call on the same frame
 * would measure that frame against itself.
 */
#include "Modules/Animation/Playables/AnimationMotionXToDeltaPlayable.h"

namespace morix
{
void AnimationMotionXToDeltaPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                                       AnimationEvaluationOutput& output)
{
    const AnimationEvaluationInput copy = input;
    AnimationPlayable::ProcessAnimation(constant, copy, output);
    RootMotionRecord* record = output.rootMotion;
    if (record == nullptr)
        return;
    const bool valid = output.rootMotionValid != 0;
    // Read before the flag is overwritten. A delta needs two valid frames in a row: for valid,
    // invalid, valid the third only stores its transform.
    const bool hadPrevious = m_HasPrevious;
    m_HasPrevious = valid;
    if (valid && hadPrevious)
    {
        record->m_DeltaTime = input.avatarInput != nullptr ? input.avatarInput->timeStep : 0.0f;
        const xform& current = record->m_MotionX;
        const float4 inverse = QuatConj(m_PreviousX.q);
        xform delta;
        delta.q = QuatMul(inverse, current.q);
        const float3 moved(current.t.x - m_PreviousX.t.x, current.t.y - m_PreviousX.t.y, current.t.z - m_PreviousX.t.z);
        // Expresses the step in the previous frame's axes; with an identity previous rotation, x
        // going from 2 to 5 gives 3.
        delta.t = QuatMulVec(inverse, moved);
        delta.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
        MotionOutputSetDeltaX(*record, delta);
        if (input.avatarInput == nullptr || !input.avatarInput->linearVelocityBlending)
        {
            // A velocity of 2 over a step of 0.5 becomes 1; without avatar input the step is 0, so
            // x, y and z become 0.
            const float dt = record->m_DeltaTime;
            for (float4* vector : {&record->m_Velocity, &record->m_AngularVelocity})
                *vector = float4(vector->x * dt, vector->y * dt, vector->z * dt, vector->w);
        }
    }
    // Stored last, since the delta above needs the older transform.
    if (valid)
        m_PreviousX = record->m_MotionX;
}

bool AnimationMotionXToDeltaPlayable::Create(const PlayableGraphHandle& graphHandle, PlayableHandle* handle)
{
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    AnimationMotionXToDeltaPlayable* playable = AddAnimationPlayable<AnimationMotionXToDeltaPlayable>(*graph);
    if (playable == nullptr)
        return false;
    if (handle != nullptr)
        *handle = playable->GetHandle();
    return true;
}
} // namespace morix
