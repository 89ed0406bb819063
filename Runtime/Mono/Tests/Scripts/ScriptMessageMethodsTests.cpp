// The method table of script classes of the game's test scripts (Managed/Tests/TestScripts/
// MethodTables.cs): which method each position holds, and the script errors, each with the
// entry's source, mode, holder and identifier.
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Logging/LogTypes.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Runtime/Assets/SceneLoadOperation.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestMessages.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A cache made for the class alone (not entered in the registry), with its messages.
class ResolvedClass
{
public:
    // Resolves the class at once. The holder is the object that script errors are logged against;
    // without one they carry none. A scripting manager has to be in place first, since the class
    // is looked up by name.
    explicit ResolvedClass(const char* className, Object* holder = nullptr)
    {
        m_Class = test::ScriptClass(className);
        m_Cache = CreateScriptCache(m_Class, holder, 0);
        // Copied right after the cache is made, so the records hold what resolving logged and
        // nothing that comes later.
        m_Records = m_Capture.Records();
    }
    // The cache was made for this object alone and is given back here, which is also why copying
    // is ruled out: two copies would release it twice.
    ~ResolvedClass() { ReleaseScriptCache(m_Cache); }
    ResolvedClass(const ResolvedClass&) = delete;
    ResolvedClass& operator=(const ResolvedClass&) = delete;

    // The position has to lie inside the table. Null means that no method was found or that the
    // one found was refused.
    MonoMethod* At(int32_t position) const { return m_Cache->methods[static_cast<size_t>(position)]; }
    // Message positions follow the fixed ones, so a message's index is counted from the first of
    // them.
    MonoMethod* AtMessage(const MessageId& message) const { return At(kScriptMethodFirstMessage + message.messageIndex); }
    // The class's own method of the name and parameter count.
    MonoMethod* Own(const char* name, int count) const { return g_ScriptingRuntime.mono_class_get_method_from_name(m_Class, name, count); }
    // The texts alone, in the order they were logged; empty when resolving logged nothing.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const test::CapturedRecord& record : m_Records)
            messages.push_back(record.message);
        return messages;
    }
    const std::vector<test::CapturedRecord>& Records() const { return m_Records; }
    MonoScriptCache& Cache() const { return *m_Cache; }

private:
    // Declared first, so it is constructed before the constructor's body runs and catches what
    // CreateScriptCache logs.
    test::LogCapture m_Capture;
    MonoClass* m_Class = nullptr;
    MonoScriptCache* m_Cache = nullptr;
    std::vector<test::CapturedRecord> m_Records;
};

// Unlike Own, this takes the class by name, so a test can ask for the base's method while it
// resolves the derived class. Name and parameter count select the method.
MonoMethod* MethodOf(const char* className, const char* name, int count)
{
    return g_ScriptingRuntime.mono_class_get_method_from_name(test::ScriptClass(className), name, count);
}

TEST(ScriptMessageMethods, TableHasTwentyNineFixedPositionsThenOnePerMessage)
{
    test::ScopedScriptingManager scope;
    ResolvedClass resolved("TableDerived");
    // The length follows the number of registered messages, so it is computed here and not written
    // as a constant.
    EXPECT_EQ(resolved.Cache().methods.size(), static_cast<size_t>(kScriptMessageTableSize) + GetRegisteredMessages().size());
    EXPECT_STREQ(GetScriptMessageTableEntry(kScriptMethodOnDisableInternal).name, "OnDisableINTERNAL");
    // This position shares the name "Start" with the plain one; what the method returns decides
    // which of the two holds it.
    EXPECT_STREQ(GetScriptMessageTableEntry(kScriptMethodCoroutineStart).name, "Start");
    EXPECT_EQ(GetScriptMessageTableEntry(kScriptMethodOnRenderImage).check, &CheckOnRenderImageMethod);
    EXPECT_EQ(GetScriptMessageTableEntry(22).name, nullptr) << "registered positions are empty until a module fills them";
}

TEST(ScriptMessageMethods, DerivedClassWinsAndBaseMethodsAreFound)
{
    test::ScopedScriptingManager scope;
    ResolvedClass resolved("TableDerived");
    // Both classes declare Update, and the entry has to be the derived one. The next line rules
    // out that the two handles are the same.
    EXPECT_EQ(resolved.At(kScriptMethodUpdate), resolved.Own("Update", 0));
    EXPECT_NE(resolved.At(kScriptMethodUpdate), MethodOf("TableBase", "Update", 0));
    // Only the base has LateUpdate, and the entry holds the base's own handle.
    EXPECT_EQ(resolved.At(kScriptMethodLateUpdate), MethodOf("TableBase", "LateUpdate", 0));
    // A method that neither class declares leaves null and, as the empty log below shows, is no
    // error.
    EXPECT_EQ(resolved.At(kScriptMethodFixedUpdate), nullptr);
    EXPECT_TRUE(resolved.Messages().empty());
}

