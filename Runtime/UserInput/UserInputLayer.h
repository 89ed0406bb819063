#pragma once
// The input layer's start-up (see Runtime/Foundation/Startup/LayerUsers.h): the scene content,
// with the input classes registered after the Core classes. It must start before any other
// user of the scene content (see SceneContentLayer.h). The input event queue and the named
// joystick registry come up with the start-up entries. Its clean-up releases the scene
// content.
//
// Main thread only.

namespace morix
{
void InitializeUserInputLayer(int argc, const char* const* argv);
void CleanupUserInputLayer();
} // namespace morix
