#pragma once
// The audio module's registration: its entry in the player's module list. It registers the
// module's classes (AudioClasses.inc) and three module callbacks. Once the engine is
// initialised it installs the audio interface (AudioModuleInterface, ModuleInterfaces.h) and
// only then writes its three frame positions: the fixed-step audio update (while the world was
// playing at the frame's start), the frame's audio update (the audio manager's, then the sound
// layer's) and the video textures' update (while frames render on a device able to render).
// The sound system itself starts with the audio manager's awake when the global managers load.
// At clean-up it clears its positions, shuts the sound system down (every sound released first),
// then removes the interface.
//
// Main thread.

namespace morix
{
struct AudioModuleInterface;

void RegisterAudioModule();
// The module's callbacks, as the registration appends them.
void AudioModuleInitialize();
void AudioModuleRegisterBindings();
void AudioModuleCleanup();
// The interface the module installs.
const AudioModuleInterface& GetAudioModuleInterface();
} // namespace morix
