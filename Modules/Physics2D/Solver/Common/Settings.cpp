/*
 * Defines the solver's tuning globals and the two functions that rewrite them as a set, and
 * forwards memory requests to the engine and text to vprintf. Each squared limit is stored beside
 * its base, so code that changes a base must recompute the square, as both functions do.
 */
#include "Modules/Physics2D/Solver/Common/Settings.h"

#include <cstdarg>
#include <cstdio>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The single-precision constant every degree-valued setting of the 2D physics converts with.
constexpr float kDegreesToRadians = 0.017453292f;
}

// These starting values are repeated in b2ResetTuningValues; change both together, or a reset no
// longer restores the starting state.
float b2_velocityThreshold = 1.0f;
float b2_maxLinearCorrection = 0.2f;
float b2_maxAngularCorrection = 8.0f / 180.0f * b2_pi;
float b2_maxTranslation = 100.0f;
// The squares are computed from their bases when the program's data is initialised.
float b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;
// 100 quarter turns, or 50·pi: about 157 radians.
float b2_maxRotation = 0.5f * b2_pi * 100.0f;
float b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
float b2_baumgarte = 0.2f;
float b2_toiBaumgarte = 0.75f;
float b2_timeToSleep = 0.5f;
float b2_linearSleepTolerance = 0.01f;
float b2_angularSleepTolerance = 2.0f / 180.0f * b2_pi;
float b2_polygonRadius = 0.01f;

void b2ApplyTuningValues(const b2TuningValues& values)
{
    b2_velocityThreshold = values.velocityThreshold;
    b2_maxLinearCorrection = values.maxLinearCorrection;
    // For example, 8 degrees become about 0.1396 radians.
    b2_maxAngularCorrection = values.maxAngularCorrectionDegrees * kDegreesToRadians;
    b2_maxTranslation = values.maxTranslationSpeed;
    // Must follow the assignment of the base, which it reads back: 100 gives 10000.
    b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;
    b2_maxRotation = values.maxRotationSpeedDegrees * kDegreesToRadians;
    b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    b2_baumgarte = values.baumgarteScale;
    b2_toiBaumgarte = values.baumgarteTimeOfImpactScale;
    b2_timeToSleep = values.timeToSleep;
    b2_linearSleepTolerance = values.linearSleepTolerance;
    b2_angularSleepTolerance = values.angularSleepToleranceDegrees * kDegreesToRadians;
    b2_polygonRadius = values.defaultContactOffset;
}

void b2ResetTuningValues()
{
    b2_velocityThreshold = 1.0f;
    b2_maxLinearCorrection = 0.2f;
    b2_maxAngularCorrection = 8.0f / 180.0f * b2_pi;
    b2_maxTranslation = 100.0f;
    b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;
    b2_maxRotation = 0.5f * b2_pi * 100.0f;
    b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    b2_baumgarte = 0.2f;
    b2_toiBaumgarte = 0.75f;
    b2_timeToSleep = 0.5f;
    b2_linearSleepTolerance = 0.01f;
    b2_angularSleepTolerance = 2.0f / 180.0f * b2_pi;
    b2_polygonRadius = 0.01f;
}

// size must not be negative: the cast through int64_t keeps the sign, and the conversion to size_t
// would turn it into a huge request.
void* b2Alloc(int32_t size)
{
    return GetMemorySystem().AllocateWithLabelEx(static_cast<size_t>(static_cast<int64_t>(size)), 16, kMemPhysics2D, kAllocateOptionNone,
                                                 "", 32);
}

// Releases under the same label b2Alloc uses, so only blocks from b2Alloc belong here.
void b2Free(void* block) { FreeWithLabel(block, kMemPhysics2D); }

// Adds no line break; the format has to bring its own.
void b2Log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}
} // namespace morix
