/*
 * Defines the messages for parent, sibling-order and rectangle changes, each built from its name
 * text and the same script flag, and shared by all senders through the extern declarations.
 */
#include "Runtime/SceneContent/Transform/TransformMessages.h"

namespace morix
{
MessageId kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", kMessageForScripts);
MessageId kOnTransformParentChanged("OnTransformParentChanged", kMessageForScripts);
MessageId kOnTransformChildrenChanged("OnTransformChildrenChanged", kMessageForScripts);
MessageId kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", kMessageForScripts);
MessageId kOnRectTransformRemoved("OnRectTransformRemoved", kMessageForScripts);
} // namespace morix
