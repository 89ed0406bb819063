#pragma once
// The audio module's registration: its entry in the player's module list. At engine
// initialisation it installs the audio interface (output available, mix clock, rate, buffer
// length), then starts the sound system (the sound device, or the null output silently when
// none opens) with the SoundManager after it, and writes the audio frame update into the frame
// table: the audio manager's update, SoundManager::Update, then the system's update; the audio
// manager hears of scripting domains unloading and created (its script sample arrays). At clean-up
// it clears its slot, shuts the sound system down (every sound released first), then the
// interface.
//
// Main thread.

namespace morix
{
void RegisterAudioModule();
} // namespace morix
