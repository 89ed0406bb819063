/*
 * Defines the message identifiers as global objects, each built from the message's name, its
 * option flags and the type record of its argument.
 */
#include "Modules/Physics2D/Physics2DMessages.h"

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/Physics2D/Colliders/CompositeCollider2D.h"
#include "Modules/Physics2D/Joints/Joint2D.h"

namespace morix
{
// Takes only the address of the type record, so the record's contents need not be ready when this
// global is constructed.
MessageId kOnCompositeColliderAddedMessage("OnCompositeColliderAdded", kMessageOptionNone, &CompositeCollider2D::s_TypeRecord);
MessageId kOnCompositeColliderRemovedMessage("OnCompositeColliderRemoved", kMessageOptionNone, &CompositeCollider2D::s_TypeRecord);
// Collision messages carry a pseudo type and the tracked flag; the trigger messages below carry a
// Collider2D and lack that flag.
MessageId kOnCollisionEnter2DMessage("OnCollisionEnter2D", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision2D);
MessageId kOnCollisionExit2DMessage("OnCollisionExit2D", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision2D);
MessageId kOnCollisionStay2DMessage("OnCollisionStay2D", kMessageForScripts | kMessageTracked, &pseudo_types::kCollision2D);
MessageId kOnTriggerEnter2DMessage("OnTriggerEnter2D", kMessageForScripts, &Collider2D::s_TypeRecord);
MessageId kOnTriggerExit2DMessage("OnTriggerExit2D", kMessageForScripts, &Collider2D::s_TypeRecord);
MessageId kOnTriggerStay2DMessage("OnTriggerStay2D", kMessageForScripts, &Collider2D::s_TypeRecord);
MessageId kOnJointBreak2DMessage("OnJointBreak2D", kMessageForScripts, &Joint2D::s_TypeRecord);
} // namespace morix
