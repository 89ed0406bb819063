#pragma once
// "OnAnimatorMoveBuiltin": the animation system hands a frame's root motion to the components
// of the animated game object; a body or controller that applies it sets applied, and the
// components after it leave the motion alone. The message's value word points at the record.
// Defined here, below the animation and physics modules, so the sender and the handlers share
// one descriptor and one record. Main thread.

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    float gravityWeight = 0.0f;
    bool applied = false;
};

extern MessageId kOnAnimatorMoveBuiltinMessage; // RootMotionData
} // namespace morix
