// Legacy networking's scripting classes driven from C# (Morix.LegacyNetworkTestScripts.dll) on
// the real runtime: the two registrars' tables against the internal calls the core module's
// sources declare; the settings, connects and queries of Network and NetworkPlayer on a server
// in this process that two clients in other processes (this program again, as
// NetworkBindingsClient.DISABLED_JoinsFromScripts) join from their scripts; view IDs, network
// views, message infos, bit streams and pings with the exceptions the calls throw.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindingFunctions.h"
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.h"
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "Runtime/LegacyNetworking/ConnectionTester.h"
#include "Runtime/LegacyNetworking/LocalAddresses.h"
#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/LegacyNetworking/NetworkInstantiate.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "Runtime/LegacyNetworking/ServiceAddress.h"
#include "Runtime/LegacyNetworking/Tests/Fixtures/NetworkPrefabs.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Strings = std::vector<std::string>;

// The test that runs the server sets these two variables for its child processes, and the disabled
// client test reads them back through the same constants. One carries the port to join, the other
// the path of the file whose appearance tells a client to leave.
constexpr const char* kPortVariable = "MORIX_BINDINGS_SERVER_PORT";
constexpr const char* kFlagVariable = "MORIX_BINDINGS_LEAVE_FLAG";
// The scripts answer a caught exception as "!", its type, ":" and its message. With nothing after
// the colon this text stands for an exception without a message, so it is compared whole; an
// exception with a message reads like "!NullReferenceException:GetRef".
const char* const kNullReference = "!NullReferenceException:";

// The scripts' assembly, opened in the current domain from the data folder on first use.
MonoImage* BindingScriptsImage()
{
    // The image is kept for the rest of the process once it opens. A failed open leaves the
    // pointer null, so the next call tries again instead of remembering the failure.
    static MonoImage* image = nullptr;
    if (image == nullptr)
    {
        const std::string path = test::BuiltDataFolder() + "/Managed/Morix.LegacyNetworkTestScripts.dll";
        MonoAssembly* assembly = g_ScriptingRuntime.mono_domain_assembly_open(g_ScriptingRuntime.mono_domain_get(), path.c_str());
        image = assembly != nullptr ? g_ScriptingRuntime.mono_assembly_get_image(assembly) : nullptr;
    }
    return image;
}

// A static method of NetworkBindingScripts with the runtime's argument pointers; fails the
// test when it is missing or throws.
MonoObject* RunScript(const char* method, std::vector<void*> arguments = {})
{
    // The checks here are EXPECT and not ASSERT because gtest's ASSERT macros return without a
    // value, which does not compile in a function that returns a MonoObject*. A missing image or
    // class therefore falls through as null until the method check returns.
    MonoImage* image = BindingScriptsImage();
    EXPECT_NE(image, nullptr) << "Morix.LegacyNetworkTestScripts.dll opens";
    MonoClass* klass =
        image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.LegacyNetworkTests", "NetworkBindingScripts") : nullptr;
    // The method is looked up by name and number of arguments, so the vector's length must equal
    // the managed parameter count. A null reference still needs its own nullptr entry: leaving it
    // out would look for a method with one parameter less.
    MonoMethod* found =
        klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size())) : nullptr;
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    // Mono stores a thrown exception here and returns, so the throw becomes a test failure at this
    // place. Each argument is a pointer to the value for value types such as int or bool, and the
    // object pointer itself for strings, arrays and wrappers.
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(found, nullptr, arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result;
}

std::string ScriptText(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(RunScript(method, std::move(arguments)));
}
int32_t ScriptInt(const char* method, std::vector<void*> arguments = {})
{
    return test::Unboxed<int32_t>(RunScript(method, std::move(arguments)));
}
bool ScriptBool(const char* method, std::vector<void*> arguments = {})
{
    // A managed bool is one byte, so it is unboxed as uint8_t and compared with zero instead of
    // being read as a C++ bool.
    return test::Unboxed<uint8_t>(RunScript(method, std::move(arguments))) != 0;
}

// A null text stays a null reference, which lets a table row or a call hand C# null to a script
// through the same helper as real texts.
MonoString* Str(const char* text) { return text != nullptr ? NewManagedString(text) : nullptr; }

std::string AddressOf(const SystemAddress& address) { return AddressText(address, false).c_str(); }

// ---------------------------------------------------------------------------------------------
// The tables.

struct DeclaredCall
{
    std::string className;
    std::string name;
};

// The internal calls the core module's sources of the eight classes declare, in source order:
// methods marked InternalCall (a constructor as ".ctor") and the accessors of extern
// properties, as "MorixEngine.<class>::<member>".
Strings DeclaredInternalCalls()
{
    Strings names;
    // The C# sources are read as text, not parsed, so a declaration counts only in the shape these
    // three patterns expect. This one finds class and struct headers, which give each member its
    // class.
    const std::regex classPattern(R"((?:class|struct)\s+(\w+))");
    // Group 2 is the return type and group 3 the name. The type is optional because a constructor
    // has none: "public extern Ping(" leaves group 2 unmatched and gives "Ping" as group 3. Only
    // whitespace may stand between the attribute and the modifiers.
    const std::regex methodPattern(
        R"(\[MethodImpl\(MethodImplOptions\.InternalCall\)\]\s*((?:(?:public|internal|private|static|extern)\s+)+)([\w\[\]\.]+\s+)?(\w+)\s*\()");
    // Group 1 is the property's name and group 2 the text up to the first closing brace, so the
    // accessors must be bare "get;" and "set;" declarations without bodies of their own.
    const std::regex propertyPattern(R"(extern\s+[\w\[\]\.]+\s+(\w+)\s*\{([^}]*)\})");
    for (const char* file : {"Network.cs", "NetworkPlayer.cs", "NetworkViewID.cs", "NetworkView.cs", "NetworkMessageInfo.cs",
                             "BitStream.cs", "MasterServer.cs", "Ping.cs"})
    {
        std::ifstream stream(std::string(MORIX_CORE_MODULE_SOURCES) + "/" + file);
        EXPECT_TRUE(stream.good()) << file;
        std::stringstream content;
        content << stream.rdbuf();
        const std::string text = content.str();
        // Answers the name in the last class or struct header that starts before the position.
        // Headers are visited in source order and each overwrites the name, so a file with several
        // types gives every member the nearest header above it, and an empty name if there is
        // none.
        auto classAt = [&](size_t position) {
            std::string name;
            for (std::sregex_iterator it(text.begin(), text.end(), classPattern), end; it != end; ++it)
                if (static_cast<size_t>(it->position()) < position)
                    name = (*it)[1];
            return name;
        };
        // Methods and properties are collected in two passes, so each name is kept with its offset
        // in the file. Sorting the pairs by offset merges the two passes back into source order.
        std::vector<std::pair<size_t, std::string>> found;
        for (std::sregex_iterator it(text.begin(), text.end(), methodPattern), end; it != end; ++it)
        {
            const std::string klass = classAt(static_cast<size_t>(it->position()));
            std::string member = (*it)[3];
            // A constructor is recognized by two signs together, the class's own name and no
            // return type. The runtime knows it as ".ctor", which is also how the tables spell it.
            if (member == klass && !(*it)[2].matched)
                member = ".ctor";
            found.emplace_back(it->position(), "MorixEngine." + klass + "::" + member);
        }
        for (std::sregex_iterator it(text.begin(), text.end(), propertyPattern), end; it != end; ++it)
        {
            const std::string klass = classAt(static_cast<size_t>(it->position()));
            const std::string body = (*it)[2];
            // An extern property without the attribute in its accessor block is not an internal
            // call and is left out of the list.
            if (body.find("InternalCall") == std::string::npos)
                continue;
            if (body.find("get;") != std::string::npos)
                found.emplace_back(it->position(), "MorixEngine." + klass + "::get_" + std::string((*it)[1]));
            // The setter's key is one past the getter's, so a property at offset 400 gives get_ at
            // 400 and set_ at 401 and the sort keeps them in that order.
            if (body.find("set;") != std::string::npos)
                found.emplace_back(it->position() + 1, "MorixEngine." + klass + "::set_" + std::string((*it)[1]));
        }
        std::sort(found.begin(), found.end());
        for (const auto& [position, name] : found)
            names.push_back(name);
    }
    return names;
}

