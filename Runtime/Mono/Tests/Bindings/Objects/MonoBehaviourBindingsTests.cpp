// MorixEngine.MonoBehaviour from C# scripts (ObjectModelScripts.cs): coroutines started by
// name (with a value), by enumerator, refused on an inactive game object or for a missing
// method, and stopped in each of the four ways; the refusals in their order (a null name,
// enumerator or coroutine before the behaviour, then the MonoBehaviour check, which stopping by
// name does not make); the GUI layout flag and the script's class name.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const char kNullReference[] = "System.NullReferenceException|";
const char kNullArgument[] = "System.NullReferenceException|(null)";
const char kStartRefused[] = "System.ArgumentException|Coroutines can only be started from a MonoBehaviour";
const char kStopRefused[] = "System.ArgumentException|Coroutines can only be stopped on a MonoBehaviour";

class MonoBehaviourBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        m_GameObject = Make("Runner");
        m_Behaviour = AddScript(m_GameObject, "CoroutineRecorder");
        m_Instance = m_Behaviour->GetInstance();
        test::TakeScriptLog();
    }

    MonoObject* Enumerator(const char* method) { return ScriptObject("Enumerator", m_Instance, S(method)); }
    static MonoObject* None() { return nullptr; }

    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    MonoObject* m_Instance = nullptr;
};

TEST_F(MonoBehaviourBindingsTest, CoroutinesStartByNameWithAValueAndByEnumerator)
{
    EXPECT_EQ(Script("StartByName", m_Instance, S("YieldNull")), "MorixEngine.Coroutine");
    EXPECT_EQ(test::TakeScriptLog(), "null:0") << "the first step runs at once";
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "null:1");

    float seconds = 0.05f;
    MonoObject* value = BoxManagedValue(g_ScriptingRuntime.mono_get_single_class(), &seconds);
    EXPECT_EQ(Script("StartByNameWithValue", m_Instance, S("WaitSeconds"), value), "MorixEngine.Coroutine");
    EXPECT_EQ(test::TakeScriptLog(), "seconds:0");
    m_Frames.RunFrame(0.02);
    EXPECT_EQ(test::TakeScriptLog(), "");
    m_Frames.RunFrame(0.04);
    EXPECT_EQ(test::TakeScriptLog(), "seconds:1");

    EXPECT_EQ(Script("StartByEnumerator", m_Instance, Enumerator("Outer")), "MorixEngine.Coroutine");
    EXPECT_EQ(test::TakeScriptLog(), "outer:0 inner:0");

    // Refused with the logged reason: a missing method, an inactive game object.
    test::LogCapture log;
    EXPECT_EQ(Script("StartByName", m_Instance, S("Nope")), "null");
    m_GameObject->SetActive(false);
    EXPECT_EQ(Script("StartByName", m_Instance, S("YieldNull")), "null");
    EXPECT_EQ(Script("StartByEnumerator", m_Instance, Enumerator("YieldNull")), "null");
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "Coroutine 'Nope' couldn't be started!");
    EXPECT_EQ(records[1].message, "Coroutine 'YieldNull' couldn't be started because the the game object 'Runner' is inactive!");
    EXPECT_EQ(records[2].message, "Coroutine couldn't be started because the the game object 'Runner' is inactive!");
    for (const test::CapturedRecord& record : records)
        EXPECT_EQ(record.instanceID, m_Behaviour->GetInstanceID());
    EXPECT_EQ(test::TakeScriptLog(), "");
}

// By method name, by enumerator, by the Coroutine a start answered, and all at once.
TEST_F(MonoBehaviourBindingsTest, CoroutinesStopInEachWay)
{
    for (const char* how : {"name", "enumerator", "coroutine", "all"})
    {
        MonoObject* forever = Enumerator("Forever");
        if (std::string(how) == "enumerator")
            EXPECT_EQ(Script("StartByEnumerator", m_Instance, forever), "MorixEngine.Coroutine");
        else
            EXPECT_EQ(Script("StartByName", m_Instance, S("Forever")), "MorixEngine.Coroutine");
        m_Frames.RunFrame();
        EXPECT_EQ(test::TakeScriptLog(), "forever forever") << how;
        const std::string stopped = std::string(how) == "name"         ? Script("StopByName", m_Instance, S("Forever"))
                                    : std::string(how) == "enumerator" ? Script("StopByEnumerator", m_Instance, forever)
                                    : std::string(how) == "coroutine"  ? Script("StopStarted", m_Instance)
                                                                       : Script("StopAll", m_Instance);
        EXPECT_EQ(stopped, "returned") << how;
        m_Frames.RunFrame();
        EXPECT_EQ(test::TakeScriptLog(), "") << how << ": stopped";
        EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty()) << how;
    }
}

