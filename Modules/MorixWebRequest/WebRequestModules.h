#pragma once
// The web-request family's further player modules, registered after "MorixWebRequest" in this
// order: "MorixWebRequestAudio" (the audio-clip and movie-texture download handlers),
// "MorixWebRequestTexture" (the texture download handler) and "MorixWebRequestWWW" (the legacy
// WWW calls). Each adds its bindings, engine-initialised and clean-up callbacks; the engine
// callbacks do nothing.
// Main thread, from the player's module list.

namespace morix
{
void RegisterMorixWebRequestAudioModule();
void RegisterMorixWebRequestTextureModule();
void RegisterMorixWebRequestWWWModule();

// Their bindings callbacks, in module order.
void RegisterWebRequestAudioBindings();
void RegisterWebRequestTextureBindings();
void RegisterWebRequestWWWBindings();
} // namespace morix