// Update(int) is declared first: it wins over Update() and is refused for its parameter.
TEST(ScriptMessageMethods, FirstDeclaredOfSameNameWinsWhateverItsParameters)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    // The holder only has to be an object with an instance ID that the record can be compared
    // with.
    Object* holder = objects.Make<MonoScript>();
    ResolvedClass resolved("ParameterFirst", holder);
    // After the refusal there is no second search for the Update without parameters; the position
    // stays empty.
    EXPECT_EQ(resolved.At(kScriptMethodUpdate), nullptr);
    // An assertion, because the next line takes the first record.
    ASSERT_EQ(resolved.Records().size(), 1u);
    const test::CapturedRecord& record = resolved.Records()[0];
    EXPECT_EQ(record.message, "Script error (ParameterFirst): Update() can not take parameters.");
    EXPECT_EQ(record.mode, 0x804);
    EXPECT_EQ(record.type, kLogTypeError);
    EXPECT_EQ(record.file, "Runtime/Mono/MonoScriptCache");
    EXPECT_EQ(record.instanceID, holder->GetInstanceID());
    // The identifier is the manager's instance ID, apart from the holder's ID in the field before
    // it.
    EXPECT_EQ(record.identifier, test::BootManager().GetInstanceID());
}

TEST(ScriptMessageMethods, StaticMethodsAndOtherCasesNeverEnter)
{
    test::ScopedScriptingManager scope;
    ResolvedClass resolved("StaticCallbacks");
    EXPECT_EQ(resolved.At(kScriptMethodUpdate), nullptr);
    EXPECT_TRUE(resolved.Messages().empty()) << "a static Update and an update are simply not there";
}

TEST(ScriptMessageMethods, EnumeratorsAreDroppedKeptOrRefusedByPosition)
{
    test::ScopedScriptingManager scope;
    ResolvedClass resolved("EnumeratorCallbacks");
    // Start and Main return enumerators here: the plain positions drop them, and the coroutine
    // positions below take the same methods.
    EXPECT_EQ(resolved.At(kScriptMethodStart), nullptr);
    EXPECT_EQ(resolved.At(kScriptMethodMain), nullptr);
    EXPECT_EQ(resolved.At(kScriptMethodCoroutineStart), resolved.Own("Start", 0));
    EXPECT_EQ(resolved.At(kScriptMethodCoroutineMain), resolved.Own("Main", 0));
    // Update has no coroutine position, so an enumerator is refused with an error. It is the only
    // message, so Start and Main were dropped from the plain positions silently.
    EXPECT_EQ(resolved.At(kScriptMethodUpdate), nullptr);
    EXPECT_EQ(resolved.Messages(), std::vector<std::string>{"Script error (EnumeratorCallbacks): Update() can not be a coroutine."});
}

TEST(ScriptMessageMethods, MethodChecksCountThenParameterClasses)
{
    test::ScopedScriptingManager scope;
    struct Case
    {
        const char* className;
        int32_t position;
        bool kept;
        const char* message;
    };
    // The count is judged before the classes, and each refusal has its own text. The one for wrong
    // classes has no space before the bracket, the one for a wrong count has; both are compared
    // whole.
    const Case cases[] = {
        {"RenderImageOneParameter", kScriptMethodOnRenderImage, false,
         "Script error (RenderImageOneParameter): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."},
        {"RenderImageToBase", kScriptMethodOnRenderImage, true, nullptr},
        {"RenderImageInts", kScriptMethodOnRenderImage, false,
         "Script error(RenderImageInts): OnRenderImage.\nThe function parameters have to be of type: RenderTexture and RenderTexture.\n"
         "The function will be ignored."},
        // Three parameters are checked against the two classes and refused for their count.
        {"NetworkViewThree", kScriptMethodOnSerializeNetworkView, false,
         "Script error (NetworkViewThree): OnSerializeNetworkView.\nThe function must have exactly 2 parameters.\nThe function will be "
         "ignored."},
    };
    for (const Case& c : cases)
    {
        // A new object per case, so the records belong to this class only.
        ResolvedClass resolved(c.className);
        EXPECT_EQ(resolved.At(c.position) != nullptr, c.kept) << c.className;
        // A case without a text is an accepted method, which must not log at all.
        if (c.message == nullptr)
            EXPECT_TRUE(resolved.Messages().empty()) << c.className;
        else
        {
            ASSERT_EQ(resolved.Records().size(), 1u) << c.className;
            EXPECT_EQ(resolved.Records()[0].message, c.message);
            EXPECT_EQ(resolved.Records()[0].mode, 0x804);
        }
    }
}

