// The internal calls of MorixEngine.AudioDistortionFilter.
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Public/ScriptBindings/AudioFilterBindingSupport.h"

namespace morix::audio_bindings
{
// Expands to one getter and one setter for distortionLevel, which forward to GetDistortionLevel
// and SetDistortionLevel on the native filter behind self.
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioDistortionFilter, distortionLevel, DistortionLevel)
} // namespace morix::audio_bindings
