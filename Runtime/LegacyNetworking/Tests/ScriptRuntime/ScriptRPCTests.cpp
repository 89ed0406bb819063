// Remote procedure calls into scripts on the real scripting runtime: [RPC] methods of the test
// scripts (NetworkCalls.cs) packed from managed argument arrays as a script hands them over and
// invoked from streams, every parameter kind, the refusals with their texts, two scripts on one
// object, coroutine results, and hostile arriving streams.
#include "Runtime/LegacyNetworking/ScriptRPC.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using peernet::BitStream;

// The copy is in whole bytes, so it cannot show how many bits of the last byte are in use. Tests
// that care check GetNumberOfBitsUsed as well: a packed bool is 1 bit but one byte here.
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Two digits make one byte, so "0000" is two bytes or 16 bits. The bound i + 1 < size drops an odd
// last digit silently, and std::stoul throws on a pair that does not start with a hex digit.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One object named Target with one RPCTarget script. What a call did is seen through the script
// log, and taking the log empties it, so a test has to take it after one call and before the next
// or the entries run together.
class ScriptRPCTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        target = Make("Target");
        script = AddScript(target, "RPCTarget");
        ASSERT_NE(script, nullptr);
        // Drops whatever was logged while the script was being added, since the tests compare the
        // whole log for equality.
        test::TakeScriptLog();
    }

    // The argument sets are built by managed code and picked by name, so the packer gets boxed
    // values in an object array just as from a script. A new set needs a case in
    // RPCArguments.Make.
    static MonoArray* Arguments(const char* which)
    {
        return reinterpret_cast<MonoArray*>(test::CallScriptMethod(test::kTestScriptsSlot, "", "RPCArguments", "Make", {S(which)}));
    }

    // Packs on the target, then runs the call from the packed bytes; the script log.
    std::string RoundTrip(const char* method, const char* arguments, const uint64_t* timestamp = nullptr,
                          const NetworkViewID& viewID = NetworkViewID::MakeAllocatedID(9))
    {
        // The text "(not packed)" keeps a refused send apart from a call that ran and logged
        // nothing, which gives an empty string.
        BitStream stream;
        if (!PackRPCForGameObject(*target, method, stream, Arguments(arguments), nullptr))
            return "(not packed)";
        // The arriving stream is rebuilt from whole bytes, so the reader sees the padding too: a
        // bool packed as 1 bit arrives in a stream of 8 bits and must still be accepted.
        BitStream arriving(stream.GetData(), stream.GetNumberOfBytesUsed());
        InvokeRPCOnGameObject(*target, method, arriving, SystemAddress(), viewID, timestamp, nullptr);
        return test::TakeScriptLog();
    }

    // Runs a call from the given bytes on the target.
    std::string Arrive(const char* method, const std::vector<uint8_t>& bytes, GameObject* on = nullptr)
    {
        // Skips the packer, so a test can feed bytes that no sender would produce. The call
        // carries no timestamp and goes to the fixture's target unless another object is given.
        BitStream arriving(bytes.data(), bytes.size());
        InvokeRPCOnGameObject(on != nullptr ? *on : *target, method, arriving, SystemAddress(), NetworkViewID::MakeAllocatedID(9), nullptr,
                              nullptr);
        return test::TakeScriptLog();
    }

    GameObject* target = nullptr;
    // Kept for its instance ID: an exception in a call is logged against the script, whereas
    // packing refusals are logged against the object passed as context.
    MonoBehaviour* script = nullptr;
};

TEST_F(ScriptRPCTest, EveryParameterKindArrivesAsItWasSent)
{
    struct Row
    {
        const char* method;
        const char* arguments;
        std::string log;
    };
    // The string row counts characters, not bytes: the accented letter takes two UTF-8 bytes, so
    // the text is six bytes long but logs 5.
    const std::vector<Row> rows = {
        {"TakeBool", "bool", "bool:True"},
        {"TakeInt", "int", "int:-123456789"},
        {"TakeFloat", "float", "float:2.5"},
        {"TakeString", "string", "string:5:h\xC3\xA9llo"},
        {"TakePlayer", "player", "player:3"},
        {"TakeVector3", "vector3", "vector3:(1.5,-2,3.25)"},
        {"TakeQuaternion", "quaternion", "quaternion:(0.5,-0.5,0.25,0.75)"},
        {"TakeMix", "mix", "mix:7,0.125,(1,2,3)"},
        {"TakeInts", "ints", "ints:3"},
        {"TakeArrays", "arrays", "arrays:TFT|0 255 |1 -2 3 |0.5 |1 -1 |AllocatedID: 0;|(1,2,3)|(0,0,0,1)(1,0,0,0)"},
    };
    for (const Row& row : rows)
    {
        // A fresh capture for each row, so a message from one row cannot fail the next. The call
        // has to come before the check that nothing was logged.
        test::LogCapture log;
        EXPECT_EQ(RoundTrip(row.method, row.arguments), row.log) << row.method;
        EXPECT_TRUE(log.Records().empty()) << row.method << ": " << (log.Records().empty() ? "" : log.Records()[0].message);
    }
}

