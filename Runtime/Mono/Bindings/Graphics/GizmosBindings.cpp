// The internal calls of "MorixEngine.Gizmos": debug drawing, which the player does not show.
// Every drawing call does nothing; the colour and matrix setters keep nothing, so their
// getters always answer opaque white and the identity. Main thread.

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
namespace
{
// These functions give scripts something to call where no gizmo is drawn: the drawing calls and
// setters have empty bodies, and the two getters write constants through the caller's pointer. No
// state is shared, so the calls may come in any order. Parameters are left unnamed but must stay,
// because Mono calls an internal call by its raw address and the argument list has to match the
// managed declaration. The macro list ties each function to its script name for the registrar at
// the end.
void Gizmos_INTERNAL_CALL_DrawLine(const void*, const void*) {}
void Gizmos_INTERNAL_CALL_DrawWireSphere(const void*, float) {}
void Gizmos_INTERNAL_CALL_DrawSphere(const void*, float) {}
void Gizmos_INTERNAL_CALL_DrawWireCube(const void*, const void*) {}
void Gizmos_INTERNAL_CALL_DrawCube(const void*, const void*) {}
void Gizmos_INTERNAL_CALL_DrawMesh(MonoObject*, int32_t, const void*, const void*, const void*) {}
void Gizmos_INTERNAL_CALL_DrawWireMesh(MonoObject*, int32_t, const void*, const void*, const void*) {}
void Gizmos_INTERNAL_CALL_DrawIcon(const void*, MonoString*, bool) {}
void Gizmos_INTERNAL_CALL_DrawGUITexture(const void*, MonoObject*, int32_t, int32_t, int32_t, int32_t, MonoObject*) {}
// The pointer is written without a test, so the caller must pass a valid one; the same holds for
// the matrix getter below.
void Gizmos_INTERNAL_get_color(ColorRGBA* color) { *color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f); }
void Gizmos_INTERNAL_set_color(const ColorRGBA*) {}
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* matrix) { *matrix = Matrix4x4f::Identity(); }
// Code that saves the matrix, sets another and puts the first back still runs: it saves the
// identity, and both sets are ignored.
void Gizmos_INTERNAL_set_matrix(const Matrix4x4f*) {}
void Gizmos_INTERNAL_CALL_DrawFrustum(const void*, float, float, float, float) {}

// clang-format off
#define MORIX_GIZMOS_CALLS(CALL) \
    CALL("Gizmos", INTERNAL_CALL_DrawLine, Gizmos_INTERNAL_CALL_DrawLine) \
    CALL("Gizmos", INTERNAL_CALL_DrawWireSphere, Gizmos_INTERNAL_CALL_DrawWireSphere) \
    CALL("Gizmos", INTERNAL_CALL_DrawSphere, Gizmos_INTERNAL_CALL_DrawSphere) \
    CALL("Gizmos", INTERNAL_CALL_DrawWireCube, Gizmos_INTERNAL_CALL_DrawWireCube) \
    CALL("Gizmos", INTERNAL_CALL_DrawCube, Gizmos_INTERNAL_CALL_DrawCube) \
    CALL("Gizmos", INTERNAL_CALL_DrawMesh, Gizmos_INTERNAL_CALL_DrawMesh) \
    CALL("Gizmos", INTERNAL_CALL_DrawWireMesh, Gizmos_INTERNAL_CALL_DrawWireMesh) \
    CALL("Gizmos", INTERNAL_CALL_DrawIcon, Gizmos_INTERNAL_CALL_DrawIcon) \
    CALL("Gizmos", INTERNAL_CALL_DrawGUITexture, Gizmos_INTERNAL_CALL_DrawGUITexture) \
    CALL("Gizmos", INTERNAL_get_color, Gizmos_INTERNAL_get_color) \
    CALL("Gizmos", INTERNAL_set_color, Gizmos_INTERNAL_set_color) \
    CALL("Gizmos", INTERNAL_get_matrix, Gizmos_INTERNAL_get_matrix) \
    CALL("Gizmos", INTERNAL_set_matrix, Gizmos_INTERNAL_set_matrix) \
    CALL("Gizmos", INTERNAL_CALL_DrawFrustum, Gizmos_INTERNAL_CALL_DrawFrustum)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGizmos, MORIX_GIZMOS_CALLS)
} // namespace

// Registering the empty functions matters as well: Mono cannot resolve an internal call without an
// entry, and a script using it would fail instead of drawing nothing.
void RegisterGizmosBindings() { RegisterInternalCallTable(kGizmosNames, kGizmosFunctions); }
} // namespace morix
