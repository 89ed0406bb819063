#pragma once
// The clips of a controller as the evaluation sees them: one entry per clip index (a blend-tree
// leaf's m_ClipID), giving the clip and its muscle clip constant, either of which may be
// missing. Blend trees read only a clip's length; a missing clip counts as length 0.
//
// Threads: filled on the main thread when the animator binds, read-only in evaluation jobs.

#include <cstdint>

#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"

namespace morix
{
class Object;

struct AnimatorClipTableEntry
{
    // The AnimationClip, or null.
    const Object* m_Clip = nullptr;
    const ClipMuscleConstant* m_MuscleConstant = nullptr;
};

struct AnimatorClipTable
{
    const AnimatorClipTableEntry* m_Entries = nullptr;
    uint32_t m_Count = 0;

    // The clip's stop time minus its start time; 0 for an index outside the table or an entry
    // without a clip or muscle clip.
    float GetClipLength(uint32_t clipIndex) const
    {
        if (m_Entries == nullptr || clipIndex >= m_Count)
            return 0.0f;
        const AnimatorClipTableEntry& entry = m_Entries[clipIndex];
        if (entry.m_Clip == nullptr || entry.m_MuscleConstant == nullptr)
            return 0.0f;
        return entry.m_MuscleConstant->m_StopTime - entry.m_MuscleConstant->m_StartTime;
    }
};
} // namespace morix
