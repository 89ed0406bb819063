#pragma once
// The web-request family's further player modules, registered after "MorixWebRequest" in this
// order: "MorixWebRequestAudio" (the audio-clip and movie-texture download handlers),
// "MorixWebRequestTexture" (the texture download handler) and "MorixWebRequestWWW" (the legacy
// WWW calls). Each adds its bindings, engine-initialised and clean-up callbacks; until their
// handlers are built the binding tables are empty and the other two callbacks do nothing.
// Main thread, from the player's module list.

namespace morix
{
void RegisterMorixWebRequestAudioModule();
void RegisterMorixWebRequestTextureModule();
void RegisterMorixWebRequestWWWModule();
} // namespace morix
