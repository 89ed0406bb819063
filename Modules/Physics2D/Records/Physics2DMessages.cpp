/*
 * Defines the three collision messages as global objects, each flagged as tracked and as meant for
 * scripts, with the Collision2D pseudo type as argument.
 */
#include "Modules/Physics2D/Records/Physics2DMessages.h"

#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
MessageId kOnCollisionEnter2DMessage("OnCollisionEnter2D", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision2D);
MessageId kOnCollisionExit2DMessage("OnCollisionExit2D", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision2D);
MessageId kOnCollisionStay2DMessage("OnCollisionStay2D", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision2D);
} // namespace morix
