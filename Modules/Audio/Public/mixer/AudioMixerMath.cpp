#include "Modules/Audio/Public/mixer/AudioMixerMath.h"

namespace morix
{
float SmoothingFactor(float a, float n)
{
    if (!(n > 0.0f))
        return 1.0f;
    return 1.0f - FastPow(1.0f - a, 1.0f / n);
}
} // namespace morix
