#pragma once
// Native classes the scripting runtime's tests need that this program does not otherwise
// register: classes whose managed twins lie in the test module assembly
// ("MorixEngine.TestModule.dll", module "Test") or nowhere. They register before the type
// indices are assigned. The engine's own Camera stands for a native class of module "Core"
// with a managed twin.

#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace morix::test
{
template<int kTag, class Base, bool kScriptComponent = false>
class ScriptingTestClass : public Base
{
public:
    explicit ScriptingTestClass(MemoryLabel label) : Base(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    bool IsScriptComponent() const override { return kScriptComponent; }
};

template<int kTag, class Base = Behaviour, bool kScriptComponent = false>
class ScriptingTestBehaviour : public ScriptingTestClass<kTag, Base, kScriptComponent>
{
public:
    explicit ScriptingTestBehaviour(MemoryLabel label) : ScriptingTestClass<kTag, Base, kScriptComponent>(label) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

using CoreTestCamera = Camera;
// Module "Core", no managed twin: wrapped by its nearest ancestor's class.
using UnmappedTestThing = ScriptingTestBehaviour<3>;
// Module "Test": a twin in namespace "MorixEngine.Audio" only, a twin in two namespaces, and
// a same-named managed class that is no engine object.
using AudioOnlyThing = ScriptingTestBehaviour<4>;
using TwiceListed = ScriptingTestBehaviour<5>;
using UnrelatedTestThing = ScriptingTestBehaviour<6>;
} // namespace morix::test
