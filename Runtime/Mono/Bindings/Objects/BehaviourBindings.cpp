// The internal calls of "MorixEngine.Behaviour": the enabled flag, and whether the behaviour
// is in the update lists (enabled on a game object active in the hierarchy). A null or dead
// `this` throws NullReferenceException without a message. Main thread.

#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"

namespace morix
{
namespace
{
Behaviour& ThisBehaviour(MonoObject* self) { return NativeThisOrThrow<Behaviour>(self); }

bool Behaviour_get_enabled(MonoObject* self) { return ThisBehaviour(self).GetEnabled(); }
void Behaviour_set_enabled(MonoObject* self, bool enabled) { ThisBehaviour(self).SetEnabled(enabled); }
bool Behaviour_get_isActiveAndEnabled(MonoObject* self) { return ThisBehaviour(self).IsAddedToManager(); }

// clang-format off
#define MORIX_BEHAVIOUR_CALLS(CALL) \
    CALL("Behaviour", get_enabled, Behaviour_get_enabled) \
    CALL("Behaviour", set_enabled, Behaviour_set_enabled) \
    CALL("Behaviour", get_isActiveAndEnabled, Behaviour_get_isActiveAndEnabled)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kBehaviour, MORIX_BEHAVIOUR_CALLS)
} // namespace

void RegisterBehaviourBindings() { RegisterInternalCallTable(kBehaviourNames, kBehaviourFunctions); }
} // namespace morix
