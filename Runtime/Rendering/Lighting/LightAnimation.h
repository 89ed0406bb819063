#pragma once
// The light's animatable properties: one table of 14 entries ("m_Color.r" ... "m_ColorTemperature")
// registered with the animation module under the light's binding kind. Built at the light
// class's start-up when the animation module is present, freed at its clean-up.
//
// Threads: main thread.

namespace morix
{
class AnimatablePropertyTable;

// Builds and registers the table when the animation interface exists and it is not built yet.
void RegisterLightAnimationTable();
void ReleaseLightAnimationTable();
// Null while not built.
AnimatablePropertyTable* GetLightAnimationTable();
} // namespace morix
