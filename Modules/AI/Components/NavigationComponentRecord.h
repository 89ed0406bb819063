#pragma once
// The navigation module's one NavigationComponentCalls record. The manager holds a single record
// of what it asks the floors above it, so the component classes and the run-time builder each
// fill their own entries of this one at their initialisation and clear them at their clean-up;
// Publish installs the record while any entry is set and removes it (when it is still the
// installed one) once none is.
//
// Threads: main thread only.

#include "Modules/AI/Manager/NavigationComponentCalls.h"

namespace morix
{
NavigationComponentCalls& GetNavigationComponentRecord();
void PublishNavigationComponentRecord();
} // namespace morix