// The message info is filled by the receiver: the stamp in seconds (-1 without one), the
// sender's player index (-1 for an address no record has) and the view.
TEST_F(ScriptRPCTest, TheMessageInfoIsTheOneExtraParameterAndIsFilledByTheReceiver)
{
    // The script declares an int and the info, but the sender supplies the int alone: 32 bits,
    // with nothing added for the second parameter.
    BitStream stream;
    ASSERT_TRUE(PackRPCForGameObject(*target, "TakeIntInfo", stream, Arguments("int"), nullptr));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 32u) << "the info does not travel";
    // In milliseconds: 1500 reaches the script as 1.5 seconds.
    const uint64_t timestamp = 1500;
    EXPECT_EQ(RoundTrip("TakeIntInfo", "int", &timestamp), "intinfo:-123456789 ts=1.5 sender=-1 view=AllocatedID: 9");
    NetworkViewID scene = NetworkViewID::MakeSceneID(4);
    scene.SetLevelPrefix(2);
    EXPECT_EQ(RoundTrip("TakeInfo", "none", nullptr, scene), "info:ts=-1 sender=-1 view=SceneID: 4 Level Prefix: 2");

    // A sender the slot's manager knows gets its index.
    NetworkManager* manager = test::ProduceForTest<NetworkManager>();
    // The sender's index is looked up through the manager in this slot, so it has to be in place
    // before the call below.
    SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
    NetworkPlayerRecord record;
    record.playerIndex = 5;
    record.address.SetBinaryAddress("10.1.2.3");
    record.address.port = 4000;
    manager->AddPlayer(record);
    // TakeInfo declares nothing but the info, so an empty stream is a complete call.
    BitStream empty;
    InvokeRPCOnGameObject(*target, "TakeInfo", empty, record.address, NetworkViewID::MakeAllocatedID(1), &timestamp, nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "info:ts=1.5 sender=5 view=AllocatedID: 1");
    // The slot is cleared before the manager is deleted, so it never points to a destroyed object.
    SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
    Object::Delete(manager);
}

// Expected bytes from Python's struct: big-endian int and floats, then an array's count
// (big-endian) and its elements in host order.
TEST_F(ScriptRPCTest, PackedStreamsHoldTheValuesInTheirStreamForms)
{
    // Five 32-bit values make the 160 bits: 7 is 00000007, 0.125 is 3e000000, and the vector
    // (1,2,3) is 3f800000 40000000 40400000.
    BitStream mix;
    ASSERT_TRUE(PackRPCForGameObject(*target, "TakeMix", mix, Arguments("mix"), nullptr));
    EXPECT_EQ(mix.GetNumberOfBitsUsed(), 160u);
    EXPECT_EQ(Bytes(mix), FromHex("000000073e0000003f8000004000000040400000"));
    // The count 3 is 00000003, but the element -2 is feffffff, its low byte first. The expected
    // text therefore holds for a little-endian host.
    BitStream ints;
    ASSERT_TRUE(PackRPCForGameObject(*target, "TakeInts", ints, Arguments("ints"), nullptr));
    EXPECT_EQ(ints.GetNumberOfBitsUsed(), 32u + 96u);
    EXPECT_EQ(Bytes(ints), FromHex("0000000301000000feffffff03000000"));
    BitStream flag;
    ASSERT_TRUE(PackRPCForGameObject(*target, "TakeBool", flag, Arguments("bool"), nullptr));
    EXPECT_EQ(flag.GetNumberOfBitsUsed(), 1u);
}

