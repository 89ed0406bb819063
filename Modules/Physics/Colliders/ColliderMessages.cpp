/*
 * Defines the three trigger messages, which share the script flag and the Collider parameter type;
 * stay alone is also tracked.
 */
#include "Modules/Physics/Colliders/ColliderMessages.h"

#include "Modules/Physics/Colliders/Collider.h"

namespace morix
{
MessageId kOnTriggerStayMessage("OnTriggerStay", kMessageForScripts | kMessageTracked, &Collider::s_TypeRecord);
MessageId kOnTriggerEnterMessage("OnTriggerEnter", kMessageForScripts, &Collider::s_TypeRecord);
MessageId kOnTriggerExitMessage("OnTriggerExit", kMessageForScripts, &Collider::s_TypeRecord);
} // namespace morix
