/*
 * Defines the message identifiers that cameras and renderers send to scripts: four carry
 * kMessageSkipDisabledScripts, the visible and invisible pair leaves it out, and only
 * OnWillRenderObject adds kMessageTracked.
 */
#include "Runtime/Rendering/Renderers/RenderingMessages.h"

namespace morix
{
MessageId kOnPreCullMessage("OnPreCull", kMessageForScripts | kMessageSkipDisabledScripts);
MessageId kOnPreRenderMessage("OnPreRender", kMessageForScripts | kMessageSkipDisabledScripts);
MessageId kOnPostRenderMessage("OnPostRender", kMessageForScripts | kMessageSkipDisabledScripts);
MessageId kOnWillRenderObjectMessage("OnWillRenderObject", kMessageForScripts | kMessageSkipDisabledScripts | kMessageTracked);
MessageId kOnBecameVisibleMessage("OnBecameVisible", kMessageForScripts);
MessageId kOnBecameInvisibleMessage("OnBecameInvisible", kMessageForScripts);
} // namespace morix