Strings TableNames(const char* const* names, size_t count) { return Strings(names, names + count); }

TEST(LegacyNetworkBindingTables, TheTablesServeExactlyTheCallsTheManagedSourcesDeclare)
{
    const Strings declared = DeclaredInternalCalls();
    Strings declaredPing, declaredOthers;
    // Finding the prefix at position 0 is a starts-with test. Ping's calls are split off because
    // they have a table and a count of their own, separate from the other seven classes.
    for (const std::string& name : declared)
        (name.rfind("MorixEngine.Ping::", 0) == 0 ? declaredPing : declaredOthers).push_back(name);
    EXPECT_EQ(declaredPing.size(), kPingCallCount);
    EXPECT_EQ(declaredOthers.size(), kLegacyNetworkCallCount);

    size_t count = 0;
    const char* const* names = GetLegacyNetworkBindingNames(count);
    const Strings served = TableNames(names, count);
    const std::set<std::string> servedSet(served.begin(), served.end());
    // Both later loops ask sets, which cannot show a repeated name. Comparing the set's size with
    // the list's is what catches a duplicate row.
    EXPECT_EQ(servedSet.size(), served.size()) << "a name is in the table twice";
    for (const std::string& name : declaredOthers)
        EXPECT_EQ(servedSet.count(name), 1u) << name << " is declared but not served";
    const std::set<std::string> declaredSet(declared.begin(), declared.end());
    for (const std::string& name : served)
        EXPECT_EQ(declaredSet.count(name), 1u) << name << " is served but not declared";

    size_t pingCount = 0;
    const Strings ping = TableNames(GetPingBindingNames(pingCount), pingCount);
    // Ping's table is compared as a list, so its order counts as well as its content. The declared
    // names are then compared as sets, because the source file may declare them in another order.
    const Strings pingOrder = {"MorixEngine.Ping::.ctor", "MorixEngine.Ping::DestroyPing", "MorixEngine.Ping::get_isDone",
                               "MorixEngine.Ping::get_time", "MorixEngine.Ping::get_ip"};
    EXPECT_EQ(ping, pingOrder);
    EXPECT_EQ(std::set<std::string>(declaredPing.begin(), declaredPing.end()), std::set<std::string>(ping.begin(), ping.end()));
}

// The core table's "BitStream" and "Ping" registrars run the two tables: every name once,
// and each a method of the core module's class.
TEST(LegacyNetworkBindingTables, TheCoreRegistrarsRegisterEveryNameOnceAndEachNamesAManagedMethod)
{
    size_t count = 0, pingCount = 0;
    Strings expected = TableNames(GetLegacyNetworkBindingNames(count), count);
    const Strings ping = TableNames(GetPingBindingNames(pingCount), pingCount);
    expected.insert(expected.end(), ping.begin(), ping.end());
    // Counts how often the core registrars hand over each name. Reading a name that was not
    // registered creates it with 0, so the comparison with 1 fails for a missing name and for a
    // doubled one alike.
    std::map<std::string, int> registered;
    for (const std::string& name : test::RecordCoreBindingNames())
        ++registered[name];
    for (const std::string& name : expected)
    {
        EXPECT_EQ(registered[name], 1) << name;
        const size_t separator = name.find("::");
        // Cuts the class out from between the namespace and the "::". In
        // "MorixEngine.Ping::get_ip" the prefix takes 12 characters and the separator is at 16,
        // which leaves the 4 characters "Ping"; the member starts 2 past the separator.
        const std::string className = name.substr(std::string("MorixEngine.").size(), separator - std::string("MorixEngine.").size());
        MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(test::CoreModuleImage(), "MorixEngine", className.c_str());
        ASSERT_NE(klass, nullptr) << name;
        // A parameter count of -1 makes Mono match the name with any number of parameters.
        // Accessors are ordinary methods named get_ and set_, so properties are found the same
        // way.
        EXPECT_NE(g_ScriptingRuntime.mono_class_get_method_from_name(klass, name.substr(separator + 2).c_str(), -1), nullptr)
            << name << " has no managed method";
    }
    EXPECT_EQ(expected.size(), kLegacyNetworkCallCount + kPingCallCount);
}

// ---------------------------------------------------------------------------------------------
// A manager of this process's own in the slot; the services' host names point here.

class NetworkBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        // The host names are set before the manager is produced, so from its creation on it finds
        // local services. Putting the manager in its slot comes last, when it is ready for the
        // calls the scripts make.
        SetFacilitatorHostName("127.0.0.1");
        SetConnectionTesterHostName("127.0.0.1");
        manager = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
    }
    void TearDown() override
    {
        // The connection is closed while the manager is still in its slot. The slot is then
        // emptied before the object is deleted, so it never holds a pointer to a deleted manager.
        manager->Disconnect(0, true);
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        Object::Delete(manager);
        SetFacilitatorHostName(nullptr);
        SetConnectionTesterHostName(nullptr);
    }
    bool Pump(const std::function<bool()>& condition, double seconds = 30.0)
    {
        // Each poll runs one network update before it asks the condition, so the condition sees
        // the state after that update. Waiting with a plain WaitUntil would leave the manager
        // without updates, and nothing that depends on an incoming message would change.
        return test::WaitUntil(
            [&] {
                manager->NetworkUpdate();
                return condition();
            },
            seconds);
    }
    void StartServer()
    {
        // Port 0 asks for whichever port is free, so test runs side by side do not collide. The
        // port really taken is read afterwards with GetInternalPort.
        int32_t connections = 8, port = 0;
        bool deprecated = false;
        ASSERT_EQ(ScriptInt("StartServer", {&connections, &port, &deprecated}), 0);
        ASSERT_TRUE(manager->IsServer());
    }
    // A game object with a network view linked into the manager, and the script that takes calls.
    NetworkView* AddView(const char* name)
    {
        // The view joins its game object before Reset and AwakeFromLoad, so by the time it wakes
        // it already has its object. From then on the object holds the view: destroying the object
        // takes the view with it.
        GameObject* holder = Make(name);
        AddScript(holder, "RPCTarget");
        NetworkView* view = test::ProduceForTest<NetworkView>();
        holder->AppendComponentPair(view);
        view->Reset();
        view->AwakeFromLoad(kAwakeModeDefault);
        return view;
    }

    NetworkManager* manager = nullptr;
};

