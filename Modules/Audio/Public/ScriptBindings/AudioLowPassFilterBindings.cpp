// The internal calls of MorixEngine.AudioLowPassFilter. The cutoff lives in the filter's curve;
// the curve crosses as a copy each way. A curve without keys (a null curve, or one without its
// native curve, counts as one) is refused with an error before `this` is looked at.
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Public/ScriptBindings/AudioFilterBindingSupport.h"

namespace morix::audio_bindings
{
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioLowPassFilter, cutoffFrequency, CutoffFrequency)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioLowPassFilter, lowpassResonanceQ, LowpassResonanceQ)

MonoObject* AudioLowPassFilter_get_customCutoffCurve(MonoObject* self)
{
    return NewManagedCurveCopy(This<AudioLowPassFilter>(self).GetCutoffCurve());
}

void AudioLowPassFilter_set_customCutoffCurve(MonoObject* self, MonoObject* curve)
{
    if (ManagedCurveKeyCount(curve) == 0)
    {
        MORIX_LOG_ERROR_OBJECT(ContextOf(self), "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.");
        return;
    }
    This<AudioLowPassFilter>(self).SetCustomCutoffCurve(*NativeOfManaged<AnimationCurve>(curve));
}
} // namespace morix::audio_bindings
