#pragma once
// The messages the 2D physics module defines and sends. Those whose argument is one of the
// module's classes are defined beside its record, the collisions' in Physics2DMessages.cpp.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
// Sent by a composite collider to its game object and every descendant when it appears or goes;
// the argument is the CompositeCollider2D.
extern MessageId kOnCompositeColliderAddedMessage;   // "OnCompositeColliderAdded"
extern MessageId kOnCompositeColliderRemovedMessage; // "OnCompositeColliderRemoved"
// The contact pass's messages: collisions carry the contact event (the scripting runtime turns
// it into a Collision2D seen from the receiving collider), triggers the other collider.
extern MessageId kOnCollisionEnter2DMessage; // "OnCollisionEnter2D"
extern MessageId kOnCollisionExit2DMessage;  // "OnCollisionExit2D"
extern MessageId kOnCollisionStay2DMessage;  // "OnCollisionStay2D"
extern MessageId kOnTriggerEnter2DMessage;   // "OnTriggerEnter2D"
extern MessageId kOnTriggerExit2DMessage;    // "OnTriggerExit2D"
extern MessageId kOnTriggerStay2DMessage;    // "OnTriggerStay2D"
// Sent by a breaking joint with the joint as argument.
extern MessageId kOnJointBreak2DMessage; // "OnJointBreak2D"
} // namespace morix