// Each setting written from a script is the manager's, and each read answers the manager's.
TEST_F(NetworkBindingsTest, SettingsWrittenByScriptsAreTheManagersAndReadBack)
{
    // The values expected below are written in the C# script, not passed in, so a change on either
    // side needs the other. They are checked on the manager first, which shows that the scripts do
    // not merely read back something they kept themselves.
    RunScript("SetSettings");
    EXPECT_EQ(manager->sendRate, 23.5f);
    EXPECT_EQ(manager->GetDebugLevel(), 1);
    EXPECT_EQ(AddressOf(manager->proxyAddress), "127.0.0.5");
    EXPECT_EQ(manager->proxyAddress.port, 4321);
    EXPECT_TRUE(manager->useProxy);
    EXPECT_EQ(std::string(manager->proxyPassword.c_str()), "secret");
    EXPECT_EQ(manager->GetMinimumAllocatableViewIDs(), 250);
    EXPECT_EQ(manager->GetViewIDPool().GetMinimumAvailable(), 250) << "the allocator's minimum too";
    EXPECT_FALSE(manager->messageQueueRunning);
    EXPECT_EQ(AddressOf(manager->facilitatorAddress), "127.0.0.6");
    EXPECT_EQ(manager->facilitatorAddress.port, 5005);
    EXPECT_EQ(AddressOf(manager->testerAddress), "127.0.0.7");
    EXPECT_EQ(manager->testerAddress.port, 1073);
    // The answer lists send rate, debug level, proxy address, port, use and password, the view ID
    // minimum, the queue switch, then the facilitator's and the tester's address and port.
    // Switches are printed as 0 or 1.
    EXPECT_EQ(ScriptText("ReadSettings"), "23.5 1 127.0.0.5 4321 1 secret 250 0 127.0.0.6 5005 127.0.0.7 1073");

    // Values the manager holds reach the scripts.
    manager->sendRate = 7.25f;
    manager->SetDebugLevel(3);
    manager->proxyAddress.SetBinaryAddress("10.1.2.3");
    manager->proxyAddress.port = 99;
    manager->useProxy = false;
    manager->proxyPassword = String("other", kMemString);
    manager->SetMinimumAllocatableViewIDs(60);
    manager->messageQueueRunning = true;
    manager->SetFacilitatorIP(String("127.0.0.8", kMemString));
    manager->SetFacilitatorPort(77);
    // The tester's address was not written in this half, so it must still be the one SetSettings
    // gave, while all the values before it are new.
    EXPECT_EQ(ScriptText("ReadSettings"), "7.25 3 10.1.2.3 99 0 other 60 1 127.0.0.8 77 127.0.0.7 1073");

    // Null texts are empty texts.
    RunScript("SetNullTexts");
    // The brackets keep an empty text visible in the answer. The second pair is the incoming
    // password, as the server test below shows.
    EXPECT_EQ(ScriptText("Passwords"), "[] []");
}

// A connection test with a known answer and no force answers it without a tester; forced, the
// tester is made and its answer kept.
TEST_F(NetworkBindingsTest, ConnectionTestsAnswerTheKnownResultUnlessForced)
{
    manager->lastTestResult = kConnectionTestFullConeNat;
    // The known answer must come back for either NAT argument, and the missing tester afterwards
    // shows that neither call started a test.
    for (bool nat : {true, false})
    {
        bool force = false;
        EXPECT_EQ(ScriptInt("TestConnection", {&nat, &force}), kConnectionTestFullConeNat) << nat;
    }
    EXPECT_EQ(manager->GetConnectionTester(), nullptr) << "no test ran";
    // No result yet: a call without force runs the tester.
    manager->lastTestResult = kConnectionTestUndetermined;
    {
        bool nat = true, force = false;
        EXPECT_EQ(ScriptInt("TestConnection", {&nat, &force}), manager->lastTestResult);
        EXPECT_NE(manager->GetConnectionTester(), nullptr) << "the tester ran";
    }
    // The known result is put back before the forced call. If the force were ignored, the call
    // would answer this same value, so a different answer proves that the tester ran and its
    // result replaced the old one.
    manager->lastTestResult = kConnectionTestFullConeNat;
    bool nat = true, force = true;
    const int32_t answer = ScriptInt("TestConnection", {&nat, &force});
    EXPECT_NE(manager->GetConnectionTester(), nullptr);
    EXPECT_EQ(manager->lastTestResult, answer);
    EXPECT_NE(answer, kConnectionTestFullConeNat);
    // Whether this machine has a public address depends on where the test runs, so the script's
    // answer is compared with the native one and not with a constant.
    EXPECT_EQ(ScriptBool("HavePublicAddress"), HavePublicAddress());
}

// The clock: the peer layer's milliseconds over 1,000.
TEST_F(NetworkBindingsTest, TimeIsTheNetworkClockInSeconds)
{
    // The script's reading is taken between two native ones and must lie between them. Equality is
    // allowed because all three may fall in the same millisecond, and the same division by 1,000
    // gives the same double for it.
    const double before = static_cast<double>(GetNetworkTimeMS()) / 1000.0;
    const double time = test::Unboxed<double>(RunScript("Time"));
    const double after = static_cast<double>(GetNetworkTimeMS()) / 1000.0;
    EXPECT_LE(before, time);
    EXPECT_LE(time, after);
}

// Both server starts, the peer's state before and after, security, the incoming password,
// the connection limit (-1 the players connected), and the NAT switch that changes the peer's
// plug-ins only when its value changes.
TEST_F(NetworkBindingsTest, ServersStartEitherWayAndTheirSwitchesReachThePeer)
{
    // The four numbers are the peer type (0 none, 1 server, 2 client), whether it is a server,
    // whether it is a client, and the player index. The index is -1 without a connection and 0 for
    // the server itself.
    EXPECT_EQ(ScriptText("PeerState"), "0 0 0 -1");
    for (bool deprecated : {true, false})
    {
        int32_t connections = 4, port = 0;
        ASSERT_EQ(ScriptInt("StartServer", {&connections, &port, &deprecated}), 0) << deprecated;
        EXPECT_EQ(ScriptText("PeerState"), "1 1 0 0");
        // The start asked for port 0, so a number other than 0 here means that the manager reports
        // the port it was really given.
        EXPECT_NE(manager->GetInternalPort(), 0);
        RunScript("Disconnect");
        EXPECT_EQ(ScriptText("PeerState"), "0 0 0 -1");
    }
    StartServer();
    RunScript("SetIncomingPassword", {Str("letmein")});
    EXPECT_EQ(std::string(manager->GetIncomingPassword().c_str()), "letmein");
    EXPECT_EQ(ScriptText("Passwords"), "[] [letmein]");
    int32_t limit = 5;
    EXPECT_EQ(ScriptText("SetMaxConnections", {&limit}), "5");
    limit = -1;
    EXPECT_EQ(ScriptText("SetMaxConnections", {&limit}), "0") << "no player connected";

    // The counter may already stand at some value from earlier work, so only differences from this
    // reading count. Off, on, on, off gives before, before + 1, before + 1 and before + 2: a
    // repeated value adds nothing.
    const uint64_t before = peernet::GetPluginChangeCount();
    bool value = false;
    RunScript("SetUseNat", {&value});
    EXPECT_EQ(peernet::GetPluginChangeCount(), before) << "unchanged: nothing attached or detached";
    value = true;
    RunScript("SetUseNat", {&value});
    EXPECT_TRUE(ScriptBool("UseNat"));
    EXPECT_EQ(peernet::GetPluginChangeCount(), before + 1);
    RunScript("SetUseNat", {&value});
    EXPECT_EQ(peernet::GetPluginChangeCount(), before + 1);
    value = false;
    RunScript("SetUseNat", {&value});
    EXPECT_EQ(peernet::GetPluginChangeCount(), before + 2);
}

