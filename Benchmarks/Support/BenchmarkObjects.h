#pragma once
// Objects the benchmarks make outside any scene: registered with the object store as a
// scene's would be, and destroyed by the row that made them.

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
struct MonoClass;
class MonoBehaviour;
} // namespace morix

namespace morix::bench
{
// A registered object of class T, not yet reset.
template<class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// An active game object holding one script component of the given class, awake as a cloned
// object would be; destroying the behaviour's game object frees both.
MonoBehaviour* MakeScriptBehaviour(MonoClass* klass);
} // namespace morix::bench