TEST(ScriptMessageMethods, MessageRuleAcceptsAndRefusesByParameter)
{
    test::ScopedScriptingManager scope;
    ResolvedClass resolved("MessageMethods");
    EXPECT_NE(resolved.AtMessage(test::kTestTransformMessage), nullptr) << "a base class of the passed engine class";
    EXPECT_NE(resolved.AtMessage(test::kTestObjectMessage), nullptr) << "any class for a managed object";
    EXPECT_NE(resolved.AtMessage(kOnTransformChildrenChanged), nullptr);
    // This message passes nothing, so a method with a parameter is refused with its own text.
    EXPECT_EQ(resolved.AtMessage(kOnTransformParentChanged), nullptr);
    // Left out without an error: the list of errors below has no line for it.
    EXPECT_EQ(resolved.AtMessage(test::kTestQuietMessage), nullptr) << "scripts do not receive it";
    EXPECT_EQ(resolved.AtMessage(test::kTestFloatMessage), nullptr);
    EXPECT_NE(resolved.AtMessage(kOnLevelWasLoadedMessage), nullptr) << "the deprecated message is still resolved";

    std::vector<std::string> errors;
    std::string warning;
    for (const test::CapturedRecord& record : resolved.Records())
    {
        // The deprecation warning is told apart by its type. Its mode and its identifier of 0 also
        // differ from those of the refusals.
        if (record.type == kLogTypeWarning)
        {
            warning = record.message;
            EXPECT_EQ(record.mode, 0x200);
            EXPECT_EQ(record.identifier, 0);
        }
        else
            errors.push_back(record.message);
    }
    EXPECT_EQ(warning, "OnLevelWasLoaded was found on MessageMethods\nThis message has been deprecated and will be removed in a later "
                       "version of Morix.\nAdd a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading "
                       "has completed");
    // In message order; only the two refusals.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Script error: OnTestFloatMessage\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
                          "Script error: OnTransformParentChanged\nThe message may not have any parameters.\nThe message will be ignored.",
                      }));
}

TEST(ScriptMessageMethods, UnrelatedEngineClassParameterIsRefused)
{
    test::ScopedScriptingManager scope;
    ResolvedClass resolved("MessageUnrelated");
    EXPECT_EQ(resolved.AtMessage(test::kTestTransformMessage), nullptr);
    // Errors for messages name the message and the expected class but not the script class, unlike
    // those of the fixed positions.
    EXPECT_EQ(resolved.Messages(), std::vector<std::string>{"Script error: OnTestTransform\nThis message parameter has to be of type: "
                                                            "Transform\nThe message will be ignored."});
}

// The check is a plain function pointer without state of its own, so its calls are counted in a
// static.
int s_CheckCalls = 0;
// Accepts everything: the method it returns is the one that enters the table.
MonoMethod* CountingCheck(MonoMethod* method, MonoClass*, Object*)
{
    ++s_CheckCalls;
    return method;
}

// A module's registered position takes its method through its own check.
TEST(ScriptMessageMethods, RegisteredPositionUsesItsCheck)
{
    test::ScopedScriptingManager scope;
    RegisterScriptMessageMethod(kScriptMethodUpdate, &CountingCheck, "Update");
    EXPECT_STREQ(GetScriptMessageTableEntry(kScriptMethodUpdate).name, "Update") << "fixed positions are refused";
    // The method's name is independent of the position, so a registered position can ask for
    // LateUpdate as well.
    RegisterScriptMessageMethod(22, &CountingCheck, "LateUpdate");
    s_CheckCalls = 0;
    {
        // The inner scope releases this cache before the position is emptied below.
        ResolvedClass resolved("TableDerived");
        EXPECT_EQ(resolved.At(22), MethodOf("TableBase", "LateUpdate", 0));
        // TableDerived has an Update too, so a count of 1 also shows that the check offered for
        // the fixed position was not taken.
        EXPECT_EQ(s_CheckCalls, 1);
    }
    // The table is shared by the tests of the process, and another one expects position 22 to be
    // empty, so the entry is cleared again.
    RegisterScriptMessageMethod(22, nullptr, nullptr);
    // A cache keeps the methods found when it was made; only a new one shows the emptied position.
    ResolvedClass again("TableDerived");
    EXPECT_EQ(again.At(22), nullptr);
}