// Address lists: a null list and an empty one are empty lists; a null element is an empty
// text, and the answer is the manager's for the converted list.
TEST_F(NetworkBindingsTest, AddressListsTakeNullsAsEmpty)
{
    int32_t port = 1;
    EXPECT_EQ(ScriptInt("ConnectToList", {nullptr, &port}), kConnectEmptyAddressList);
    MonoClass* stringClass = g_ScriptingRuntime.mono_get_string_class();
    MonoArray* empty = NewManagedArray(stringClass, sizeof(void*), 0);
    EXPECT_EQ(ScriptInt("ConnectToList", {empty, &port}), kConnectEmptyAddressList);

    // The elements of a new managed array start as null. Only index 1 is filled, so index 0
    // reaches the binding as a null reference.
    MonoArray* withNull = NewManagedArray(stringClass, sizeof(void*), 2);
    SetManagedArrayObjectElement(withNull, 1, reinterpret_cast<MonoObject*>(NewManagedString("127.0.0.1")));
    const int32_t answer = ScriptInt("ConnectToList", {withNull, &port});
    // The script's attempt is ended before the same connect is made natively, so both start from
    // an unconnected manager and their answers can be compared. The native list has an empty text
    // where the managed one has null.
    manager->Disconnect(0, true);
    dynamic_array<String> converted(kMemTempAlloc);
    converted.push_back(String(kMemString));
    converted.push_back(String("127.0.0.1", kMemString));
    EXPECT_EQ(answer, manager->ConnectToIPs(converted, 1, 0, String(kMemString)));
}

// A GUID text is an unsigned decimal number; any other text is GUID 0.
TEST_F(NetworkBindingsTest, GuidTextsAreDecimalNumbers)
{
    // The second number is the largest a 64-bit unsigned value can hold, so it would not survive a
    // signed conversion. "12x" shows that digits followed by something else are refused as a whole
    // and not read as 12.
    const struct
    {
        const char* text;
        uint64_t guid;
    } rows[] = {{"123", 123u}, {"18446744073709551615", 18446744073709551615ull}, {"12x", 0u}, {"not a number", 0u}, {nullptr, 0u}};
    for (const auto& row : rows)
    {
        // The target starts at a value that is in none of the rows. Without it, the rows that
        // expect 0 could pass although the call wrote nothing.
        manager->natTarget.g = 777;
        RunScript("ConnectToGuid", {Str(row.text)});
        EXPECT_EQ(manager->natTarget.g, row.guid) << (row.text != nullptr ? row.text : "null");
        EXPECT_EQ(manager->natTarget.systemIndex, 0xFFFF);
        manager->Disconnect(0, true);
    }
}

// Player queries without players, and the proxied server's -2.
TEST_F(NetworkBindingsTest, PlayerQueriesOfUnknownAndProxiedPlayers)
{
    // The script prints a player as the address in brackets, the port and the GUID. A player
    // nobody knows therefore reads "[] 0 0", and so does -2 while no proxy is in use.
    int32_t unknown = 9, proxied = -2;
    EXPECT_EQ(ScriptText("Player", {&unknown}), "[] 0 0");
    EXPECT_EQ(ScriptText("Connections"), "0") << "an empty array, not null";
    StartServer();
    EXPECT_EQ(ScriptText("Player", {&proxied}), "[] 0 0") << "no proxy in use";
    manager->useProxy = true;
    manager->proxyAddress.SetBinaryAddress("127.0.0.9");
    manager->proxyAddress.port = 4000;
    // The relay's port differs from the proxy's own port on purpose. The answer must show 4444 and
    // not 4000, which tells that -2 is described by the port the relay granted.
    manager->relayPort = 4444;
    char unassigned[32] = {};
    peernet::UNASSIGNED_RAKNET_GUID.ToString(unassigned);
    EXPECT_EQ(ScriptText("Player", {&proxied}), std::string("[127.0.0.9] 4444 ") + unassigned) << "the proxy's side, no peer behind it";
    manager->useProxy = false;
}

// A server behind the Python relay: its -2 is the relay's address and granted port, and the
// peer's GUID of the relay.
TEST_F(NetworkBindingsTest, AProxiedServersMinusTwoIsTheRelaysSide)
{
    uint16_t port = 0;
    {
        test::TestPeer probe; // a port that is free once the probe is gone
        port = probe.port;
    }
    test::ChildResult relay;
    std::atomic<bool> relayDone{false};
    // The program is run on a thread because RunSystemPython returns only when it has ended, and
    // the relay must be up while the server is pumped here. The thread writes to locals of this
    // test, so it has to be joined before they go out of scope.
    std::thread relayThread([&] {
        relay = test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/python_proxy.py", std::to_string(port), "4242"});
        relayDone.store(true);
    });
    // The proxy settings are in place before the server starts, so that the start already goes
    // through the relay.
    manager->useProxy = true;
    manager->proxyAddress.SetBinaryAddress("127.0.0.1");
    manager->proxyAddress.port = port;
    StartServer();
    // The relay is told to grant 4242 on its command line, and the port reaches the manager in a
    // message, hence the pump. This is an EXPECT because returning from the test with the thread
    // still joinable would end the process.
    EXPECT_TRUE(Pump([&] { return manager->relayPort == 4242; }));
    const RakNetGUID relayGuid = manager->GetPeer()->GetGuidFromSystemAddress(manager->proxyAddress);
    EXPECT_NE(relayGuid, peernet::UNASSIGNED_RAKNET_GUID) << "the relay is connected";
    char guid[32] = {};
    relayGuid.ToString(guid);
    int32_t proxied = -2;
    EXPECT_EQ(ScriptText("Player", {&proxied}), std::string("[127.0.0.1] 4242 ") + guid);
    manager->Disconnect(200, true);
    manager->useProxy = false;
    EXPECT_TRUE(test::WaitUntil([&] { return relayDone.load(); }, 60.0));
    // The result is looked at only after the join, when the thread has finished writing the exit
    // code and the output.
    relayThread.join();
    EXPECT_EQ(relay.exitCode, 0) << relay.output;
}

