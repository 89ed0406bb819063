// The internal calls of "MorixEngine.LightProbeGroup": the player keeps no probe positions in
// its groups (the baked probes live in the lightmap settings' light probe set), so the
// positions read as a new empty array and a script's positions are let go. Main thread.

#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"

namespace morix
{
namespace
{
MonoArray* LightProbeGroup_get_probePositions(MonoObject*)
{
    MonoClass* vectorClass = GetEngineClass(kEngineClassVector3);
    return vectorClass != nullptr ? NewManagedArray(vectorClass, sizeof(Vector3f), 0) : nullptr;
}

void LightProbeGroup_set_probePositions(MonoObject*, MonoArray*) {}

// clang-format off
#define MORIX_LIGHT_PROBE_GROUP_CALLS(CALL) \
    CALL("LightProbeGroup", get_probePositions, LightProbeGroup_get_probePositions) \
    CALL("LightProbeGroup", set_probePositions, LightProbeGroup_set_probePositions)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLightProbeGroup, MORIX_LIGHT_PROBE_GROUP_CALLS)
} // namespace

void RegisterLightProbeGroupBindings() { RegisterInternalCallTable(kLightProbeGroupNames, kLightProbeGroupFunctions); }
} // namespace morix
