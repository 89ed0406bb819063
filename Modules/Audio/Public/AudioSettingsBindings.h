#pragma once
// The internal calls of MorixEngine.AudioSettings: the output's configuration read and set (a
// set starts the sound system again), its output rate and its DSP time.
//
// Main thread, from the bindings registration.

namespace morix
{
void RegisterAudioSettingsBindings();
} // namespace morix
