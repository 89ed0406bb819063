/*
 * Defines the module's message identifiers with their delivery options and parameter types, and
 * tests whether a tracked message is present in a 32-bit mask.
 */
#include "Modules/Physics/Records/PhysicsMessages.h"

#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
MessageId kOnCollisionEnterMessage("OnCollisionEnter", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision);
MessageId kOnCollisionExitMessage("OnCollisionExit", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision);
MessageId kOnCollisionStayMessage("OnCollisionStay", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision);
MessageId kOnDidVelocityChangeMessage("OnDidVelocityChange", kMessageSkipDisabledScripts | kMessageTracked, &pseudo_types::kVector3f);
MessageId kForceRecreateColliderMessage("ForceRecreateCollider", kMessageOptionNone);
MessageId kOnControllerColliderHitMessage("OnControllerColliderHit", kMessageForScripts, &kControllerColliderHitTag);
MessageId kOnJointBreakMessage("OnJointBreak", kMessageForScripts, &pseudo_types::kFloat);

bool MaskHasMessage(uint32_t mask, const MessageId& message)
{
    const int32_t index = message.messageIndex;
    // Untracked messages answer false whatever the mask holds. The index is checked to be 0 to 31
    // before the shift, which would otherwise be undefined; index 3 tests bit 0x8.
    return (message.options & kMessageTracked) != 0 && index >= 0 && index < 32 && (mask & (1u << index)) != 0;
}
} // namespace morix
