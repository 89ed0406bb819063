// The internal calls of "MorixEngine.Random", all on the one global generator
// (GetScriptingRandom). None checks its arguments or throws. Values that scripts receive as
// Vector3, Vector2 or Quaternion are written through the caller's address. Main thread.

#include "Foundation/Math/Random.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"

namespace morix
{
namespace
{
// The seed only until the first draw: afterwards the x word has moved on.
int32_t Random_get_seed() { return static_cast<int32_t>(GetScriptingRandom().GetSeedWord()); }
void Random_set_seed(int32_t seed) { GetScriptingRandom().SetSeed(static_cast<uint32_t>(seed)); }
void Random_get_state(XorshiftRandomState* state) { *state = GetScriptingRandom().GetState(); }
void Random_set_state(const XorshiftRandomState* state) { GetScriptingRandom().SetState(*state); }
float Random_Range(float min, float max) { return RangedRandom(GetScriptingRandom(), min, max); }
int32_t Random_RandomRangeInt(int32_t min, int32_t max) { return RangedRandom(GetScriptingRandom(), min, max); }
float Random_get_value() { return GetScriptingRandom().GetFloat(); }
void Random_get_insideUnitSphere(Vector3f* result) { *result = RandomPointInsideUnitSphere(GetScriptingRandom()); }
void Random_GetRandomUnitCircle(Vector2f* result) { *result = RandomPointInsideUnitCircle(GetScriptingRandom()); }
void Random_get_onUnitSphere(Vector3f* result) { *result = RandomUnitVector(GetScriptingRandom()); }
void Random_get_rotation(Quaternionf* result) { *result = RandomQuaternion(GetScriptingRandom()); }
void Random_get_rotationUniform(Quaternionf* result) { *result = RandomQuaternionUniform(GetScriptingRandom()); }

// clang-format off
#define MORIX_RANDOM_CALLS(CALL) \
    CALL("Random", get_seed, Random_get_seed) \
    CALL("Random", set_seed, Random_set_seed) \
    CALL("Random", InitState, Random_set_seed) \
    CALL("Random", INTERNAL_get_state, Random_get_state) \
    CALL("Random", INTERNAL_set_state, Random_set_state) \
    CALL("Random", Range, Random_Range) \
    CALL("Random", RandomRangeInt, Random_RandomRangeInt) \
    CALL("Random", get_value, Random_get_value) \
    CALL("Random", INTERNAL_get_insideUnitSphere, Random_get_insideUnitSphere) \
    CALL("Random", GetRandomUnitCircle, Random_GetRandomUnitCircle) \
    CALL("Random", INTERNAL_get_onUnitSphere, Random_get_onUnitSphere) \
    CALL("Random", INTERNAL_get_rotation, Random_get_rotation) \
    CALL("Random", INTERNAL_get_rotationUniform, Random_get_rotationUniform)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRandom, MORIX_RANDOM_CALLS)
} // namespace

void RegisterRandomBindings() { RegisterInternalCallTable(kRandomNames, kRandomFunctions); }
} // namespace morix
