// The internal calls of "MorixEngine.OcclusionArea" and "MorixEngine.OcclusionPortal": the
// area's centre and size read and written as stored, and the portal's "open", whose set goes
// through the portal's own setter so a baked portal's bit follows. A null or dead component
// throws "NullReferenceException" without a message. Main thread.

#include "Runtime/Mono/Bindings/Graphics/LensFlareBindings.h"

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"

namespace morix
{
namespace
{
void OcclusionArea_get_center(MonoObject* self, Vector3f* result) { *result = NativeThisOrThrow<OcclusionArea>(self).GetCenter(); }
void OcclusionArea_set_center(MonoObject* self, const Vector3f* value) { NativeThisOrThrow<OcclusionArea>(self).SetCenter(*value); }
void OcclusionArea_get_size(MonoObject* self, Vector3f* result) { *result = NativeThisOrThrow<OcclusionArea>(self).GetSize(); }
void OcclusionArea_set_size(MonoObject* self, const Vector3f* value) { NativeThisOrThrow<OcclusionArea>(self).SetSize(*value); }

bool OcclusionPortal_get_open(MonoObject* self) { return NativeThisOrThrow<OcclusionPortal>(self).GetOpen(); }
void OcclusionPortal_set_open(MonoObject* self, bool open) { NativeThisOrThrow<OcclusionPortal>(self).SetPortalOpen(open); }

// clang-format off
#define MORIX_OCCLUSION_AREA_CALLS(CALL) \
    CALL("OcclusionArea", get_center_Injected, OcclusionArea_get_center) \
    CALL("OcclusionArea", set_center_Injected, OcclusionArea_set_center) \
    CALL("OcclusionArea", get_size_Injected, OcclusionArea_get_size) \
    CALL("OcclusionArea", set_size_Injected, OcclusionArea_set_size)
#define MORIX_OCCLUSION_PORTAL_CALLS(CALL) \
    CALL("OcclusionPortal", get_open, OcclusionPortal_get_open) \
    CALL("OcclusionPortal", set_open, OcclusionPortal_set_open)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kOcclusionArea, MORIX_OCCLUSION_AREA_CALLS)
MORIX_DEFINE_BINDING_TABLES(kOcclusionPortal, MORIX_OCCLUSION_PORTAL_CALLS)
} // namespace

void RegisterOcclusionComponentBindings()
{
    RegisterInternalCallTable(kOcclusionPortalNames, kOcclusionPortalFunctions);
    RegisterInternalCallTable(kOcclusionAreaNames, kOcclusionAreaFunctions);
}
} // namespace morix
