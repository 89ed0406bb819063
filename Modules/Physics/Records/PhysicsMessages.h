#pragma once
// The messages the 3D physics module sends or handles; the trigger messages, whose parameter is
// the other collider, are the colliders' own (Colliders/ColliderMessages.h).

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
extern MessageId kOnCollisionEnterMessage;        // tracked; a collision
extern MessageId kOnCollisionExitMessage;         // tracked; a collision
extern MessageId kOnCollisionStayMessage;         // tracked; a collision
extern MessageId kOnDidVelocityChangeMessage;     // a velocity
extern MessageId kForceRecreateColliderMessage;   // colliders move to a new body's actor
extern MessageId kOnControllerColliderHitMessage; // a controller's hit
extern MessageId kOnJointBreakMessage;            // the break force

// True when the message is tracked and its bit is in the game object's mask.
bool MaskHasMessage(uint32_t mask, const MessageId& message);
} // namespace morix
