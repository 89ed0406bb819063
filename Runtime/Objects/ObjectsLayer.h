#pragma once
// The object model's start-up (see Foundation/Startup/LayerUsers.h): the foundation,
// then the start-up entries of every linked library (the first of them build the object
// registry), the class registrations, the type indices, the message table, the manager
// table's types and the class callbacks. Its clean-up runs the class clean-up callbacks,
// clears the message table, runs the entries' clean-ups and releases the foundation.
//
// The layers above add their classes through registerClasses, called once where the classes
// must be known: after the start-up entries and before the type indices are assigned. It
// must register the pseudo types first; without it only the pseudo types are registered.
//
// Main thread only.

namespace morix
{
using LayerClassRegistration = void (*)();

void InitializeObjectsLayer(int argc, const char* const* argv);
void InitializeObjectsLayer(int argc, const char* const* argv, LayerClassRegistration registerClasses);
void CleanupObjectsLayer();
} // namespace morix
