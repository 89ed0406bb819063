#pragma once
// The solver's fixed constants, its process-wide tuning values (plain globals that the 2D physics
// settings overwrite while no step runs; every use reads them afresh), its memory entry points
// and its text output.

#include <cstdint>

namespace morix
{
constexpr float b2_maxFloat = 3.4028235e38f;
constexpr float b2_epsilon = 1.1920929e-7f;
constexpr float b2_pi = 3.14159265359f;

constexpr float b2_linearSlop = 0.005f;
constexpr float b2_angularSlop = 2.0f / 180.0f * b2_pi;
constexpr int32_t b2_maxPolygonVertices = 8;
constexpr int32_t b2_maxManifoldPoints = 2;
constexpr float b2_aabbExtension = 0.1f;
constexpr float b2_aabbMultiplier = 2.0f;

// Tuning values, with the values a process starts with.
extern float b2_velocityThreshold;
extern float b2_maxLinearCorrection;
extern float b2_maxAngularCorrection;
extern float b2_maxTranslation;
extern float b2_maxTranslationSquared;
extern float b2_maxRotation;
extern float b2_maxRotationSquared;
extern float b2_baumgarte;
extern float b2_toiBaumgarte;
extern float b2_timeToSleep;
extern float b2_linearSleepTolerance;
extern float b2_angularSleepTolerance;
// The default skin of every new shape; a shape whose radius exceeds it is rounded by the excess.
extern float b2_polygonRadius;

// The base values of the tuning globals as the 2D physics settings hold them (angles in degrees).
struct b2TuningValues
{
    float velocityThreshold;
    float maxLinearCorrection;
    float maxAngularCorrectionDegrees;
    float maxTranslationSpeed;
    float maxRotationSpeedDegrees;
    float baumgarteScale;
    float baumgarteTimeOfImpactScale;
    float timeToSleep;
    float linearSleepTolerance;
    float angularSleepToleranceDegrees;
    float defaultContactOffset;
};

// Overwrites every tuning global from the settings, angles converted to radians, both squares
// recomputed from their bases.
void b2ApplyTuningValues(const b2TuningValues& values);
// Puts back the values a process starts with.
void b2ResetTuningValues();

// Every block of the solver comes from here: the engine memory system, label "Physics2D",
// alignment 16.
void* b2Alloc(int32_t size);
void b2Free(void* block);

// printf-style text on the process's standard output (the world and joint dumps write here).
void b2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace morix
