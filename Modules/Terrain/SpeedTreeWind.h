#pragma once
// SpeedTreeWind: a tree's wind description (the parameter set SParams, the branch anchor, the
// longest first-level branch and 28 on/off effects) and the simulation that turns a wind input
// (a direction and a strength, given whenever they change) and the passing of time into the
// fifteen four-float vectors the SpeedTree shaders read (WindShaderValues).
//
//     wind.SetDirectionAndStrength(direction, strength);  // starts the transitions toward them
//     wind.Advance(true, seconds);                        // one step: phases and shader values
//     const WindShaderValues& values = wind.GetShaderValues();
//
// A direction change turns over "m_fDirectionResponse" seconds for the opposite direction (half
// of it for the smallest change), a strength change over "m_fStrengthResponse" seconds for 0 to
// 1. Every strength-dependent parameter is a family of ten values, one per strength level
// j / 9, interpolated at the effective strength (the strength held to 0..1). A disabled step
// writes the rest values only. An empty strength span (a strength response of 0) reaches the
// target at once, as an empty direction span does.
//
// Stored form ("m_Wind", 1,376 bytes in binary): the 333 floats of "m_sParams", the three anchor
// floats, "m_fMaxBranchLevel1Length", then the 28 option bytes; nothing of the run-time state.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
constexpr int kWindLevelCount = 10;
constexpr int kWindOscillationCount = 10;
using WindLevelFamily = float[kWindLevelCount];

// One branch level: 33 floats.
struct SBranchWindLevel
{
    static constexpr const char* kTypeName = "SBranchWindLevel";

    WindLevelFamily m_afDistance = {};
    WindLevelFamily m_afDirectionAdherence = {};
    WindLevelFamily m_afWhip = {};
    float m_fTurbulence = 0.3f;
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SBranchWindLevel) == 33 * 4);

// One leaf group: 56 floats.
struct SWindGroup
{
    static constexpr const char* kTypeName = "SWindGroup";

    WindLevelFamily m_afRippleDistance = {};
    WindLevelFamily m_afTumbleFlip = {};
    WindLevelFamily m_afTumbleTwist = {};
    WindLevelFamily m_afTumbleDirectionAdherence = {};
    WindLevelFamily m_afTwitchThrow = {};
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    float m_fLeewardScalar = 1.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SWindGroup) == 56 * 4);

// The parameter set: 333 floats. Oscillation[i][j] is channel i at strength level j.
struct SParams
{
    static constexpr const char* kTypeName = "SParams";

    float m_fStrengthResponse = 5.0f;
    float m_fDirectionResponse = 2.5f;
    float m_fAnchorOffset = 0.0f;
    float m_fAnchorDistanceScale = 1.0f;
    float m_afOscillation[kWindOscillationCount][kWindLevelCount] = {};
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    WindLevelFamily m_afGlobalDistance = {};
    WindLevelFamily m_afGlobalDirectionAdherence = {};
    SBranchWindLevel m_sBranches[2];
    SWindGroup m_sGroups[2];
    WindLevelFamily m_afFrondRippleDistance = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SParams) == 333 * 4);

// The 28 options in their stored order.
#define MORIX_SPEEDTREE_WIND_OPTIONS(OPTION)                                                                                               \
    OPTION(GLOBAL_WIND)                                                                                                                    \
    OPTION(GLOBAL_PRESERVE_SHAPE)                                                                                                          \
    OPTION(BRANCH_SIMPLE_1)                                                                                                                \
    OPTION(BRANCH_DIRECTIONAL_1)                                                                                                           \
    OPTION(BRANCH_DIRECTIONAL_FROND_1)                                                                                                     \
    OPTION(BRANCH_TURBULENCE_1)                                                                                                            \
    OPTION(BRANCH_WHIP_1)                                                                                                                  \
    OPTION(BRANCH_OSC_COMPLEX_1)                                                                                                           \
    OPTION(BRANCH_SIMPLE_2)                                                                                                                \
    OPTION(BRANCH_DIRECTIONAL_2)                                                                                                           \
    OPTION(BRANCH_DIRECTIONAL_FROND_2)                                                                                                     \
    OPTION(BRANCH_TURBULENCE_2)                                                                                                            \
    OPTION(BRANCH_WHIP_2)                                                                                                                  \
    OPTION(BRANCH_OSC_COMPLEX_2)                                                                                                           \
    OPTION(LEAF_RIPPLE_VERTEX_NORMAL_1)                                                                                                    \
    OPTION(LEAF_RIPPLE_COMPUTED_1)                                                                                                         \
    OPTION(LEAF_TUMBLE_1)                                                                                                                  \
    OPTION(LEAF_TWITCH_1)                                                                                                                  \
    OPTION(LEAF_OCCLUSION_1)                                                                                                               \
    OPTION(LEAF_RIPPLE_VERTEX_NORMAL_2)                                                                                                    \
    OPTION(LEAF_RIPPLE_COMPUTED_2)                                                                                                         \
    OPTION(LEAF_TUMBLE_2)                                                                                                                  \
    OPTION(LEAF_TWITCH_2)                                                                                                                  \
    OPTION(LEAF_OCCLUSION_2)                                                                                                               \
    OPTION(FROND_RIPPLE_ONE_SIDED)                                                                                                         \
    OPTION(FROND_RIPPLE_TWO_SIDED)                                                                                                         \
    OPTION(FROND_RIPPLE_ADJUST_LIGHTING)                                                                                                   \
    OPTION(ROLLING)

