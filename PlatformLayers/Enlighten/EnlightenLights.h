#pragma once
// The lights the solver takes as direct input. The caller fills one description per light in
// the layout of its kind and hands it to the update manager's worker (UpdateLight) with a call
// record; the worker copies what it needs, so the description may go once the call returns.
// Only the falloff table is kept by pointer: its owner keeps it alive while the light is known.

#include "PlatformLayers/Enlighten/GeoCore.h"
#include "PlatformLayers/Enlighten/InputLightFalloffTable.h"

namespace Enlighten
{
enum class LightType : int32_t
{
    Spot = 0,
    Point = 1,
    Directional = 2,
};

struct LightHead
{
    LightType m_Type;
    uint8_t m_Flag = 0;
    uint64_t m_Reserved = 0;
};

struct LightTail
{
    Geo::GeoGuid m_Guid;
    uint8_t m_Flags[2] = {0, 1};
    int32_t m_Words[2] = {0, 1};
};

struct SpotLight
{
    LightHead m_Head{LightType::Spot};
    float m_Position[4];
    float m_Direction[4];
    float m_Colour[4];
    int32_t m_Word = 0;
    float m_Range;
    float m_SpotAngle; // full angle of the cone's edge, radians
    float m_ConeAngle; // full angle within which the spot gives its whole colour, radians
    const InputLightFalloffTable* m_Falloff;
    LightTail m_Tail;
};

struct PointLight
{
    LightHead m_Head{LightType::Point};
    float m_Position[4];
    float m_Colour[4];
    int32_t m_Word = 0;
    float m_Range;
    const InputLightFalloffTable* m_Falloff;
    LightTail m_Tail;
};

struct DirectionalLight
{
    LightHead m_Head{LightType::Directional};
    float m_Direction[4]; // the direction the light travels
    float m_Colour[4];
    int32_t m_Word = -1;
    LightTail m_Tail;
};

// What the worker's light operation takes.
struct LightUpdateRecord
{
    Geo::GeoGuid m_Guid;
    const void* m_Description; // a SpotLight, PointLight or DirectionalLight, by its head's type
    int32_t m_Words[2];
    uint8_t m_Flags[2];
};

// The solver's copy of a light.
struct SolverLight
{
    Geo::GeoGuid guid;
    LightType type = LightType::Point;
    float position[3] = {};
    float direction[3] = {0, 0, 1};
    float colour[3] = {};
    float range = 1.0f;
    float cosOuter = -1.0f; // cos of half the spot angle
    float cosInner = -1.0f; // cos of half the cone angle
    InputLightFalloffTable falloff;
};

// Copies a description into the solver's form; false for an unknown kind or a null record.
bool ConvertLight(const LightUpdateRecord& record, SolverLight& out);

// Direct irradiance from one light at a surface point with a unit normal (no shadowing).
void AddDirectLight(const SolverLight& light, const float position[3], const float normal[3], float irradiance[3]);
} // namespace Enlighten
