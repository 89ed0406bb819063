#pragma once
// A clip an animator plays with its weight, and the form scripts receive: the clip's instance
// ID, kept only while the clip can still be had.
//
// Threads: main thread (a lookup may load the clip).

#include <cstdint>

#include "Runtime/Objects/BaseObject/PPtr.h"

namespace morix
{
class AnimationClip;

struct AnimatorClipInfo
{
    PPtr<AnimationClip> clip;
    float weight = 0.0f;
};

struct AnimatorClipInfoForScripts
{
    int32_t instanceID = 0;
    float weight = 0.0f;
};

// The weight as it is; the ID when the instance-ID map holds a live object for it or the store
// can load one, else 0 (0 itself needs no lookup).
void ConvertAnimatorClipInfo(const AnimatorClipInfo& info, AnimatorClipInfoForScripts& out);
} // namespace morix
