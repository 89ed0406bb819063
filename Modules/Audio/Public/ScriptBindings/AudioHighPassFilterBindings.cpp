// The internal calls of MorixEngine.AudioHighPassFilter.
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Public/ScriptBindings/AudioFilterBindingSupport.h"

namespace morix::audio_bindings
{
// Each macro line pastes class and property names into a pair of functions, so cutoffFrequency
// becomes AudioHighPassFilter_get_cutoffFrequency and AudioHighPassFilter_set_cutoffFrequency,
// both working on the native filter.
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioHighPassFilter, cutoffFrequency, CutoffFrequency)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioHighPassFilter, highpassResonanceQ, HighpassResonanceQ)
} // namespace morix::audio_bindings
