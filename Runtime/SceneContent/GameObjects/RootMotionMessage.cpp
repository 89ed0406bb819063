/*
 * Defines the message descriptor, without options, whose argument type is the root-motion pseudo
 * type.
 */
#include "Runtime/SceneContent/GameObjects/RootMotionMessage.h"

#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
MessageId kOnAnimatorMoveBuiltinMessage("OnAnimatorMoveBuiltin", kMessageOptionNone, &pseudo_types::kRootMotionData);
} // namespace morix