// The streams of an independent model (Fixtures/rpc_stream_model.py): what the sender packs
// for each argument set, bit for bit, and what the receiver makes of the model's own streams.
TEST_F(ScriptRPCTest, StreamsMatchTheModelBothWays)
{
    const test::ChildResult model = test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/rpc_stream_model.py"});
    ASSERT_EQ(model.exitCode, 0) << model.output;
    std::map<std::string, std::pair<uint32_t, std::string>> streams;
    std::istringstream lines(model.output);
    std::string name, hex;
    uint32_t bits = 0;
    // Each output line is a name, a bit count and the hex, split at white space. Reading stops at
    // the first line that does not fit this form.
    while (lines >> name >> bits >> hex)
        streams[name] = {bits, hex};
    struct Row
    {
        const char* method;
        const char* arguments;
        std::string log;
    };
    const std::vector<Row> rows = {
        {"TakeBool", "bool", "bool:True"},
        {"TakeInt", "int", "int:-123456789"},
        {"TakeFloat", "float", "float:2.5"},
        {"TakeString", "string", "string:5:h\xC3\xA9llo"},
        {"TakeString", "longString", "string:4095:xxxxxxxxxxxx"},
        {"TakePlayer", "player", "player:3"},
        {"TakeVector3", "vector3", "vector3:(1.5,-2,3.25)"},
        {"TakeQuaternion", "quaternion", "quaternion:(0.5,-0.5,0.25,0.75)"},
        {"TakeMix", "mix", "mix:7,0.125,(1,2,3)"},
        {"TakeInts", "ints", "ints:3"},
        {"TakeArrays", "arrays", "arrays:TFT|0 255 |1 -2 3 |0.5 |1 -1 |AllocatedID: 0;|(1,2,3)|(0,0,0,1)(1,0,0,0)"},
    };
    // Equal sizes together with the lookup of each row catch both a set the model lacks and one it
    // has but no row tests.
    ASSERT_EQ(streams.size(), rows.size());
    for (const Row& row : rows)
    {
        // Has to come before the operator[] below, which would insert an empty entry for a missing
        // name and hide the cause.
        ASSERT_TRUE(streams.count(row.arguments)) << row.arguments;
        const auto& [modelBits, modelHex] = streams[row.arguments];
        BitStream packed;
        ASSERT_TRUE(PackRPCForGameObject(*target, row.method, packed, Arguments(row.arguments), nullptr)) << row.method;
        EXPECT_EQ(packed.GetNumberOfBitsUsed(), modelBits) << row.arguments;
        EXPECT_EQ(Bytes(packed), FromHex(modelHex)) << row.arguments;
        // Reads the model's bytes, not the packed ones, so an error made alike in packing and
        // reading cannot cancel out.
        EXPECT_EQ(Arrive(row.method, FromHex(modelHex)), row.log) << row.arguments;
    }
}

TEST_F(ScriptRPCTest, RefusedCallsLogTheirTextAndPackNothing)
{
    struct Row
    {
        const char* method;
        const char* arguments;
        std::string text;
        // What went into the stream before the refusal (the caller drops the stream).
        uint32_t bits = 0;
    };
    // An info parameter counts as declared, hence "Expected 2" for TakeIntInfo although a caller
    // supplies one. The mixTwo row leaves 64 bits because the int and the float are written before
    // the third argument is found missing; the other rows are refused before anything is written.
    const std::vector<Row> rows = {
        {"TakeInt", "twoInts",
         "Sending RPC 'TakeInt' failed because the number of supplied parameters doesn't match the rpc declaration. Expected 1 but got 2 "
         "parameters."},
        {"TakeIntInfo", "none",
         "Sending RPC 'TakeIntInfo' failed because the number of supplied parameters doesn't match the rpc declaration. Expected 2 but got "
         "0 parameters."},
        {"TakeMix", "mixTwo",
         "Sending RPC 'TakeMix' failed because the number of supplied parameters doesn't match the RPC declaration. Expected 3 but got 2 "
         "parameters.",
         64},
        {"TakeInt", "floatForInt",
         "Sending RPC failed because 'TakeInt' parameter 0 didn't match the RPC declaration. Expected 'System.Int32' but got "
         "'System.Single'"},
        {"TakeVector3", "player",
         "Sending RPC failed because 'TakeVector3' parameter 0 didn't match the RPC declaration. Expected 'MorixEngine.Vector3' but got "
         "'MorixEngine.NetworkPlayer'"},
        {"TakeInt", "null", "Sending RPC failed because 'TakeInt' parameter 0 was null"},
        {"TakeStrings", "strings", "Sending RPC failed because 'TakeStrings' parameter 0 (System.String[]) is not supported."},
        {"TakeDouble", "double", "Sending RPC failed because 'TakeDouble' parameter 0 (System.Double) is not supported."},
        {"TakeByte", "byte", "Sending RPC failed because 'TakeByte' parameter 0 (System.Byte) is not supported."},
        {"Nope", "int", "RPC call failed because the function 'Nope' does not exist in the any script attached to'Target'"},
        {"NotMarked", "int",
         "RPC call failed because the function 'NotMarked' in 'RPCTarget' does not have the RPC attribute. You need to add the RPC "
         "attribute in front of the function declaration"},
    };
    for (const Row& row : rows)
    {
        test::LogCapture log;
        BitStream stream;
        EXPECT_FALSE(PackRPCForGameObject(*target, row.method, stream, Arguments(row.arguments), target)) << row.method;
        EXPECT_TRUE(log.ContainsFor(row.text, target->GetInstanceID()))
            << row.method << " " << row.arguments << ": " << (log.Records().empty() ? "" : log.Records()[0].message);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), row.bits) << row.method;
    }
    // Packing alone runs no script method, whether it is refused or not.
    EXPECT_EQ(test::TakeScriptLog(), "");

    // An argument array whose elements are values, not object references, is refused unread.
    test::LogCapture log;
    BitStream stream;
    MonoArray* values = reinterpret_cast<MonoArray*>(test::CallScriptMethod(test::kTestScriptsSlot, "", "RPCArguments", "NotObjects", {}));
    EXPECT_FALSE(PackRPCForGameObject(*target, "TakeInt", stream, values, target));
    EXPECT_TRUE(log.ContainsFor("Sending RPC 'TakeInt' failed because its arguments are not an array of objects", target->GetInstanceID()));
}