// View IDs as scripts see them.
TEST_F(NetworkBindingsTest, ViewIDsAllocatedOwnedAndCompared)
{
    StartServer();
    const std::string text = ScriptText("ViewIDs");
    std::smatch match;
    // The first ID is a fresh one whose number is not fixed, so the pattern captures it and only
    // requires at least 1. The last is an unassigned ID, which prints as 0.
    ASSERT_TRUE(std::regex_match(text, match, std::regex(R"(AllocatedID: (\d+)\|1 0 1 1 1\|AllocatedID: 0)"))) << text;
    EXPECT_GE(std::stoi(match[1]), 1);
}

// A view's calls, its remote calls with null arguments, and a view whose object is gone.
TEST_F(NetworkBindingsTest, NetworkViewCallsAndTheirRemoteCalls)
{
    StartServer();
    NetworkView* view = AddView("viewed");
    MonoObject* wrapper = M(view);
    // The capture begins before the script runs because the script also tries a group out of range
    // and a player that does not exist. Both are logged as errors and do not throw, and the view
    // still ends with group 7.
    test::LogCapture log;
    const std::string text = ScriptText("ViewCalls", {wrapper});
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, std::regex(R"(2 7 Transform null back\|(AllocatedID: \d+)\|found 0)"))) << text;
    EXPECT_EQ(std::string(view->GetViewID().ToText().c_str()), std::string(match[1]));
    EXPECT_EQ(view->GetStateSynchronization(), 2);
    EXPECT_EQ(view->GetGroup(), 7);
    EXPECT_TRUE(log.Contains("Groups must be between 0 and 31."));
    EXPECT_TRUE(log.Contains("Player index 9 not found when setting scope in network view"));
    EXPECT_EQ(ScriptText("FindMissing"), "null");

    // Null arguments are refused with the packer's errors, a real one runs here for "all".
    test::TakeScriptLog();
    // Both logs are emptied here, the script's and the captured one. What follows then belongs to
    // the refused calls alone, and the empty script log further down means that RPCTarget ran
    // nothing for them.
    log.Clear();
    int32_t all = kRPCTargetAll;
    RunScript("Call", {wrapper, Str("TakeString"), &all, nullptr});
    EXPECT_TRUE(log.Contains("number of supplied parameters doesn't match")) << "a null array is an empty one";
    // NullElement answers an array that holds a null. The array itself arrives, so the parameter
    // count fits and the refusal comes from the element instead.
    RunScript("Call", {wrapper, Str("TakeString"), &all, RunScript("NullElement")});
    EXPECT_TRUE(log.Contains("parameter 0 was null"));
    EXPECT_EQ(test::TakeScriptLog(), "");
    // A null method name has no expectation of its own beyond RunScript's: the call must not
    // throw. The next call is the same with a real name and is the one that leaves a line in the
    // script log.
    RunScript("Call", {wrapper, nullptr, &all, RunScript("OneString", {Str("hi")})});
    RunScript("Call", {wrapper, Str("TakeString"), &all, RunScript("OneString", {Str("hi")})});
    EXPECT_NE(test::TakeScriptLog().find("string:2:hi"), std::string::npos);
    int32_t stranger = 5;
    log.Clear();
    RunScript("CallPlayer", {wrapper, Str("TakeString"), &stranger, nullptr});
    EXPECT_FALSE(log.Records().empty()) << "a call for a player the server does not know is refused";

    // The object destroyed: every instance call throws without a message.
    DestroyObjectImmediate(view->GetGameObjectPtr());
    // The managed wrapper is still a valid object although its native view is gone, so the script
    // can go on calling it and report what each call throws.
    const std::string dead = ScriptText("DeadViewCalls", {wrapper});
    std::istringstream calls(dead);
    int count = 0;
    for (std::string call; std::getline(calls, call, '|'); ++count)
        EXPECT_EQ(call, kNullReference) << "call " << count;
    // The loop checks whatever pieces the answer has, so an empty or short answer would pass it.
    // The count makes sure that all eleven calls answered.
    EXPECT_EQ(count, 11);
    EXPECT_EQ(ScriptText("NullNetworkView"), "null");
}

// A stream written from a script reads back with the native packer, and read by a script
// writes every value back, the bool included.
TEST_F(NetworkBindingsTest, BitStreamsWriteAndReadEveryKind)
{
    StartServer();
    peernet::BitStream bits;
    // False makes the serializer write and true makes it read. The managed stream seen by the
    // script shows this as its first two numbers, "1 0" while writing and "0 1" while reading.
    BitStreamSerializer writer(bits, false);
    MonoObject* writing = NewManagedBitStream(&writer);
    ASSERT_NE(writing, nullptr);
    const std::string written = ScriptText("WriteAll", {writing});
    // Only the part before the view ID's number is compared, since the number depends on the
    // allocator. The text holds a two-byte UTF-8 letter, so a conversion that handled just ASCII
    // would be noticed.
    const std::string writtenPrefix = "1 0 True A h\xc3\xa9llo AllocatedID: ";
    EXPECT_EQ(written.substr(0, writtenPrefix.size()), writtenPrefix);
    // The managed stream refers to a serializer on this function's stack. It is cleared when the
    // script is done, so a wrapper that lives longer in the managed heap does not keep a pointer
    // into the stack.
    ClearManagedBitStream(writing);

    // The native reader's view of the bits.
    peernet::BitStream copy(bits.GetData(), bits.GetNumberOfBytesUsed(), true);
    // This reader works on its own copy of the bytes. Its read position does not touch the
    // original stream, so the script's reader later starts at the first bit as well.
    BitStreamSerializer native(copy, true);
    bool b = false;
    char c = 0;
    int16_t s = 0;
    int32_t i = 0, player = 0;
    float f = 0;
    Quaternionf q;
    Vector3f v;
    NetworkViewID id;
    String text(kMemString);
    // The reads follow the order in which WriteAll wrote the kinds. A kind added to the script
    // must be added here at the same place, or the values after it are taken from the wrong bits.
    native.Serialize(b);
    native.Serialize(c);
    native.Serialize(s);
    native.Serialize(i);
    native.Serialize(f, 0.00001f);
    native.Serialize(q, 0.00001f);
    native.Serialize(v, 0.001f);
    native.Serialize(id);
    native.Serialize(text);
    native.Serialize(player);
    EXPECT_TRUE(native.IsOk());
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(s, -3);
    EXPECT_EQ(i, 123456);
    // The floating-point values in this test, such as 1.5, 0.5 and 3.25, are exact in binary, so
    // plain equality is enough and a lossy conversion would show.
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(q.x, 0.5f);
    EXPECT_EQ(q.y, -0.5f);
    EXPECT_EQ(q.z, 0.5f);
    EXPECT_EQ(q.w, 0.5f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.25f);
    EXPECT_EQ(std::string(text.c_str()), "h\xc3\xa9llo");
    EXPECT_EQ(player, 5);
    EXPECT_EQ(id.m_Type, 0u);
    EXPECT_GE(id.m_ID, 1u);

    peernet::BitStream again(bits.GetData(), bits.GetNumberOfBytesUsed(), true);
    BitStreamSerializer reader(again, true);
    MonoObject* reading = NewManagedBitStream(&reader);
    const std::string read = ScriptText("ReadAll", {reading});
    ClearManagedBitStream(reading);
    // The view ID in the expected text is the one the native reader found in the same bits,
    // because its number cannot be known when the test is written.
    EXPECT_EQ(read, "0 1 True A -3 123456 1.5 0.5,-0.5,0.5,0.5 1,-2,3.25 " + std::string(id.ToText().c_str()) + " h\xc3\xa9llo 5");

    // These calls use a stream with no serializer behind it. They throw with the message
    // CHECK_PTR, unlike the calls of a dead view, which throw without one.
    const std::string empty = ScriptText("EmptyStreamCalls");
    std::istringstream calls(empty);
    int count = 0;
    for (std::string call; std::getline(calls, call, '|'); ++count)
        EXPECT_EQ(call, "!NullReferenceException:CHECK_PTR") << "call " << count;
    EXPECT_EQ(count, 11);
}

