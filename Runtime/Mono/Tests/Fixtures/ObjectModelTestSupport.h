#pragma once
// What the tests of the Object, Component, Behaviour, GameObject and MonoBehaviour calls
// share: the scripting manager in its slot, a delayed-call manager and clock (ScriptFrames,
// for Destroy, Invoke and coroutines), a tag manager with the built-in tags in its slot, game
// objects made as code makes them (destroyed at the end unless a test did), script components
// of the game's test scripts, and the calls of ObjectModelScripts.cs:
//
//     Script("SetLayer", M(gameObject), &layer)   // "returned", or "<exception class>|<message>"
//
// Main thread only.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"

namespace morix::test
{
class ObjectModelBindingTest : public testing::Test
{
protected:
    ObjectModelBindingTest() : m_PreviousTags(GetGameManagerByIndexUnchecked(kManagerSlotTagManager))
    {
        RegisterScriptHooks();
        m_Tags = static_cast<TagManager*>(
            ProduceObject(TagManager::GetStaticTypeRecord(), TagManager::GetStaticTypeRecord(), 0, kMemManager, CreationMode::kRegister));
        m_Tags->Reset();
        SetGameManagerByIndex(kManagerSlotTagManager, m_Tags);
        TakeScriptLog();
    }

    ~ObjectModelBindingTest() override
    {
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
                DestroyObjectImmediate(gameObject);
        SetGameManagerByIndex(kManagerSlotTagManager, m_PreviousTags);
        Object::Delete(m_Tags);
    }

    // An active game object with a Transform, under the parent when given, then deactivated
    // when asked.
    GameObject* Make(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = MakeHierarchyNode(name, parent, active);
        m_Made.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    // A script component of a class of the game's test scripts, added as AddComponent adds one.
    static MonoBehaviour* AddScript(GameObject* gameObject, const char* className)
    {
        MonoClass* klass = ScriptClass(className);
        return static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::GetStaticTypeRecord(), AsScriptingClass(klass)));
    }

    static MonoObject* M(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }
    static MonoObject* S(const char* text) { return text != nullptr ? reinterpret_cast<MonoObject*>(NewManagedString(text)) : nullptr; }
    static MonoObject* TypeOf(MonoClass* klass) { return reinterpret_cast<MonoObject*>(GetSystemTypeOfClass(klass)); }
    static MonoObject* EngineType(const char* name) { return TypeOf(CoreClass(name)); }
    static MonoObject* ScriptType(const char* name) { return TypeOf(ScriptClass(name)); }

    // A call of ObjectModelScripts (or another fixture class) with the runtime's argument
    // pointers: objects as they are, values by address.
    template<class... Arguments>
    static std::string Script(const char* method, Arguments... arguments)
    {
        return ScriptOf("ObjectModelScripts", method, arguments...);
    }
    template<class... Arguments>
    static std::string ScriptOf(const char* className, const char* method, Arguments... arguments)
    {
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        return CallForString(className, method, list, static_cast<int>(sizeof...(Arguments)));
    }
    template<class... Arguments>
    static MonoObject* ScriptObject(const char* method, Arguments... arguments)
    {
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        return CallTestMethod("ObjectModelScripts", method, list, static_cast<int>(sizeof...(Arguments)));
    }

    ScopedScriptingManager m_Scripting;
    ScriptFrames m_Frames{false};
    TagManager* m_Tags = nullptr;
    Object* m_PreviousTags;
    std::vector<InstanceID> m_Made;
};
} // namespace morix::test
