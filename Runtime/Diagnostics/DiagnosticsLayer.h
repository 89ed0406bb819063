#pragma once
// The diagnostics layer's start-up (see Foundation/Startup/LayerUsers.h): the file
// system and the object model it builds on. The profiler and its sampler registry have no
// start-up of their own (their static samplers and thread slot are made before main, the rest
// only by explicit calls), so the layers above that use them bring up the file system and the
// object model through their own chains and need not call this pair; programs whose highest
// layer is this one do.
//
// Main thread only.

#include "Runtime/Objects/ObjectsLayer.h"

namespace morix
{
void InitializeDiagnosticsLayer(int argc, const char* const* argv, LayerClassRegistration registerClasses = nullptr);
void CleanupDiagnosticsLayer();
} // namespace morix
