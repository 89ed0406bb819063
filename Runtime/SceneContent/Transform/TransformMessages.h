#pragma once
// The messages the re-parenting and sibling-order code sends to the components of game
// objects. They carry no argument (a zeroed MessageData). Made in static storage; their
// indices are assigned at start-up with every other message.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
// To every game object of a subtree that is about to get another parent.
extern MessageId kOnBeforeTransformParentChanged;
// To every game object of a subtree that got another parent.
extern MessageId kOnTransformParentChanged;
// To the game object of a parent whose children were added, removed or reordered.
extern MessageId kOnTransformChildrenChanged;
} // namespace morix
