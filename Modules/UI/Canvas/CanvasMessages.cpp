/*
 * Defines the two canvas message identifiers, flagged for delivery to scripts.
 */
#include "Modules/UI/Canvas/CanvasMessages.h"

namespace morix
{
MessageId kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", kMessageForScripts);
MessageId kOnCanvasGroupChanged("OnCanvasGroupChanged", kMessageForScripts);
} // namespace morix