// A ping to this machine finishes with a time; destroyed, it is not done and its time and
// address throw "GetRef".
TEST_F(NetworkBindingsTest, PingsFinishAndThrowOnceDestroyed)
{
    MonoObject* ping = RunScript("StartPing", {Str("127.0.0.1")});
    ASSERT_NE(ping, nullptr);
    std::string state;
    // The state is kept outside the condition, so the last answer is still there for the failure
    // message and for reading its fields. A finished ping answers "1 ", the time and the address,
    // which is why the leading "1 " decides.
    const bool done = Pump(
        [&] {
            state = ScriptText("PingState", {ping});
            return state.rfind("1 ", 0) == 0;
        },
        60.0);
    ASSERT_TRUE(done) << state;
    std::istringstream fields(state);
    std::string isDone, ip;
    int32_t time = -1;
    fields >> isDone >> time >> ip;
    EXPECT_GE(time, 0);
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_EQ(ScriptText("DestroyedPing", {ping}), "0|!NullReferenceException:GetRef|!NullReferenceException:GetRef");
}

// ---------------------------------------------------------------------------------------------
// A server here, two clients in other processes that join it from their scripts.

std::string BindingsSelfPath()
{
    // On Linux this link names the running executable whatever the working directory is. An error
    // gives an empty path instead of an exception.
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string BindingsLineAfter(const std::string& output, const std::string& prefix)
{
    // Answers the rest of the first line that starts with the prefix: "flag 1" with "flag " gives
    // "1". Without such a line it answers "(none)", which makes a failed comparison readable.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "(none)";
}

TEST_F(NetworkBindingsTest, ClientsInOtherProcessesJoinAndScriptsSeeThem)
{
    StartServer();
    const uint16_t port = manager->GetInternalPort();
    EXPECT_EQ(ScriptText("Connections"), "0");
    test::TempFolder folder;
    const std::string flag = folder.Path() + "/leave";
    // The vector has its full size before the threads start and is not resized later, so each
    // thread writes to its own element without a lock. The loop index is captured by value for the
    // same reason.
    std::vector<test::ChildResult> results(2);
    std::vector<std::thread> clients;
    std::atomic<int> finished{0};
    for (size_t i = 0; i < results.size(); ++i)
        clients.emplace_back([&, i] {
            const std::string self = BindingsSelfPath();
            // The child is this same program with a filter for the client test alone. gtest skips
            // tests whose name starts with DISABLED_ unless told otherwise, so the first option is
            // needed as well.
            results[i] = test::RunProgram(self, {self, "--gtest_also_run_disabled_tests", "--gtest_filter=NetworkBindingsClient.*"},
                                          {{kPortVariable, std::to_string(port)}, {kFlagVariable, flag}}, {}, std::chrono::minutes(2));
            ++finished;
        });
    // Joined on both sides: the server counts the connections, and each client has its player
    // index (it marks that beside the flag), so a close cannot come before a client's index.
    const auto marked = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            count += entry.path().filename().string().rfind("joined-", 0) == 0 ? 1 : 0;
        return count;
    };
    const bool joined = Pump([&] { return manager->GetConnectionCount() == 2 && marked() == 2; }, 90.0);
    EXPECT_TRUE(joined);
    // If the clients do not join, the checks inside are skipped but the test goes on, because the
    // flag must still be written for waiting clients and the threads joined.
    if (joined)
    {
        // The script prints the number of connections and then their player indices, so this is
        // two connections with players 1 and 2.
        EXPECT_EQ(ScriptText("Connections"), "2 1 2");
        for (int32_t index : {1, 2})
        {
            const NetworkPlayerRecord* record = manager->FindPlayer(index);
            ASSERT_NE(record, nullptr);
            EXPECT_NE(std::string(record->guidText.c_str()), "0");
            EXPECT_EQ(ScriptText("Player", {&index}),
                      "[127.0.0.1] " + std::to_string(record->address.port) + " " + std::string(record->guidText.c_str()));
            const std::string pings = ScriptText("Pings", {&index});
            int32_t last = -2, average = -2;
            std::istringstream(pings) >> last >> average;
            EXPECT_EQ(last, average) << pings;
            // -1 is the answer when there is no ping value, as for the unknown player below, so it
            // is accepted here too. How soon a ping is measured is not fixed.
            EXPECT_GE(last, -1);
        }
        int32_t unknown = 9;
        EXPECT_EQ(ScriptText("Pings", {&unknown}), "-1 -1");
        // The line holds the server's own index 0, its local address, port and GUID, then its
        // external address and port. These depend on the machine, so the expected text is built
        // from the manager.
        EXPECT_EQ(ScriptText("Self"), "0 [" + std::string(GetLocalIP().c_str()) + "] " + std::to_string(port) + " " +
                                          std::string(manager->GetLocalGUIDText().c_str()) + " [" +
                                          std::string(manager->GetExternalAddressText().c_str()) + "] " +
                                          std::to_string(manager->GetExternalPort()));
        int32_t limit = -1;
        // With -1 the limit becomes the number of players connected now, which is 2 here; without
        // players the same call gave 0.
        EXPECT_EQ(ScriptText("SetMaxConnections", {&limit}), "2");

        int32_t first = 1;
        const SystemAddress address = manager->AddressFromPlayerIndex(1);
        // The script closes one group at each level: 3 for receiving from this player, 4 for
        // sending at all, 5 for sending to this player. Group 5 stays open in general while it is
        // closed for player 1, so the two sending switches must be kept apart.
        RunScript("Groups", {&first});
        EXPECT_FALSE(manager->MayReceiveFrom(address, 3));
        EXPECT_TRUE(manager->MayReceiveFrom(address, 2));
        EXPECT_FALSE(manager->IsSendingEnabled(4));
        EXPECT_TRUE(manager->IsSendingEnabled(5));
        EXPECT_FALSE(manager->MaySendTo(address, 5));
        RunScript("RemoveRPCs", {&first});
        int32_t prefix = 11;
        RunScript("SetLevelPrefix", {&prefix});
        EXPECT_EQ(manager->GetLevelPrefix(), 11);

        // The second player's process hears the close and ends before the flag appears.
        int32_t second = 2;
        RunScript("CloseConnection", {&second});
        // The server keeps updating while it waits, so that the close is carried out. One finished
        // child before the flag exists can only have ended without seeing the flag.
        EXPECT_TRUE(Pump([&] { return finished.load() == 1; }, 60.0));
    }
    // The temporary stream is closed at the end of the statement, so the file exists from here on.
    // The clients look just for its existence, not its text.
    std::ofstream(flag) << "leave";
    EXPECT_TRUE(Pump([&] { return finished.load() == 2; }, 90.0));
    for (std::thread& client : clients)
        client.join();
    std::set<std::string> indices;
    for (const test::ChildResult& result : results)
    {
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const std::string state = BindingsLineAfter(result.output, "joined ");
        // Which client gets index 1 depends on which joined first, so either is accepted here and
        // the set at the end requires that both occurred.
        EXPECT_TRUE(state == "2 0 1 1" || state == "2 0 1 2") << state;
        // The index is the last character of the state, which works because the indices in this
        // test have a single digit.
        const std::string index = state.substr(state.size() - 1);
        indices.insert(index);
        // A client's record of the server holds no GUID text.
        EXPECT_EQ(BindingsLineAfter(result.output, "server "), "[127.0.0.1] " + std::to_string(port) + " ");
        EXPECT_EQ(BindingsLineAfter(result.output, "connections "), "1 0");
        // The comparison stops before the fourth number, the player index, and requires only that
        // the peer is neither server nor client any more.
        EXPECT_EQ(BindingsLineAfter(result.output, "ended ").substr(0, 6), "0 0 0 ");
        EXPECT_EQ(BindingsLineAfter(result.output, "flag "), index == "2" ? "0" : "1") << "the closed player left before the flag";
    }
    EXPECT_EQ(indices, (std::set<std::string>{"1", "2"}));
}

