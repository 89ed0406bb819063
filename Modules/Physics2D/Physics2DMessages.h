#pragma once
// The messages the 2D physics module defines and sends.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
// Sent by a composite collider to its game object and every descendant when it appears or goes;
// the argument is the CompositeCollider2D.
extern MessageId kOnCompositeColliderAddedMessage;   // "OnCompositeColliderAdded"
extern MessageId kOnCompositeColliderRemovedMessage; // "OnCompositeColliderRemoved"
} // namespace morix
