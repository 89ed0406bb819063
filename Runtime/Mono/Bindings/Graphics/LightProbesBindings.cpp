// The internal calls of "MorixEngine.LightProbes" (its counts, positions and baked probes, the
// interpolated probe at a position, whether a renderer may use probes) and the light probe
// set of "MorixEngine.LightmapSettings". A null or dead LightProbes throws
// "NullReferenceException" without a message. Main thread.

#include <cstring>

#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
// A new managed array of count values of the engine class, copied from values.
template<class T>
MonoArray* NewValueArray(ManagedClassTableEntry elementClass, const T* values, size_t count)
{
    // A class missing from the table makes the whole call return null, which differs from the
    // empty array returned for a count of zero.
    MonoClass* klass = GetEngineClass(elementClass);
    // sizeof(T) must equal the size of the managed element, since the values are later copied as
    // raw bytes in one block.
    MonoArray* array = klass != nullptr ? NewManagedArray(klass, sizeof(T), count) : nullptr;
    // Copies only into an array that exists and has exactly the requested length. The count test
    // also keeps element 0 of an empty array from being addressed. Three positions copy 3 *
    // sizeof(Vector3f) bytes.
    if (array != nullptr && count > 0 && static_cast<size_t>(ManagedArrayLength(array)) == count)
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(T)), values, count * sizeof(T));
    return array;
}

int32_t LightProbes_get_count(MonoObject* self) { return NativeThisOrThrow<LightProbes>(self).GetProbeCount(); }

// A cell is one tetrahedron between probes, so this number is separate from the probe count and
// doesn't size the positions or coefficients arrays.
int32_t LightProbes_get_cellCount(MonoObject* self) { return NativeThisOrThrow<LightProbes>(self).GetTetrahedronCount(); }

MonoArray* LightProbes_get_positions(MonoObject* self)
{
    const dynamic_array<Vector3f>& positions = NativeThisOrThrow<LightProbes>(self).GetData().m_Positions;
    // The script receives its own copy; changing its elements leaves the native set as it was.
    return NewValueArray(kEngineClassVector3, positions.data(), positions.size());
}

MonoArray* LightProbes_get_bakedProbes(MonoObject* self)
{
    const dynamic_array<SphericalHarmonicsL2>& baked = NativeThisOrThrow<LightProbes>(self).GetBakedCoefficients();
    // Also a copy: a script that edits coefficients must assign the array back through
    // set_bakedProbes for the edit to take effect.
    return NewValueArray(kEngineClassSphericalHarmonicsL2, baked.data(), baked.size());
}

void LightProbes_set_bakedProbes(MonoObject* self, MonoArray* coefficients)
{
    // The set is needed for its count, so a dead one throws first.
    LightProbes& probes = NativeThisOrThrow<LightProbes>(self);
    // A null array counts as length 0, so it is accepted only by a set that has no probes.
    const int32_t length = coefficients != nullptr ? ManagedArrayLength(coefficients) : 0;
    if (length != probes.GetProbeCount())
    {
        // Four coefficients for a set of five probes end here, before anything is written, so the
        // set keeps its old values in full.
        ThrowArgumentException("Coefficients array must have the same amount of elements as the probe count.");
        return;
    }
    // An empty array has no element 0 to address, so the pointer stays null and goes along with a
    // length of 0.
    const SphericalHarmonicsL2* first =
        length > 0 ? static_cast<const SphericalHarmonicsL2*>(ManagedArrayElementAddress(coefficients, 0, sizeof(SphericalHarmonicsL2)))
                   : nullptr;
    probes.SetBakedCoefficients(first, static_cast<size_t>(length));
}

void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, MonoObject* renderer, SphericalHarmonicsL2* result)
{
    // Without a position or a place for the result, the call returns silently and writes nothing.
    if (position == nullptr || result == nullptr)
        return;
    ProbeSamplingContext context;
    // The context must be initialised before the search below uses it.
    context.Init();
    const Renderer* native = NativeOfManaged<Renderer>(renderer);
    // The tetrahedron the renderer last used is a starting point for the search; -1 means there is
    // none, as when no renderer is passed. The one found isn't stored back, since the renderer is
    // only read.
    const int32_t start = native != nullptr ? native->GetRenderData().lastTetrahedron : -1;
    ProbeInterpolation where;
    context.FindTetrahedron(*position, start, where);
    // Relies on the search having filled in where, so the two calls can't be swapped.
    context.InterpolateSHOrAmbient(where, kProbeSHAll, *result);
}

bool LightProbes_AreLightProbesAllowed(MonoObject* renderer)
{
    const Renderer* native = NativeOfManaged<Renderer>(renderer);
    if (native == nullptr)
        return false;
    const uint16_t* lightmaps = native->GetRenderData().lightmapIndex;
    // Indices from kFirstReservedLightmapIndex upwards don't refer to an actual lightmap. Both the
    // static and the dynamic index must be in that range to allow probes at once; a single real
    // lightmap leads on to the level of detail test.
    if (lightmaps[kLightmapStatic] >= kFirstReservedLightmapIndex && lightmaps[kLightmapDynamic] >= kFirstReservedLightmapIndex)
        return true;
    // A lightmapped renderer may still use probes in a lower level of detail.
    int32_t group = -1;
    // Starts at zero so that a renderer for which no levels are filled in fails the test below.
    uint8_t levels = 0;
    native->GetLODGroupInfo(group, levels);
    // Clears bit 0, the most detailed level, and asks whether other levels remain. Levels of 1
    // give 0 and the answer is false; levels of 6 (bits 1 and 2) stay 6 and go on.
    if ((levels & ~1u) == 0)
        return false;
    const LightmapSettings* settings = GetLightmapSettings();
    // For a lightmapped renderer in a lower level, realtime lightmaps being enabled decides;
    // without settings the answer is false.
    return settings != nullptr && settings->GetSharedData().GetGISettings().m_EnableRealtimeLightmaps;
}

MonoObject* LightmapSettings_get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    Object* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    // Null covers both cases, no settings object and no probe set assigned to it.
    return probes != nullptr ? GetOrCreateManagedObject(probes) : nullptr;
}

void LightmapSettings_set_lightProbes(MonoObject* probes)
{
    // With no settings object there is nowhere to keep the set, and the assignment is dropped
    // without an exception.
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightProbes(NativeOfManaged<LightProbes>(probes));
}

// clang-format off
#define MORIX_LIGHT_PROBES_CALLS(CALL) \
    CALL("LightProbes", get_count, LightProbes_get_count) \
    CALL("LightProbes", get_cellCount, LightProbes_get_cellCount) \
    CALL("LightProbes", get_positions, LightProbes_get_positions) \
    CALL("LightProbes", get_bakedProbes, LightProbes_get_bakedProbes) \
    CALL("LightProbes", set_bakedProbes, LightProbes_set_bakedProbes) \
    CALL("LightProbes", INTERNAL_CALL_GetInterpolatedProbe, LightProbes_INTERNAL_CALL_GetInterpolatedProbe) \
    CALL("LightProbes", AreLightProbesAllowed, LightProbes_AreLightProbesAllowed) \
    CALL("LightmapSettings", get_lightProbes, LightmapSettings_get_lightProbes) \
    CALL("LightmapSettings", set_lightProbes, LightmapSettings_set_lightProbes)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLightProbes, MORIX_LIGHT_PROBES_CALLS)
} // namespace

// One table serves two managed classes, as the last two entries belong to LightmapSettings.
void RegisterLightProbesBindings() { RegisterInternalCallTable(kLightProbesNames, kLightProbesFunctions); }
} // namespace morix