// The client's part: joins the server the environment names through its scripts, tells what
// they see, and leaves when the flag file appears (or when the server closes the connection).
class NetworkBindingsClient : public NetworkBindingsTest
{
};

// The fixture gives the child process a network manager of its own, just as the server's process
// has one. It has a separate class name so that the parent's filter can pick it without the other
// tests.
TEST_F(NetworkBindingsClient, DISABLED_JoinsFromScripts)
{
    const char* port = std::getenv(kPortVariable);
    const char* flag = std::getenv(kFlagVariable);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(flag, nullptr);
    int32_t serverPort = std::atoi(port);
    ASSERT_EQ(ScriptInt("ConnectTo", {Str("127.0.0.1"), &serverPort}), 0);
    // The server assigns the player index, so it is known only some time after the connect call
    // returns. An index above 0 means that the join is complete.
    ASSERT_TRUE(Pump([&] { return manager->IsClient() && manager->GetPlayerIndex() > 0; }, 60.0));
    int32_t server = 0;
    // The words at the line starts are the prefixes the server's test searches for, so both must
    // change together. Player 0 is the server as this client sees it.
    std::printf("joined %s\nserver %s\nconnections %s\n", ScriptText("PeerState").c_str(), ScriptText("Player", {&server}).c_str(),
                ScriptText("Connections").c_str());
    std::fflush(stdout);
    // The marker is written beside the flag once the index is known, and the index in the name
    // keeps the two clients' files apart. The server's test counts files that begin with
    // "joined-".
    std::ofstream((std::filesystem::path(flag).parent_path() / ("joined-" + std::to_string(manager->GetPlayerIndex()))).string())
        << "joined";
    // The result is not checked because the flag, a closed connection and a timeout all lead to
    // the same report below. The parent decides from that report whether the client ended as it
    // should.
    Pump([&] { return std::filesystem::exists(flag) || !manager->IsClient(); }, 90.0);
    if (manager->IsClient())
        RunScript("Disconnect");
    const bool flagged = std::filesystem::exists(flag);
    std::printf("ended %s\nflag %d\n", ScriptText("PeerState").c_str(), flagged ? 1 : 0);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// Network.Instantiate and Network.Destroy on a server in play mode, whose delayed destroys run
// in each pump.

class NetworkInstantiateBindingsTest : public NetworkBindingsTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the prefabs are listed on its manager. The list is in place
        // before the server starts, and the play mode and the earlier delayed call manager are
        // remembered for TearDown.
        NetworkBindingsTest::SetUp();
        m_WasPlaying = IsPlayModeActive();
        SetPlayModeActive(true);
        m_PreviousDelayed = GetGameManagerByIndex(kManagerSlotDelayedCallManager);
        m_Delayed = static_cast<DelayedCallManager*>(ProduceObject(
            DelayedCallManager::GetStaticTypeRecord(), DelayedCallManager::GetStaticTypeRecord(), 0, kMemManager, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_Delayed);
        prefabs = test::BuildNetworkPrefabs(m_Builder);
        manager->SetAssetToPrefab(prefabs.table);
        StartServer();
    }
    void TearDown() override
    {
        // The clones are found through the manager, so they go before the base's TearDown deletes
        // it. They are destroyed at once because no more frames are pumped that could run a
        // delayed destroy.
        for (GameObject* clone : test::ClonesOn(manager))
            DestroyObjectImmediate(clone, true);
        NetworkBindingsTest::TearDown();
        Object::Delete(m_Delayed);
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_PreviousDelayed);
        SetPlayModeActive(m_WasPlaying);
    }
    bool PumpFrames(const std::function<bool()>& condition)
    {
        // A network destroy in play mode only queues the object, and the queue is worked off by
        // the delayed call manager. Its update runs after the network's and before the condition,
        // so a destroy can show in the same poll.
        return Pump([&] {
            m_Delayed->Update(kDelayedCallRunFrame);
            return condition();
        });
    }
    MonoObject* InstantiateShip(Vector3f position)
    {
        int32_t group = 0;
        // The prefab is passed as its managed wrapper, while the position and the group are values
        // and go in by address.
        return RunScript("Instantiate", {M(prefabs.ship), &position, &group});
    }
    static NetworkView* RootView(GameObject& root)
    {
        // Looks through the components of the object itself, not of its children, and answers the
        // first network view or null.
        for (int i = 0; i < root.GetComponentCount(); ++i)
            if (Component* component = root.GetComponentPtrAtIndex(i);
                component != nullptr && component->IsDerivedFrom(NetworkView::GetStaticTypeRecord()))
                return static_cast<NetworkView*>(component);
        return nullptr;
    }

    test::GameObjectBuilder m_Builder;
    test::NetworkPrefabs prefabs;
    DelayedCallManager* m_Delayed = nullptr;
    Object* m_PreviousDelayed = nullptr;
    bool m_WasPlaying = false;
};

