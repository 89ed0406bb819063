// The native input buffer and its managed half through the real runtime: the recording
// NativeInputSystem of the fixtures (Morix.Tests.NativeInputScripts) receives the devices,
// event blocks and update kinds, and drives the 11 internal calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Bindings/Input/NativeInputSystemBindings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/UserInput/NativeInputBuffer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char kScripts[] = "NativeInputScripts";

// Reading also empties the log, so a second call in a test returns what came in since the first. D
// is a reported device with its descriptor, U an update kind, and E a hand-over with its event
// count, followed by type/size/device for each event.
std::string Log() { return test::CallForString(kScripts, "Log"); }

// T must be the exact type the script method returns, since the boxed value is read through an
// unchecked cast: int64_t on a boxed int32_t would read past it. A null result gives T(), which is
// 0 for the types used here.
template<class T>
T CallFor(const char* method, void** arguments = nullptr)
{
    MonoObject* result = test::CallTestMethod(kScripts, method, arguments);
    return result != nullptr ? *static_cast<T*>(UnboxManagedValue(result)) : T();
}

// This queues the event and no more; it appears in the log after the next hand-over.
void SendSized(int32_t size, int32_t device)
{
    void* arguments[] = {&size, &device};
    test::CallTestMethod(kScripts, "SendSized", arguments);
}

class Handler final : public NativeInputDeviceHandler
{
public:
    bool GetMapping(String&) override { return false; }
    bool SetMapping(const String&) override { return false; }
    // Control 2 is the one that has a configuration. False for any other control must reach the
    // script as null.
    bool GetControlConfiguration(int32_t control, String& text) override
    {
        if (control != 2)
            return false;
        text = String("{\"name\":\"trigger\"}");
        return true;
    }
    // The result encodes both arguments, so swapped or lost ones show. The bit at 40 does not fit
    // into 32 bits, so a result cut to int32_t on its way to managed code would show too.
    int64_t SendOutput(int32_t type, const void*, int32_t size) override { return (int64_t(1) << 40) + type * 100 + size; }
};