// A null name, enumerator or coroutine is the "(null)" exception, even on a destroyed
// behaviour; then a destroyed behaviour is the exception without a message; then the
// MonoBehaviour check: a registered native MonoBehaviour behind the managed object, which
// stopping by name does not ask for.
TEST_F(MonoBehaviourBindingsTest, RefusalsInTheirOrder)
{
    GameObject* gone = Make("Gone");
    MonoObject* destroyed = AddScript(gone, "CoroutineRecorder")->GetInstance();
    DestroyObjectImmediate(gone);
    MonoObject* enumerator = Enumerator("Forever");
    ASSERT_EQ(Script("StartByName", m_Instance, S("Forever")), "MorixEngine.Coroutine");

    struct Case
    {
        const char* method;
        MonoObject* behaviour;
        MonoObject* argument;
        std::string expected;
    };
    const Case nullArguments[] = {
        {"StartByName", m_Instance, None(), kNullArgument},       {"StartByName", destroyed, None(), kNullArgument},
        {"StartByEnumerator", m_Instance, None(), kNullArgument}, {"StartByEnumerator", destroyed, None(), kNullArgument},
        {"StopByEnumerator", m_Instance, None(), kNullArgument},  {"StopByEnumerator", destroyed, None(), kNullArgument},
        {"StopByCoroutine", m_Instance, None(), kNullArgument},   {"StopByCoroutine", destroyed, None(), kNullArgument},
        {"StartByName", destroyed, S("Forever"), kNullReference}, {"StartByEnumerator", destroyed, enumerator, kNullReference},
        {"StopByName", destroyed, S("Forever"), kNullReference},  {"StopByEnumerator", destroyed, enumerator, kNullReference},
    };
    for (const Case& c : nullArguments)
        EXPECT_EQ(Script(c.method, c.behaviour, c.argument), c.expected) << c.method << (c.behaviour == destroyed ? " destroyed" : "");
    EXPECT_EQ(Script("StopStarted", destroyed), kNullReference);
    MonoObject* withoutRecord = ScriptObject("CoroutineWithoutRecord");
    ASSERT_NE(withoutRecord, nullptr);
    EXPECT_EQ(Script("StopByCoroutine", m_Instance, withoutRecord), kNullArgument) << "a Coroutine without its record";
    EXPECT_EQ(Script("StopByCoroutine", destroyed, withoutRecord), kNullArgument);

    // An instance ID of 0 fails the check; stopping by name goes on.
    const InstanceID instanceID = m_Behaviour->GetInstanceID();
    m_Behaviour->SetInstanceIDForStore(0);
    const std::string startByName = Script("StartByName", m_Instance, S("Forever"));
    const std::string startByEnumerator = Script("StartByEnumerator", m_Instance, enumerator);
    const std::string stopByEnumerator = Script("StopByEnumerator", m_Instance, enumerator);
    const std::string stopByCoroutine = Script("StopStarted", m_Instance);
    const std::string stopByName = Script("StopByName", m_Instance, S("Nothing"));
    m_Behaviour->SetInstanceIDForStore(instanceID);
    EXPECT_EQ(startByName, kStartRefused);
    EXPECT_EQ(startByEnumerator, kStartRefused);
    EXPECT_EQ(stopByEnumerator, kStopRefused);
    EXPECT_EQ(stopByCoroutine, kStopRefused);
    EXPECT_EQ(stopByName, "returned");

    // So does a native object of another class behind the managed one.
    SetManagedObjectNativePointer(m_Instance, m_GameObject->QueryTransform());
    const std::string otherClass = Script("StartByEnumerator", m_Instance, enumerator);
    const std::string otherClassStop = Script("StopStarted", m_Instance);
    SetManagedObjectNativePointer(m_Instance, m_Behaviour);
    EXPECT_EQ(otherClass, kStartRefused);
    EXPECT_EQ(otherClassStop, kStopRefused);

    EXPECT_FALSE(m_Behaviour->GetCoroutines().IsEmpty()) << "nothing refused stopped the running coroutine";
    m_Behaviour->StopAllCoroutines();
}

TEST_F(MonoBehaviourBindingsTest, GUILayoutFlagAndScriptClassName)
{
    EXPECT_TRUE(m_Behaviour->GetUseGUILayout());
    bool use = false;
    EXPECT_FALSE(test::Unboxed<bool>(ScriptObject("UseGUILayoutAfterSetting", m_Instance, &use)));
    EXPECT_FALSE(m_Behaviour->GetUseGUILayout());
    use = true;
    EXPECT_TRUE(test::Unboxed<bool>(ScriptObject("UseGUILayoutAfterSetting", m_Instance, &use)));
    EXPECT_EQ(Script("ScriptClassName", m_Instance), "CoroutineRecorder");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
