// The internal calls of MorixEngine.AudioChorusFilter. The retired feedback reads 0 and ignores
// writes, without looking at the filter.
#include "Modules/Audio/Public/AudioChorusFilter.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Public/ScriptBindings/AudioFilterBindingSupport.h"

namespace morix::audio_bindings
{
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioChorusFilter, dryMix, DryMix)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioChorusFilter, wetMix1, WetMix1)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioChorusFilter, wetMix2, WetMix2)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioChorusFilter, wetMix3, WetMix3)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioChorusFilter, delay, Delay)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioChorusFilter, rate, Rate)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioChorusFilter, depth, Depth)
float AudioChorusFilter_get_feedback(MonoObject*) { return 0.0f; }
void AudioChorusFilter_set_feedback(MonoObject*, float) {}
} // namespace morix::audio_bindings