class NativeInputSystemBindings : public testing::Test
{
protected:
    // Registration is done once, before the first test of the suite, since the scripts' internal
    // calls need it.
    static void SetUpTestSuite() { RegisterNativeInputSystemBindings(); }
    void SetUp() override
    {
        // A new buffer for each test restarts the device numbering, which is why the tests can
        // expect the first reported device to be 1. It comes before Install, so the scripts are
        // installed against the new buffer.
        RecreateNativeInputBufferForTesting();
        test::CallTestMethod(kScripts, "Install");
    }
    void TearDown() override
    {
        test::CallTestMethod(kScripts, "Uninstall");
        RecreateNativeInputBufferForTesting();
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the script calls
    // in both still have their manager.
    test::ScopedScriptingManager scripting;
};

TEST_F(NativeInputSystemBindings, ManagedCodeReceivesDevicesEventsAndUpdates)
{
    // One argument that is null, which is not the same as passing no arguments. The log shows such
    // a descriptor as empty, "D1:".
    void* nullDescriptor[] = {nullptr};
    EXPECT_EQ(CallFor<int32_t>("ReportDevice", nullDescriptor), 1);
    // Reported from native code, yet numbered 2: script and native reports share one sequence.
    EXPECT_EQ(ReportNativeInputDevice(String("{\"interface\":\"SDL\"}"), nullptr), 2);
    SendSized(24, 1);
    // The script's event and this native one go out in a single hand-over, in the order they were
    // queued.
    QueueNativeKeyEvent(kNativeInputKeyDown, 2, 97, 1.0);
    test::CallTestMethod(kScripts, "SendEvents");
    EXPECT_EQ(Log(), "D1:,D2:{\"interface\":\"SDL\"},E2[SEND/24/1][KEYD/24/2]");

    int32_t kind = 3;
    void* arguments[] = {&kind};
    test::CallTestMethod(kScripts, "Update", arguments);
    NotifyNativeInputUpdate(4);
    // Nothing is queued here, but the managed side is still called, with a count of 0 and a null
    // block: "E0null".
    DeliverNativeInputEvents();
    EXPECT_EQ(Log(), "U3,U4,E0null");
}

TEST_F(NativeInputSystemBindings, SendInputTakesSizesUpTo256)
{
    // 7 is too small and 257 one over the limit. Both are dropped without stopping the loop, so a
    // single event arrives.
    for (int32_t size : {7, 256, 257})
        SendSized(size, 1);
    SendNativeInputEvents();
    EXPECT_EQ(Log(), "E1[SEND/256/1]");
}

TEST_F(NativeInputSystemBindings, DisconnectAndReconnectForReportedDevicesOnly)
{
    void* descriptor[] = {NewManagedString("pad")};
    const int32_t id = CallFor<int32_t>("ReportDevice", descriptor);
    // This ID was not reported, so its Disconnect queues nothing and the hand-over holds two
    // events instead of three.
    int32_t unknown = id + 1;
    void* known[] = {const_cast<int32_t*>(&id)};
    void* other[] = {&unknown};
    test::CallTestMethod(kScripts, "Disconnect", known);
    test::CallTestMethod(kScripts, "Disconnect", other);
    test::CallTestMethod(kScripts, "Reconnect", known);
    SendNativeInputEvents();
    EXPECT_EQ(Log(), "D1:pad,E2[DDIS/20/1][DCON/20/1]");
}

TEST_F(NativeInputSystemBindings, HandlersAnswerOutputAndControlConfiguration)
{
    Handler handler;
    const int32_t plain = ReportNativeInputDevice(String("plain"), nullptr);
    int32_t withHandler = ReportNativeInputDevice(String("pad"), &handler);
    // A copy, because the argument array takes pointers to non-const and plain is const.
    int32_t device = plain;
    int32_t control = 2;
    void* plainArguments[] = {&device, &control};
    EXPECT_EQ(test::CallForString(kScripts, "ControlConfiguration", plainArguments), "null");
    void* handlerArguments[] = {&withHandler, &control};
    EXPECT_EQ(test::CallForString(kScripts, "ControlConfiguration", handlerArguments), "{\"name\":\"trigger\"}");
    int32_t refused = 3;
    void* refusedArguments[] = {&withHandler, &refused};
    EXPECT_EQ(test::CallForString(kScripts, "ControlConfiguration", refusedArguments), "null");

    int32_t type = 5;
    int32_t size = 16;
    void* outputArguments[] = {&withHandler, &type, &size};
    // From the handler's formula: 5 * 100 + 16 = 516 on top of the high bit. The device without a
    // handler answers 0 below.
    EXPECT_EQ(CallFor<int64_t>("SendOutput", outputArguments), (int64_t(1) << 40) + 516);
    void* plainOutput[] = {&device, &type, &size};
    EXPECT_EQ(CallFor<int64_t>("SendOutput", plainOutput), 0);
}

TEST_F(NativeInputSystemBindings, EventsSentFromInsideTheCallReachTheNextHandOver)
{
    // This receiver sends an event of its own, 20 bytes for device 9, while it is being handed
    // events. That event must wait for the next hand-over and not join the block being read, so
    // the first log shows one event and not two.
    test::CallTestMethod(kScripts, "InstallSendingFromInside");
    SendSized(24, 1);
    SendNativeInputEvents();
    EXPECT_EQ(Log(), "E1[SEND/24/1]");
    SendNativeInputEvents();
    EXPECT_EQ(Log(), "E1[SEND/20/9]");
}

TEST_F(NativeInputSystemBindings, ZeroEventTimeIsTheTimeManagersRealTimeStart)
{
    // Expects slot kManagerSlotTimeManager to be empty; without a time manager the zero time is 0.
    EXPECT_EQ(CallFor<double>("ZeroEventTime"), 0.0);
    auto* time = static_cast<TimeManager*>(
        ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotTimeManager, time);
    time->ResetTime(false);
    EXPECT_EQ(CallFor<double>("ZeroEventTime"), time->GetRealTimeStart());
    // Without this the comparison above could pass as 0 == 0, with the time manager not consulted.
    EXPECT_GT(time->GetRealTimeStart(), 0.0);
    // The slot is cleared before the object is deleted, so that it does not keep a dangling
    // pointer.
    SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
    Object::Delete(time);

    float hertz = 60.0f;
    void* arguments[] = {&hertz};
    test::CallTestMethod(kScripts, "SetPollingFrequency", arguments);
    EXPECT_EQ(GetNativeInputPollingFrequency(), 60.0f);
}

// A module whose NativeInputSystem lacks NotifyEvents: the lookup logs it once, deliveries
// are skipped on every call and new events are dropped.
MORIX_CHILD_SCENARIO(InputModuleWithoutNotifyEvents)
{
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<String> names;
    names.push_back(String("MorixEngine.dll"));
    names.push_back(String("MorixEngine.CoreModule.dll"));
    names.push_back(String("MorixEngine.InputModule.dll"));
    manager->SetAssemblyNames(names, dynamic_array<int32_t>());
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // Queued before the failing lookup, so it is not among the dropped events: it stays in the
    // buffer and is the "kept 1" of the output.
    QueueNativeKeyEvent(kNativeInputKeyDown, 1, 1, 1.0);
    int errors = 0;
    {
        test::LogCapture capture;
        // Two deliveries and an update each have a reason to look for the module's methods; the
        // total of 1 shows that the failure is not logged again.
        DeliverNativeInputEvents();
        DeliverNativeInputEvents();
        NotifyNativeInputUpdate(2);
        // Counts every captured record, whatever its severity, so an unrelated message would also
        // change the total that the parent test expects.
        for (const test::CapturedRecord& record : capture.Records())
        {
            ++errors;
            std::printf("log: %s\n", record.message.c_str());
        }
    }
    const NativeInputBufferState state = GetNativeInputBufferState();
    std::printf("logged %d, kept %d, dropping %d\n", errors, state.eventCount, state.droppingEvents ? 1 : 0);
    return 0;
}

TEST(NativeInputSystemLookup, AModuleWithoutNotifyEventsIsLoggedOnceAndSkipped)
{
    test::TemporaryDataFolder folder("scripting-runtime-version=latest\n");
    namespace fs = std::filesystem;
    const fs::path module = fs::path(folder.Path()) / "Managed" / "MorixEngine.InputModule.dll";
    const fs::path managed = module.parent_path();
    // The Managed entry gives way to a real directory filled with links. One module can then be
    // exchanged while the built data folder stays as it is. This is remove and not remove_all, so
    // a directory with content would make it throw.
    fs::remove(managed);
    fs::create_directory(managed);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(test::BuiltDataFolder()) / "Managed"))
    {
        const fs::path name = entry.path().filename();
        // Each link points to the built file of the same name, except the input module, which
        // points to the variant without NotifyEvents.
        fs::create_symlink(name == module.filename() ? fs::path(MORIX_INPUT_MODULE_WITHOUT_NOTIFY_EVENTS) : entry.path(), managed / name);
    }
    // Runs in a process of its own, because Mono cannot be started a second time in one process
    // and this module set must be the one it loads.
    const test::ChildResult result = test::RunChild("InputModuleWithoutNotifyEvents", folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The text spans both lines, so the totals must follow the log line directly; a second message
    // between them would break the match.
    EXPECT_NE(result.output.find("log: Unable to find method NotifyEvents in "
                                 "[MorixEngine.InputModule.dll]MorixEngineInternal.Input.NativeInputSystem\n"
                                 "logged 1, kept 1, dropping 1\n"),
              std::string::npos)
        << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
