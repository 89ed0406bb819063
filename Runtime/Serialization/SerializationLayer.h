#pragma once
// The serialization layer's start-up (see Foundation/Startup/LayerUsers.h): the file
// system and the object model (with the classes of the layers above, see ObjectsLayer.h),
// then the asynchronous read manager the object store reads through and the classes the
// awake order names. Its clean-up stops the read manager and releases the object model and
// the file system, in that order.
//
// Main thread only.

#include "Runtime/Objects/ObjectsLayer.h"

namespace morix
{
void InitializeSerializationLayer(int argc, const char* const* argv);
void InitializeSerializationLayer(int argc, const char* const* argv, LayerClassRegistration registerClasses);
void CleanupSerializationLayer();
} // namespace morix
