/*
 * Converts the caller's light descriptions into one common form and evaluates their direct light
 * at a surface point. ConvertLight picks the layout from the type in the head and fills a
 * SolverLight, normalising its direction and storing cone angles as cosines. AddDirectLight relies
 * on both when it computes the cosine and cone terms, then adds the result to the caller's running
 * total.
 */
#include "PlatformLayers/Enlighten/EnlightenLights.h"

#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
void Copy3(float* out, const float* in)
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

// A zero vector is left as it is, which avoids dividing by zero.
void Normalise(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
        for (int c = 0; c < 3; ++c)
            v[c] /= length;
}
} // namespace

bool ConvertLight(const LightUpdateRecord& record, SolverLight& out)
{
    if (!record.m_Description)
        return false;
    LightHead head;
    // The head is read by itself first, because its type decides which structure the pointer may
    // be cast to.
    memcpy(&head, record.m_Description, sizeof(head));
    // The reset gives defaults to fields a kind does not set, such as a point light's direction or
    // the falloff when its pointer is null. For an unknown kind, out has therefore been
    // overwritten although the result is false.
    out = SolverLight();
    out.guid = record.m_Guid;
    out.type = head.m_Type;
    switch (head.m_Type)
    {
        case LightType::Spot:
        {
            const SpotLight& spot = *static_cast<const SpotLight*>(record.m_Description);
            Copy3(out.position, spot.m_Position);
            Copy3(out.direction, spot.m_Direction);
            Copy3(out.colour, spot.m_Colour);
            out.range = spot.m_Range;
            // The angles are full widths, so half of each is measured from the axis: 90 degrees
            // gives a cosine of 0.707.
            out.cosOuter = std::cos(spot.m_SpotAngle * 0.5f);
            out.cosInner = std::cos(spot.m_ConeAngle * 0.5f);
            if (spot.m_Falloff)
                out.falloff = *spot.m_Falloff;
            break;
        }
        case LightType::Point:
        {
            const PointLight& point = *static_cast<const PointLight*>(record.m_Description);
            Copy3(out.position, point.m_Position);
            Copy3(out.colour, point.m_Colour);
            out.range = point.m_Range;
            if (point.m_Falloff)
                out.falloff = *point.m_Falloff;
            break;
        }
        case LightType::Directional:
        {
            const DirectionalLight& directional = *static_cast<const DirectionalLight*>(record.m_Description);
            Copy3(out.direction, directional.m_Direction);
            Copy3(out.colour, directional.m_Colour);
            break;
        }
        default: return false;
    }
    Normalise(out.direction);
    return true;
}

// Adds to irradiance without clearing it, so several lights can be summed; the early returns leave
// it untouched.
void AddDirectLight(const SolverLight& light, const float position[3], const float normal[3], float irradiance[3])
{
    float factor = 0.0f;
    if (light.type == LightType::Directional)
    {
        float cosine = -(normal[0] * light.direction[0] + normal[1] * light.direction[1] + normal[2] * light.direction[2]);
        factor = cosine > 0.0f ? cosine : 0.0f;
    }
    else
    {
        float toLight[3] = {light.position[0] - position[0], light.position[1] - position[1], light.position[2] - position[2]};
        float distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        // The negated test also refuses a NaN range. Past this line distance / range lies in [0,
        // 1).
        if (!(light.range > 0.0f) || distance >= light.range)
            return;
        // At the light's own position there is no direction to take a cosine with, so the full
        // value stands.
        float cosine = 1.0f;
        if (distance > 0.0f)
        {
            for (int c = 0; c < 3; ++c)
                toLight[c] /= distance;
            cosine = normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2];
        }
        if (cosine <= 0.0f)
            return;
        factor = light.falloff.Evaluate(distance / light.range) * cosine;
        if (light.type == LightType::Spot)
        {
            // The angle from the spot's axis: whole inside the cone, a linear fade in cosine
            // out to the spot angle's edge, nothing beyond.
            float axis = -(toLight[0] * light.direction[0] + toLight[1] * light.direction[1] + toLight[2] * light.direction[2]);
            if (axis < light.cosOuter)
                return;
            // With cosOuter 0.707 and cosInner 0.866, an axis cosine of 0.8 keeps about 0.58 of
            // the light. If the cone is as wide as the spot, there is no fade and the edge is
            // hard.
            if (axis < light.cosInner && light.cosInner > light.cosOuter)
                factor *= (axis - light.cosOuter) / (light.cosInner - light.cosOuter);
        }
    }
    for (int c = 0; c < 3; ++c)
        irradiance[c] += light.colour[c] * factor;
}
} // namespace Enlighten
