// The internal calls of MorixEngine.MovieTexture (the managed class lives in the audio module's
// assembly).
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
// The bindings keep no state: each resolves the native movie from its wrapper and forwards, so the
// rules on the order of Play, Pause and Stop lie in MovieTexture.
void MovieTexture_INTERNAL_CALL_Play(MonoObject* self) { This<MovieTexture>(self).Play(); }
void MovieTexture_INTERNAL_CALL_Stop(MonoObject* self) { This<MovieTexture>(self).Stop(); }
void MovieTexture_INTERNAL_CALL_Pause(MonoObject* self) { This<MovieTexture>(self).Pause(); }
MonoObject* MovieTexture_get_audioClip(MonoObject* self) { return WrapperOf(This<MovieTexture>(self).GetAudioClip()); }
bool MovieTexture_get_loop(MonoObject* self) { return This<MovieTexture>(self).GetLoop(); }
// The flag arrives as a byte, and the comparison with zero lets any non-zero value turn looping
// on.
void MovieTexture_set_loop(MonoObject* self, uint8_t loop) { This<MovieTexture>(self).SetLoop(loop != 0); }
bool MovieTexture_get_isPlaying(MonoObject* self) { return This<MovieTexture>(self).IsPlaying(); }
bool MovieTexture_get_isReadyToPlay(MonoObject* self) { return This<MovieTexture>(self).IsReadyToPlay(); }
float MovieTexture_get_duration(MonoObject* self) { return This<MovieTexture>(self).GetDuration(); }
} // namespace morix::audio_bindings
