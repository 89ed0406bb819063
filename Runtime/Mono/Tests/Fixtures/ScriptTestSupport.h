#pragma once
// What the script component tests share: the game's test scripts by class name, their log of
// callbacks ("ScriptLog" in TestScripts.dll), the engine hooks those scripts call, and the
// frame loop's script passes driven by hand in the frame order:
//
//     early delayed pass (4) | fixed step: FixedUpdate list, pass 1 | Update list, pass 2 |
//     LateUpdate list, pass 2 | rendered: pass 32
//
// ScriptFrames puts a delayed-call manager in its slot and a clock of its own while it lives;
// with marks on, each step above leaves its name in the script log ("fixed", "update",
// "late", "rendered"), so a log reads as the order things ran in. Main thread only.

#include <string>

#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"

namespace morix
{
class DelayedCallManager;
class MonoBehaviour;
class MonoScript;
class GameObject;
} // namespace morix

namespace morix::test
{
// A class of TestScripts.dll ("" for the global namespace); fails the test when absent.
MonoClass* ScriptClass(const char* name, const char* nameSpace = "");
MonoClass* CoreClass(const char* name);

// The script log since the last take, which is then empty.
std::string TakeScriptLog();
void AddScriptLogEntry(const char* entry);

// Registers the ScriptHooks internal calls (once per run).
void RegisterScriptHooks();

class ScriptFrames
{
public:
    explicit ScriptFrames(bool marks = true);
    ~ScriptFrames();
    ScriptFrames(const ScriptFrames&) = delete;
    ScriptFrames& operator=(const ScriptFrames&) = delete;

    // One frame of deltaTime seconds (one fixed step).
    void RunFrame(double deltaTime = 0.02);
    DelayedCallManager& Calls() { return *m_Calls; }
    int32_t Frame() const;
    double Time() const;

private:
    void Mark(const char* phase);

    DelayedCallManager* m_Calls;
    Object* m_PreviousCalls;
    bool m_Marks;
};

// A game object's script component bound to the class as code adds one: bound (the class's
// script when the manager knows one), then awakened with mode 4. The game object is deleted
// with the test objects.
MonoBehaviour* AddScriptComponent(TestObjects& objects, GameObject* gameObject, MonoClass* klass);
// An active game object with a Transform made as code makes one, under the parent when given,
// then deactivated when asked. The caller destroys it (with its hierarchy).
GameObject* MakeHierarchyNode(const char* name, GameObject* parent, bool active = true);
// A script asset of the class, made as CreateMonoScriptForClass makes one.
MonoScript* MakeScript(TestObjects& objects, MonoClass* klass);
} // namespace morix::test
