#pragma once
// The scripting tests' fixture: the particle module's calls registered, and particle systems on
// game objects the fixture destroys, stopped and seeded with a fixed seed.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace morix::test
{
class ParticleScriptTest : public ObjectModelBindingTest
{
protected:
    void SetUp() override { RegisterParticleSystemScriptingCalls(); }

    // A static method of the particle test scripts' class (Morix.ParticleSystemTests.<klass>).
    static MonoObject* Script(const char* klass, const char* method, std::vector<void*> arguments)
    {
        return CallScriptMethod(kParticleSystemTestScriptsSlot, "Morix.ParticleSystemTests", klass, method, std::move(arguments));
    }

    ParticleSystem& AddSystem(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = Make(name, parent);
        auto* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, &ParticleSystem::s_TypeRecord));
        EXPECT_NE(system, nullptr);
        system->Stop(kParticleStopEmittingAndClear);
        system->SetRandomSeed(7);
        return *system;
    }
};
} // namespace morix::test
