// The internal calls of "NavMeshObstacle": its shape, carving settings and velocity. A null or
// unbound component throws "NullReferenceException" with an empty message.
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Components/NavMeshObstacle.h"

namespace morix
{
namespace
{
// Returns a reference because the failing case has already thrown; the calls below can therefore
// chain straight onto it without a null test.
NavMeshObstacle& Obstacle(MonoObject* self) { return NativeThisOrThrow<NavMeshObstacle>(self); }
} // namespace

float NavMeshObstacle_get_height(MonoObject* self) { return Obstacle(self).GetHeight(); }
// Floats pass through unclamped: a negative or non-finite value reaches the component's setter as
// it is, so limits belong there.
void NavMeshObstacle_set_height(MonoObject* self, float value) { Obstacle(self).SetHeight(value); }
float NavMeshObstacle_get_radius(MonoObject* self) { return Obstacle(self).GetRadius(); }
void NavMeshObstacle_set_radius(MonoObject* self, float value) { Obstacle(self).SetRadius(value); }
// The output is written only after the component has been resolved, so a throwing call leaves it
// unchanged.
void NavMeshObstacle_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = Obstacle(self).GetVelocity(); }
void NavMeshObstacle_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value) { Obstacle(self).SetVelocity(*value); }
bool NavMeshObstacle_get_carving(MonoObject* self) { return Obstacle(self).GetCarving(); }
// The managed bool arrives as a byte and any nonzero value counts as true, so 2 turns carving on
// just as 1 does.
void NavMeshObstacle_set_carving(MonoObject* self, uint8_t value) { Obstacle(self).SetCarving(value != 0); }
bool NavMeshObstacle_get_carveOnlyStationary(MonoObject* self) { return Obstacle(self).GetCarveOnlyStationary(); }
void NavMeshObstacle_set_carveOnlyStationary(MonoObject* self, uint8_t value) { Obstacle(self).SetCarveOnlyStationary(value != 0); }
float NavMeshObstacle_get_carvingMoveThreshold(MonoObject* self) { return Obstacle(self).GetCarvingMoveThreshold(); }
void NavMeshObstacle_set_carvingMoveThreshold(MonoObject* self, float value) { Obstacle(self).SetCarvingMoveThreshold(value); }
float NavMeshObstacle_get_carvingTimeToStationary(MonoObject* self) { return Obstacle(self).GetCarvingTimeToStationary(); }
void NavMeshObstacle_set_carvingTimeToStationary(MonoObject* self, float value) { Obstacle(self).SetCarvingTimeToStationary(value); }
int32_t NavMeshObstacle_get_shape(MonoObject* self) { return Obstacle(self).GetShape(); }
// The shape crosses as a plain integer and is not checked against the known shapes here.
void NavMeshObstacle_set_shape(MonoObject* self, int32_t value) { Obstacle(self).SetShape(value); }
void NavMeshObstacle_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = Obstacle(self).GetCenter(); }
void NavMeshObstacle_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { Obstacle(self).SetCenter(*value); }
void NavMeshObstacle_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = Obstacle(self).GetSize(); }
// The full size is handed over and SetSize does the halving: (2, 4, 6) becomes extents (1, 2, 3).
// Halving here as well would shrink the box twice.
void NavMeshObstacle_INTERNAL_set_size(MonoObject* self, const Vector3f* value) { Obstacle(self).SetSize(*value); }
// Takes no measurements from the script, so the component has to find for itself what it fits to.
void NavMeshObstacle_FitExtents(MonoObject* self) { Obstacle(self).FitExtents(); }
} // namespace morix