TEST_F(ScriptRPCTest, LongStringsAreLoggedAndArriveCut)
{
    test::LogCapture log;
    // An overlong string is not a refusal: the error is logged, packing still succeeds, and 4095
    // characters arrive.
    EXPECT_EQ(RoundTrip("TakeString", "longString"), "string:4095:xxxxxxxxxxxx");
    EXPECT_TRUE(log.Contains("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));
}

// Both scripts must accept what is sent; the call runs on the first script whose invocation
// succeeds, each reading from the same start.
TEST_F(ScriptRPCTest, TwoScriptsOnOneObject)
{
    AddScript(target, "RPCSecondTarget");
    BitStream once;
    ASSERT_TRUE(PackRPCForGameObject(*target, "TakeInt", once, Arguments("int"), nullptr));
    // Had both scripts written their argument, the stream would hold 64 bits.
    EXPECT_EQ(once.GetNumberOfBitsUsed(), 32u) << "packed by the first script only";
    {
        test::LogCapture log;
        BitStream refused;
        // The first script takes a float, but the second declares its TakeFloat with a string, and
        // that one mismatch refuses the whole send.
        EXPECT_FALSE(PackRPCForGameObject(*target, "TakeFloat", refused, Arguments("float"), nullptr));
        EXPECT_TRUE(log.Contains("Sending RPC failed because 'TakeFloat' parameter 0 didn't match the RPC declaration. Expected "
                                 "'System.String' but got 'System.Single'"));
    }
    EXPECT_EQ(RoundTrip("TakeInt", "int"), "int:-123456789");
    EXPECT_EQ(RoundTrip("OnlyHere", "int"), "only-here:-123456789");
    {
        test::LogCapture log;
        // The first script throws, so the second is tried. Both log the same number, which shows
        // that the read position is set back in between; otherwise the second would find the 32
        // bits already used.
        EXPECT_EQ(RoundTrip("Throws", "int"), "throws:-123456789 second-throws:-123456789");
        EXPECT_TRUE(log.ContainsFor("thrown by the call", script->GetInstanceID())) << "the exception names the throwing script";
    }
    // Arriving, the first script takes the float and the second is not asked.
    EXPECT_EQ(Arrive("TakeFloat", FromHex("40200000")), "float:2.5");
}

TEST_F(ScriptRPCTest, AMethodWithoutTheAttributeStopsTheCall)
{
    GameObject* other = Make("Other");
    // The order matters: the unmarked script comes first and RPCTarget, which could take the call,
    // second. The empty log shows that the search stops there and does not go on to the next
    // script.
    AddScript(other, "RPCUnmarkedTarget");
    AddScript(other, "RPCTarget");
    test::LogCapture log;
    EXPECT_EQ(Arrive("TakeInt", FromHex("00000005"), other), "");
    EXPECT_TRUE(log.Contains("RPC call failed because the function 'TakeInt' in 'RPCUnmarkedTarget' does not have the RPC attribute."));
    log.Clear();
    EXPECT_EQ(Arrive("Nope", FromHex("00000005"), other), "");
    EXPECT_TRUE(log.Contains("RPC call failed because the function 'Nope' does not exist in any script attached to'Other'"));
    log.Clear();
    MonoMethod* method = nullptr;
    // A Transform stands for a component that is not a script: the result is -1, and the error is
    // logged against the object passed as context.
    EXPECT_EQ(LookupRPCMethod(other->QueryComponent<Transform>(), "TakeInt", other, method), -1);
    EXPECT_TRUE(log.ContainsFor("RPC call failed because the observed object is not a script.", other->GetInstanceID()));
}

TEST_F(ScriptRPCTest, AnEnumeratorResultRunsAsACoroutine)
{
    test::ScriptFrames frames;
    // The part before the first yield runs within the invocation, so its entry is there at once.
    // The rest needs a frame.
    EXPECT_EQ(Arrive("Later", FromHex("00000003")), "later:3");
    frames.RunFrame();
    EXPECT_NE(test::TakeScriptLog().find("resumed"), std::string::npos);
}

// Streams that do not hold what the method declares fail the invocation, logged, with
// nothing run and no array made beyond what the stream holds.
TEST_F(ScriptRPCTest, HostileStreamsAreRefused)
{
    struct Row
    {
        const char* method;
        std::string hex;
        // The array refusal, logged before any array is made ("" for none).
        std::string refusal;
    };
    // The count is read as signed, so ffffffff is -1. 000003e8 is 1000 ints, or 32000 bits,
    // against 32 left. For 7fffffff the size is 68719476704 bits; in 32 bits that product would
    // wrap to -32 and pass a signed comparison. The TakeDouble row holds all 64 bits of its value
    // and fails for its type alone.
    const std::vector<Row> rows = {
        {"TakeInt", "0000", ""},             // 16 of 32 bits
        {"TakeMix", "000000073e000000", ""}, // the Vector3 missing
        {"TakeInts", "ffffffff", "of -1 elements: the call holds 0 bits"},
        {"TakeInts", "000003e801000000", "of 1000 elements: the call holds 32 bits"},
        {"TakeInts", "7fffffff", "of 2147483647 elements: the call holds 0 bits"}, // bytes past 32 bits
        {"TakeArrays", "c0", ""},                                                  // cut after the first bits
        {"TakeStrings", "0000000100000000", ""},                                   // arrays of strings are refused
        {"TakeDouble", "3ff0000000000000", ""},                                    // not a supported kind
        {"TakeQuaternion", "3f8000003f800000", ""}                                 // two of four floats
    };
    for (const Row& row : rows)
    {
        test::LogCapture log;
        // The empty script log shows that the method did not run, not even with the parameters
        // that could be read.
        EXPECT_EQ(Arrive(row.method, FromHex(row.hex)), "") << row.method << " " << row.hex;
        const std::string text = std::string("Failed to invoke arriving RPC method because the parameters didn't match the function "
                                             "declaration. '") +
                                 row.method + "' of 'RPCTarget'.";
        EXPECT_TRUE(log.Contains(text)) << row.method << " " << row.hex;
        if (!row.refusal.empty())
            EXPECT_TRUE(log.Contains("Refused an arriving RPC array " + row.refusal)) << row.hex;
    }
    // A text the stream does not hold arrives as null, as the call's other values do.
    EXPECT_EQ(Arrive("TakeString", FromHex("0010616263")), "string:null");
}

TEST_F(ScriptRPCTest, NetworkInstantiationReachesTheHierarchyDepthFirst)
{
    GameObject* parent = Make("Parent");
    AddScript(parent, "RPCInstantiated");
    GameObject* child = Make("Child", parent);
    AddScript(child, "RPCInstantiated");
    // This level tells the orders apart: depth first reaches Grandchild before Sibling, breadth
    // first would reach Sibling earlier.
    GameObject* grandchild = Make("Grandchild", child);
    AddScript(grandchild, "RPCInstantiated");
    GameObject* sibling = Make("Sibling", parent);
    AddScript(sibling, "RPCInstantiated");
    const uint64_t timestamp = 2250;
    DeliverOnNetworkInstantiate(*parent->QueryComponent<Transform>(), SystemAddress(), &timestamp);
    const std::string info = " ts=2.25 sender=-1 view=AllocatedID: 0";
    // One comparison of the whole log checks the order and that each script is called exactly
    // once.
    EXPECT_EQ(test::TakeScriptLog(), "instantiated:Parent" + info + " instantiated:Child" + info + " instantiated:Grandchild" + info +
                                         " instantiated:Sibling" + info);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
