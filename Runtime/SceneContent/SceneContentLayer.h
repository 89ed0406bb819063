#pragma once
// The scene content's start-up (see Foundation/Startup/LayerUsers.h): the
// serialization layer, with the Core classes registered where the object model takes the
// classes of the layers above. The scene manager and the transform dispatch come up with
// the start-up entries. Its clean-up releases the serialization layer.
//
// Main thread only.

namespace morix
{
void InitializeSceneContentLayer(int argc, const char* const* argv);
void CleanupSceneContentLayer();
} // namespace morix
