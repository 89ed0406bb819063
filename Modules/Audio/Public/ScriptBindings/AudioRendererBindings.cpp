// The internal calls of MorixEngine.AudioRenderer: plain forwards to the audio manager's
// capture of the output mix, which logs and refuses every call but the start while no capture
// runs. Buffers arrive as address and length (floats).
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
bool AudioRenderer_Internal_AudioRenderer_Start() { return GetAudioManager().StartCapture(); }
bool AudioRenderer_Internal_AudioRenderer_Stop() { return GetAudioManager().StopCapture(); }
uint32_t AudioRenderer_Internal_AudioRenderer_GetSampleCountForCaptureFrame()
{
    return static_cast<uint32_t>(GetAudioManager().GetSampleCountForCaptureFrame());
}
bool AudioRenderer_Internal_AudioRenderer_AddMixerGroupSink(MonoObject* group, float* buffer, int32_t length, uint8_t muteOutput)
{
    return GetAudioManager().AddMixerGroupSink(NativeOfManaged<AudioMixerGroup>(group), buffer, length, muteOutput != 0);
}
bool AudioRenderer_Internal_AudioRenderer_Render(float* buffer, int32_t length) { return GetAudioManager().RenderCapture(buffer, length); }
} // namespace morix::audio_bindings
