// The internal calls of MorixEngine.AudioExtensionManager: the active listener (the first of the
// audio manager's listeners).
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
MonoObject* AudioExtensionManager_GetAudioListener()
{
    AudioFrameMember* listener = GetAudioManager().GetActiveListener();
    return listener != nullptr ? WrapperOf(static_cast<AudioListener*>(listener)) : nullptr;
}
} // namespace morix::audio_bindings
