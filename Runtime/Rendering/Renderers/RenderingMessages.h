#pragma once
// The messages the cameras and renderers send to the components of a game object: a camera's
// pre-cull, pre-render and post-render steps to its own game object, a renderer's visibility
// changes and its "will render" notice.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
extern MessageId kOnPreCullMessage;          // "OnPreCull", no parameter
extern MessageId kOnPreRenderMessage;        // "OnPreRender", no parameter
extern MessageId kOnPostRenderMessage;       // "OnPostRender", no parameter
extern MessageId kOnWillRenderObjectMessage; // "OnWillRenderObject", no parameter
extern MessageId kOnBecameVisibleMessage;    // "OnBecameVisible", no parameter
extern MessageId kOnBecameInvisibleMessage;  // "OnBecameInvisible", no parameter
} // namespace morix