// A null prefab throws without a message; a listed one is copied at the pose and answered as
// its copy's wrapper; the copy goes with Network.Destroy of its view and with
// DestroyPlayerObjects of its owner.
TEST_F(NetworkInstantiateBindingsTest, ScriptsInstantiateAndDestroyListedPrefabs)
{
    EXPECT_EQ(ScriptText("InstantiateNull"), kNullReference);
    EXPECT_TRUE(test::ClonesOn(manager).empty());

    MonoObject* copy = InstantiateShip(Vector3f(1, 2, 3));
    std::vector<GameObject*> clones = test::ClonesOn(manager);
    ASSERT_EQ(clones.size(), 1u);
    EXPECT_EQ(GetManagedObjectNativePointer(copy), clones[0]) << "the script holds the copy";
    // The first 18 characters are exactly "Ship(Clone) 1 2 3 ", the name and the position with its
    // closing space. The rest of the description is not what this test is about.
    EXPECT_EQ(test::DescribeClone(*clones[0]).substr(0, 18), "Ship(Clone) 1 2 3 ");
    NetworkView* root = RootView(*clones[0]);
    ASSERT_NE(root, nullptr);
    RunScript("Destroy", {M(root)});
    EXPECT_TRUE(PumpFrames([&] { return test::ClonesOn(manager).empty(); }));

    ASSERT_NE(InstantiateShip(Vector3f(4, 5, 6)), nullptr);
    ASSERT_EQ(test::ClonesOn(manager).size(), 1u);
    int32_t server = 0;
    // The server made the copy, so its owner is player 0, the server's own index.
    RunScript("DestroyPlayerObjects", {&server});
    EXPECT_TRUE(PumpFrames([&] { return test::ClonesOn(manager).empty(); }));
}

// ---------------------------------------------------------------------------------------------
// MasterServer over an interface in its slot, against the tests' Python master server.

class MasterServerBindingsTest : public NetworkBindingsTest
{
protected:
    void SetUp() override
    {
        NetworkBindingsTest::SetUp();
        master = test::ProduceForTest<MasterServerInterface>();
        SetGameManagerByIndex(kManagerSlotMasterServerInterface, master);
    }
    void TearDown() override
    {
        // The teardown runs in the reverse order of the setup: the interface leaves its slot and
        // is deleted while the network manager still exists.
        SetGameManagerByIndex(kManagerSlotMasterServerInterface, nullptr);
        Object::Delete(master);
        NetworkBindingsTest::TearDown();
    }
    bool PumpBoth(const std::function<bool()>& condition)
    {
        // The master server interface needs its own update besides the manager's. Both run before
        // the condition is asked, the manager's first.
        return Pump([&] {
            master->NetworkUpdate();
            return condition();
        });
    }

    MasterServerInterface* master = nullptr;
};

TEST_F(MasterServerBindingsTest, SettingsWrittenByScriptsAreTheInterfacesAndReadBack)
{
    // The address and the port come from here, while the update rate 3 and the dedicated switch
    // are set by the script itself.
    int32_t port = 4567;
    RunScript("SetMasterSettings", {Str("127.0.0.1"), &port});
    EXPECT_EQ(std::string(master->GetIPAddress().c_str()), "127.0.0.1");
    EXPECT_EQ(master->GetPort(), 4567);
    EXPECT_EQ(master->GetUpdateRate(), 3);
    EXPECT_TRUE(master->GetDedicatedServer());
    EXPECT_EQ(ScriptText("ReadMasterSettings"), "127.0.0.1 4567 3 1");
    // Three of the four values are now changed natively and must reach the script. The address is
    // left alone and has to read as before.
    master->SetUpdateRate(9);
    master->SetDedicatedServer(false);
    master->SetPort(23466);
    EXPECT_EQ(ScriptText("ReadMasterSettings"), "127.0.0.1 23466 9 0");
    EXPECT_EQ(ScriptText("Hosts"), "0") << "an empty list, not null";
}

// A server registers from its script, a script asks for the game type's hosts and reads them
// in the record's order; clearing empties the list and unregistering forgets the row.
TEST_F(MasterServerBindingsTest, ScriptsRegisterAndReadTheHostList)
{
    uint16_t port = 0;
    {
        test::TestPeer probe; // a port that is free once the probe is gone
        port = probe.port;
    }
    test::TempFolder folder;
    test::ChildResult served;
    std::atomic<bool> done{false};
    std::thread server([&] {
        served = test::RunSystemPython(
            {std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/master_server.py", "127.0.0.1", std::to_string(port), folder.Path(), "90"});
        done.store(true);
    });
    // The state file is the sign that the master server is up. The wait also ends when the program
    // has already finished, so a failed start does not use up the whole time.
    ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(folder.Path() + "/state").good() || done.load(); }));
    // The runtime reads a managed int as four bytes through the pointer, so the 16-bit port is
    // copied into an int32_t first.
    int32_t masterPort = port;
    RunScript("SetMasterSettings", {Str("127.0.0.1"), &masterPort});
    // SetMasterSettings also switches the dedicated setting on, so it is switched off again before
    // the server registers.
    bool dedicated = false;
    RunScript("SetDedicated", {&dedicated});
    StartServer();
    RunScript("Register", {Str("BindType"), Str("Bind game"), Str("a comment")});
    // The row identifier arrives with the master server's reply, so it stays at kNoRowIdentifier
    // until then. The host list is requested only afterwards, so that the row is there to be
    // found.
    EXPECT_TRUE(PumpBoth([&] { return master->GetRowIdentifier() != kNoRowIdentifier; }));
    RunScript("Request", {Str("BindType")});
    EXPECT_TRUE(PumpBoth([&] { return !master->PollHostList().empty(); }));
    // The list is held by this test, so the reference to its first element does not depend on what
    // the interface does with its own list later.
    const dynamic_array<HostData> hosts = master->PollHostList();
    ASSERT_EQ(hosts.size(), 1u);
    const HostData& host = hosts[0];
    EXPECT_EQ(std::string(host.gameName.c_str()), "Bind game");
    EXPECT_EQ(std::string(host.comment.c_str()), "a comment");
    EXPECT_EQ(host.port, manager->GetInternalPort());
    EXPECT_EQ(std::string(host.guid.c_str()), std::string(manager->GetLocalGUIDText().c_str()));
    std::string ips;
    // The addresses are joined with commas as the script prints them. Their number depends on the
    // machine's network, so only an empty list is refused.
    for (const String& ip : host.IP)
        ips += (ips.empty() ? "" : ",") + std::string(ip.c_str());
    EXPECT_FALSE(ips.empty());
    // The script prints the number of hosts, then a line for each with its fields separated by
    // "|". Building the text from the native record checks that each managed field holds its own
    // value and not a neighbour's.
    EXPECT_EQ(ScriptText("Hosts"), "1\n" + std::string(host.useNat != 0 ? "1" : "0") + "|" + host.gameType.c_str() + "|Bind game|" +
                                       std::to_string(host.connectedPlayers) + "|" + std::to_string(host.playerLimit) + "|" + ips + "|" +
                                       std::to_string(host.port) + "|" + (host.passwordProtected ? "1" : "0") + "|a comment|" +
                                       host.guid.c_str());
    RunScript("Clear");
    EXPECT_EQ(ScriptText("Hosts"), "0");
    RunScript("Unregister");
    EXPECT_FALSE(master->IsRegistered());
    // The command is appended, and the temporary stream closes at the end of the statement, so the
    // text is on disk before the join waits for the Python program to end.
    std::ofstream(folder.Path() + "/commands", std::ios::app) << "stop\n";
    server.join();
    EXPECT_EQ(served.exitCode, 0) << served.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
