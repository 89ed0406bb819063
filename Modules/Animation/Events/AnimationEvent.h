#pragma once
// One event of a clip: at its time, playback calls the script method it names on the animated
// game object with at most one of its parameters. The clip keeps its events by value, in
// ascending time. The last three fields are transient: null at rest, set only while one
// invocation runs.
//
// Threads: main thread.

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
class AnimationState;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

struct AnimationEvent
{
    static constexpr bool kTriviallyRelocatable = true;

    float time = 0.0f;
    String functionName;
    // Stored under the name "data".
    String stringParameter;
    // 0 for none.
    InstanceID objectReferenceParameter = 0;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    // Kept and handed to scripts; firing does not consult it.
    int32_t messageOptions = 0;

    // The legacy state, or the Animator's state and clip records, that fire the event.
    AnimationState* stateSender = nullptr;
    AnimatorStateInfo* stateInfo = nullptr;
    AnimatorClipInfo* clipInfo = nullptr;
};
} // namespace morix
