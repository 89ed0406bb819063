// The internal calls of "MorixEngine.Rendering.SphericalHarmonicsL2": clearing a probe, adding
// ambient and directional light to it, and evaluating it in many directions at once. The
// managed value holds the engine's 27 coefficients in the engine's order and is passed by
// reference. Main thread, or any thread that runs scripts.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"

namespace morix
{
namespace
{
void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* probe) { probe->SetZero(); }

void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBA* color, SphericalHarmonicsL2* probe)
{
    probe->AddAmbientLight(*color);
}

void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBA* color,
                                                                    SphericalHarmonicsL2* probe)
{
    probe->AddDirectionalLight(*direction, *color);
}

void SphericalHarmonicsL2_Evaluate(const SphericalHarmonicsL2* probe, MonoArray* directions, MonoArray* results)
{
    if (directions == nullptr)
        ThrowArgumentNullException("directions");
    if (results == nullptr)
        ThrowArgumentNullException("results");
    const int32_t count = ManagedArrayLength(directions);
    if (count == 0)
        return;
    if (ManagedArrayLength(results) != count)
        ThrowArgumentException("Length of the directions array and the results array must match.");
    probe->Evaluate(static_cast<const Vector3f*>(ManagedArrayElementAddress(directions, 0, sizeof(Vector3f))),
                    static_cast<ColorRGBA*>(ManagedArrayElementAddress(results, 0, sizeof(ColorRGBA))), count);
}

// clang-format off
#define MORIX_SPHERICAL_HARMONICS_CALLS(CALL) \
    CALL("Rendering.SphericalHarmonicsL2", INTERNAL_CALL_ClearInternal, SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal) \
    CALL("Rendering.SphericalHarmonicsL2", INTERNAL_CALL_AddAmbientLightInternal, SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal) \
    CALL("Rendering.SphericalHarmonicsL2", INTERNAL_CALL_AddDirectionalLightInternal, SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal) \
    CALL("Rendering.SphericalHarmonicsL2", Evaluate, SphericalHarmonicsL2_Evaluate)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kSphericalHarmonicsL2, MORIX_SPHERICAL_HARMONICS_CALLS)
} // namespace

void RegisterSphericalHarmonicsL2Bindings() { RegisterInternalCallTable(kSphericalHarmonicsL2Names, kSphericalHarmonicsL2Functions); }
} // namespace morix
