/*
 * Assembles a game object and its script behaviour by hand, waking the behaviour last, once it has
 * its owner and class.
 */
#include "Benchmarks/Support/BenchmarkObjects.h"

#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix::bench
{
MonoBehaviour* MakeScriptBehaviour(MonoClass* klass)
{
    GameObject* gameObject = Produce<GameObject>();
    // Produce returns objects not yet reset, so this precedes any other setup.
    gameObject->Reset();
    gameObject->SetIsActiveInternal(true);
    MonoBehaviour* behaviour = Produce<MonoBehaviour>();
    behaviour->Reset();
    gameObject->AppendComponentPair(behaviour);
    behaviour->SetScriptByClass(klass);
    behaviour->AwakeFromLoad(kAwakeModeClone);
    return behaviour;
}
} // namespace morix::bench
