#pragma once
// The foundation's start-up, first of every program (see LayerUsers.h for the layer pairs):
// the command line is kept, the main thread recorded and the allocator set built, in that
// order, before any other engine thread starts.
//
// Main thread only.

namespace morix
{
// The engine keeps argv: it must live as long as the process.
void InitializeFoundationLayer(int argc, const char* const* argv);
void CleanupFoundationLayer();
bool IsFoundationLayerUp();
} // namespace morix
