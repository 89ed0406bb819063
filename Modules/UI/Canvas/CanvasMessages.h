#pragma once
// The messages the canvas components send down their transform hierarchies. They carry no
// argument (a zeroed MessageData); scripts receive both.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
// A canvas above was enabled, disabled, re-sorted or is going: elements find their canvas again.
extern MessageId kOnCanvasHierarchyChanged;
// A canvas group above changed what it gives the elements below it.
extern MessageId kOnCanvasGroupChanged;
} // namespace morix
