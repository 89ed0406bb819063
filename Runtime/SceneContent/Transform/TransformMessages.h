#pragma once
// The messages the re-parenting, sibling-order and rectangle-layout code sends to the
// components of game objects. They carry no argument (a zeroed MessageData). Made in static
// storage; their indices are assigned at start-up with every other message.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
// To every game object of a subtree that is about to get another parent.
extern MessageId kOnBeforeTransformParentChanged;
// To every game object of a subtree that got another parent.
extern MessageId kOnTransformParentChanged;
// To the game object of a parent whose children were added, removed or reordered.
extern MessageId kOnTransformChildrenChanged;
// To the game object of a RectTransform whose rectangle changed, after its changed children.
extern MessageId kOnRectTransformDimensionsChange;
// To every game object of the subtree of a RectTransform component that is destroyed.
extern MessageId kOnRectTransformRemoved;
} // namespace morix
