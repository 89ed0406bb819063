#pragma once
// The falloff of a point or spot light over its range: 1 / (1 + 25 d) for the distance d as a
// fraction of the range, faded linearly to 0 over the last 36% of the range so that the light
// ends exactly at its range. The attenuation lookup texture and the per-vertex lighting both
// take it from here. Pure function: any thread.

namespace morix
{
// d = distance / range; 0 above 1 (and for NaN).
float LightAttenuation(float distanceFraction);
inline float LightAttenuationWithFade(float distanceFraction) { return LightAttenuation(distanceFraction); }
} // namespace morix
