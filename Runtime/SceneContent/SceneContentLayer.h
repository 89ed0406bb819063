#pragma once
// The scene content's start-up (see Runtime/Foundation/Startup/LayerUsers.h): the
// serialization layer, with the Core classes registered where the object model takes the
// classes of the layers above. The scene manager and the transform dispatch come up with
// the start-up entries. Its clean-up releases the serialization layer.
//
// A layer above that adds classes of its own passes its registration, which runs right after
// the Core classes'; it must therefore start before any other user of this layer does (a
// later user's classes would come too late, which is logged).
//
// Main thread only.

#include "Runtime/Objects/ObjectsLayer.h"

namespace morix
{
void InitializeSceneContentLayer(int argc, const char* const* argv);
void InitializeSceneContentLayer(int argc, const char* const* argv, LayerClassRegistration upperLayerClasses);
void CleanupSceneContentLayer();
} // namespace morix
