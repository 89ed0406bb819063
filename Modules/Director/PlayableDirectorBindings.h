#pragma once
// The internal calls of the managed "MorixEngine.Playables.PlayableDirector" (in
// "MorixEngine.DirectorModule.dll"): each checks the director it is called on (null or
// destroyed throws "NullReferenceException" without a message and forwards nothing), converts
// its arguments and forwards to the component.
//
// Main thread, during the binding registration (after the core registrars).

namespace morix
{
// The asset, reference and binding group first, then the rest.
void RegisterPlayableDirectorBindings();
} // namespace morix