// The fifteen shader vectors in the order they are copied into property stores.
#define MORIX_SPEEDTREE_WIND_SHADER_VALUES(VALUE)                                                                                          \
    VALUE(WindVector, "_ST_WindVector")                                                                                                    \
    VALUE(WindGlobal, "_ST_WindGlobal")                                                                                                    \
    VALUE(WindBranch, "_ST_WindBranch")                                                                                                    \
    VALUE(WindBranchTwitch, "_ST_WindBranchTwitch")                                                                                        \
    VALUE(WindBranchWhip, "_ST_WindBranchWhip")                                                                                            \
    VALUE(WindBranchAnchor, "_ST_WindBranchAnchor")                                                                                        \
    VALUE(WindBranchAdherences, "_ST_WindBranchAdherences")                                                                                \
    VALUE(WindTurbulences, "_ST_WindTurbulences")                                                                                          \
    VALUE(WindLeaf1Ripple, "_ST_WindLeaf1Ripple")                                                                                          \
    VALUE(WindLeaf1Tumble, "_ST_WindLeaf1Tumble")                                                                                          \
    VALUE(WindLeaf1Twitch, "_ST_WindLeaf1Twitch")                                                                                          \
    VALUE(WindLeaf2Ripple, "_ST_WindLeaf2Ripple")                                                                                          \
    VALUE(WindLeaf2Tumble, "_ST_WindLeaf2Tumble")                                                                                          \
    VALUE(WindLeaf2Twitch, "_ST_WindLeaf2Twitch")                                                                                          \
    VALUE(WindFrondRipple, "_ST_WindFrondRipple")

enum WindShaderValue : int
{
#define MORIX_WIND_SHADER_VALUE_ENUM(name, property) k##name,
    MORIX_SPEEDTREE_WIND_SHADER_VALUES(MORIX_WIND_SHADER_VALUE_ENUM)
#undef MORIX_WIND_SHADER_VALUE_ENUM
    kWindShaderValueCount
};
// The shader property of each vector, in WindShaderValue order.
extern const char* const kWindShaderValueNames[kWindShaderValueCount];

struct WindShaderValues
{
    Vector4f values[kWindShaderValueCount];

    Vector4f& operator[](WindShaderValue index) { return values[index]; }
    const Vector4f& operator[](WindShaderValue index) const { return values[index]; }
};
static_assert(sizeof(WindShaderValues) == 60 * 4);

class SpeedTreeWind
{
public:
    static constexpr const char* kTypeName = "SpeedTreeWind";

    enum WindOption : int
    {
#define MORIX_SPEEDTREE_WIND_OPTION_ENUM(name) name,
        MORIX_SPEEDTREE_WIND_OPTIONS(MORIX_SPEEDTREE_WIND_OPTION_ENUM)
#undef MORIX_SPEEDTREE_WIND_OPTION_ENUM
        NUM_WIND_OPTIONS
    };
    static const char* const kOptionNames[NUM_WIND_OPTIONS];

    SpeedTreeWind();

    // Starts a direction transition when d differs from the target direction in any component,
    // and independently a strength transition when s differs from the target strength (exact
    // comparisons; NaN always differs).
    void SetDirectionAndStrength(const Vector3f& direction, float strength);
    void Advance(bool enabled, double time);
    void SetTime(double time) { m_LastTime = time; }
    // The direction or the strength more than 1e-6 away from its target.
    bool IsTransitioning() const;
    const WindShaderValues& GetShaderValues() const { return m_ShaderValues; }
    // The persistent part (parameters, anchor, maximum branch length, options); no state.
    void CopyParamsAndOptions(const SpeedTreeWind& other);
    bool IsOptionEnabled(WindOption option) const { return option >= 0 && option < NUM_WIND_OPTIONS && m_Options[option]; }

    // The persistent fields only.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetStrength() const { return m_Strength; }
    const Vector3f& GetDirection() const { return m_Direction; }
    float GetTargetStrength() const { return m_TargetStrength; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    double GetLastTime() const { return m_LastTime; }
    const float* GetPhases() const { return m_Phases; }
    const float* GetStepDeltas() const { return m_StepDeltas; }

    SParams m_sParams;
    float m_afBranchWindAnchor[3] = {0.0f, 0.0f, 0.0f};
    float m_fMaxBranchLevel1Length = 0.0f;
    bool m_Options[NUM_WIND_OPTIONS] = {};

private:
    void WriteRestValues();
    void WriteShaderValues(float strength, int level0, int level1, float weight);

    float m_Strength = 0.0f;
    Vector3f m_Direction = Vector3f::xAxis;
    double m_LastTime = -1.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthStart = 0.0;
    double m_StrengthEnd = 0.0;
    float m_StrengthAtStart = 0.0f;
    Vector3f m_TargetDirection = Vector3f::xAxis;
    Vector3f m_IntermediateDirection = Vector3f::xAxis;
    double m_DirectionStart = 0.0;
    double m_DirectionEnd = 0.0;
    Vector3f m_DirectionAtStart = Vector3f::xAxis;
    float m_StepDeltas[kWindOscillationCount] = {};
    float m_Phases[kWindOscillationCount] = {};
    WindShaderValues m_ShaderValues = {};
};
} // namespace morix
