/*
 * Turns a clip and its weight into the form scripts receive, asking the in-memory map first so
 * that a clip already present needs no load.
 */
#include "Modules/Animation/Records/AnimatorClipInfo.h"

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
void ConvertAnimatorClipInfo(const AnimatorClipInfo& info, AnimatorClipInfoForScripts& out)
{
    out.weight = info.weight;
    const InstanceID id = info.clip.GetInstanceID();
    if (id == 0)
    {
        out.instanceID = 0;
        return;
    }
    const bool live = FindInInstanceIDMap(id, false) != nullptr || LoadObjectByInstanceID(id) != nullptr;
    out.instanceID = live ? id : 0;
}
} // namespace morix