TEST(ScriptMessageMethods, CheckMethodParametersAcceptsSubclassesAndCoreObject)
{
    test::ScopedScriptingManager scope;
    MonoClass* renderTexture = test::CoreClass("RenderTexture");
    MonoClass* texture = test::CoreClass("Texture");
    MonoMethod* toBase = MethodOf("RenderImageToBase", "OnRenderImage", 2);
    test::LogCapture capture;
    // The classes given are those that will be passed. A parameter may be of the passed class or
    // of a base of it.
    EXPECT_TRUE(CheckMethodParameters2(toBase, test::ScriptClass("RenderImageToBase"), renderTexture, renderTexture, nullptr, nullptr));
    // The reverse direction: passing the base where the method wants the derived class is refused.
    EXPECT_FALSE(CheckMethodParameters2(toBase, test::ScriptClass("RenderImageToBase"), texture, texture, nullptr, nullptr))
        << "a Texture is not a RenderTexture";
    MonoMethod* takesObject = MethodOf("ArgumentReceiver", "TakeObject", 1);
    EXPECT_TRUE(CheckMethodParameters1(takesObject, test::ScriptClass("ArgumentReceiver"), texture, nullptr, nullptr));
    // Of the three calls only the refused one logs.
    EXPECT_EQ(capture.Messages().size(), 1u);
}

// The core module without RenderTexture: the check refuses OnRenderImage, names the class as
// the class table does and never asks the runtime about the missing class.
MORIX_CHILD_SCENARIO(RenderImageCheckWithoutRenderTexture)
{
    // The exit code tells the parent how far the child came: 1 when the runtime does not start, 2
    // when the script class is missing, 0 when the output can be judged.
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    // The child has no scope guard that provides a manager, so it makes and registers one itself.
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    // Names and types run in parallel, one entry per slot. Slots between the core module and the
    // test scripts keep an empty name and type 0.
    names.resize(static_cast<size_t>(test::kTestScriptsSlot) + 1);
    types.resize_initialized(names.size(), 0);
    names[0] = "MorixEngine.dll";
    names[1] = "MorixEngine.CoreModule.dll";
    names[test::kTestScriptsSlot] = "TestScripts.dll";
    types[test::kTestScriptsSlot] = kUserAssemblyType;
    manager->SetAssemblyNames(names, types);
    // The names have to be set before this awake; the image of the test scripts is asked for only
    // after it.
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(manager->GetAssemblyImage(test::kTestScriptsSlot), "", "RenderImageTextures");
    if (klass == nullptr)
        return 2;
    // Capturing starts before the cache is made, since the refusal is logged while the class is
    // resolved.
    test::LogCapture capture;
    MonoScriptCache* cache = CreateScriptCache(klass, nullptr, 0);
    // The parent searches the output for these exact words and for the prefix below, so both sides
    // have to change together.
    std::printf("kept %s\n", cache->methods[kScriptMethodOnRenderImage] != nullptr ? "yes" : "no");
    for (const std::string& message : capture.Messages())
        std::printf("message: %s\n", message.c_str());
    ReleaseScriptCache(cache);
    return 0;
}

TEST(ScriptMessageMethods, CheckWithMissingExpectedClassRefusesAndNamesIt)
{
    test::TemporaryDataFolder folder("scripting-runtime-version=latest\n");
    // This is the core module the child will load, one in which RenderTexture cannot be found.
    folder.UseCoreModule(MORIX_CORE_MODULE_WITHOUT_EXCEPTION);
    // The name has to equal that of the scenario above. A separate process is used because this
    // case needs another core module than the other tests run with.
    const test::ChildResult result = test::RunChild("RenderImageCheckWithoutRenderTexture", folder.Path());
    // On failure the child's whole output is shown, as its exit code alone says little.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("kept no\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("message: Script error(RenderImageTextures): OnRenderImage.\nThe function parameters have to be of type: "
                                 "RenderTexture and RenderTexture.\nThe function will be ignored.\n"),
              std::string::npos)
        << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
