/*
 * Checks the registry in which native plug-ins publish and look up interfaces by an identifier of
 * two 64-bit halves, and the graphics interface found there. Registry entries are process-wide and
 * are not removed by these tests, so each test uses identifiers of its own. The handler tests work
 * on the engine's shared device event list, so they measure against the count found at the start
 * and take their handlers out again.
 */
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/GfxDevice/Plugins/GraphicsPluginInterface.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(PluginInterfaceRegistry, TheFirstRegistrationStaysAndNullIsStored)
{
    int first = 0;
    int second = 0;
    MorixPluginInterfaces* table = GetPluginInterfaceTable();
    const uint64_t identifier[2] = {0x1234, 0x5678};
    // This needs an identifier that nobody in the process has registered yet, since a first
    // registration stays.
    EXPECT_EQ(table->GetInterface(identifier), nullptr);
    table->RegisterInterface(identifier, &first);
    // The split form names the same key as the array form: element 0 is the first argument and
    // element 1 the second.
    table->RegisterInterfaceSplit(0x1234, 0x5678, &second);
    EXPECT_EQ(table->GetInterfaceSplit(0x1234, 0x5678), &first) << "the first pointer wins";
    EXPECT_EQ(table->GetInterfaceSplit(0x5678, 0x1234), nullptr) << "the halves keep their order";

    // A null registration reads back null and keeps the identifier from later ones.
    table->RegisterInterfaceSplit(0x99, 0x1, nullptr);
    // A lookup returns null both for a stored null and for an unknown key; Contains is what
    // separates the two.
    EXPECT_TRUE(PluginInterfaceRegistry::Contains(0x99, 0x1));
    table->RegisterInterfaceSplit(0x99, 0x1, &second);
    EXPECT_EQ(table->GetInterfaceSplit(0x99, 0x1), nullptr);

    // No identifier: nothing found, nothing stored.
    EXPECT_EQ(table->GetInterface(nullptr), nullptr);
    table->RegisterInterface(nullptr, &first);
}

// Keys compare high first, both halves unsigned: neighbours across the halves' boundary and
// keys past the signed range stay apart.
TEST(PluginInterfaceRegistry, KeysDifferingInEitherHalfAreDistinct)
{
    int values[4] = {};
    // The first two keys are neighbours when the halves are read as one 128-bit number. In a
    // signed comparison 0x8000000000000000 would be the smallest value and sort below 1; unsigned,
    // it directly follows 0x7FFFFFFFFFFFFFFF.
    const uint64_t keys[4][2] = {{1, 0xFFFFFFFFFFFFFFFFull}, {2, 0}, {0x8000000000000000ull, 5}, {0x7FFFFFFFFFFFFFFFull, 5}};
    for (int i = 0; i < 4; ++i)
        PluginInterfaceRegistry::Add(keys[i], &values[i]);
    // The lookups start after the last insertion, so an entry that a later key pushed out of place
    // or overwrote would be noticed.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PluginInterfaceRegistry::Find(keys[i]), &values[i]) << i;
}

TEST(GraphicsPluginInterface, IsRegisteredUnderItsIdentifierInTableOrder)
{
    // The registry stores untyped pointers, so the identifier is the only thing that ties this
    // cast to the right table type.
    auto* table = static_cast<const GraphicsPluginInterfaceTable*>(
        PluginInterfaceRegistry::FindByHalves(kGraphicsPluginInterfaceHigh, kGraphicsPluginInterfaceLow));
    ASSERT_EQ(table, &GetGraphicsPluginInterfaceTable());
    // Plug-ins call through these members, so each has to hold its own function; two swapped
    // entries would still be found under the identifier but call the wrong one.
    EXPECT_EQ(table->GetDeviceKind, &GraphicsPluginInterface::GetDeviceKind);
    EXPECT_EQ(table->AddDeviceEventHandler, &GraphicsPluginInterface::AddDeviceEventHandler);
    EXPECT_EQ(table->RemoveDeviceEventHandler, &GraphicsPluginInterface::RemoveDeviceEventHandler);
    EXPECT_EQ(table->AllocateEventCodes, &GraphicsPluginInterface::AllocateEventCodes);
}

TEST(GraphicsPluginInterface, EventCodesCountFromNineAndTheKindFollowsTheAnnouncement)
{
    RegisterGraphicsPluginInterface();
    // The call returns the counter after adding the requested number: 9 + 4 = 13, then 13 + 4 =
    // 17. The exact values need the counter to stand at nine here.
    EXPECT_EQ(GraphicsPluginInterface::AllocateEventCodes(4), 13u);
    EXPECT_EQ(GraphicsPluginInterface::AllocateEventCodes(4), 17u);
    EXPECT_EQ(GraphicsPluginInterface::GetDeviceKind(), 4);
    SetGraphicsPluginDeviceKind(GfxDeviceRenderer::OpenGLCore);
    EXPECT_EQ(GraphicsPluginInterface::GetDeviceKind(), 17);
    // The announced kind is global, so it is set to the null renderer again for whatever runs
    // next.
    SetGraphicsPluginDeviceKind(GfxDeviceRenderer::Null);
}

std::vector<std::string> s_HandlerCalls;
void HandlerA(int32_t event) { s_HandlerCalls.push_back("A" + std::to_string(event)); }
void HandlerB(int32_t event) { s_HandlerCalls.push_back("B" + std::to_string(event)); }
void CountingHandler(int32_t) {}

// Removal takes the first entry of the function only; the rest keep their order.
TEST(GraphicsPluginInterface, HandlersAreAppendedAndTheFirstMatchIsRemoved)
{
    s_HandlerCalls.clear();
    auto& list = GetEngineCallbacks().graphicsDeviceEvent;
    // Other code may already have handlers in this list, so the checks use differences and not
    // absolute counts.
    const uint32_t before = list.GetCount();
    GraphicsPluginInterface::AddDeviceEventHandler(&HandlerA);
    GraphicsPluginInterface::AddDeviceEventHandler(&HandlerB);
    GraphicsPluginInterface::AddDeviceEventHandler(&HandlerA);
    // The list holds A, B, A at this point; dropping the first A leaves B, A, which the calls
    // below show as "B0", "A0".
    GraphicsPluginInterface::RemoveDeviceEventHandler(&HandlerA);
    EXPECT_EQ(list.GetCount(), before + 2);
    list.Invoke(0);
    EXPECT_EQ(s_HandlerCalls, (std::vector<std::string>{"B0", "A0"}));
    GraphicsPluginInterface::RemoveDeviceEventHandler(&HandlerA);
    GraphicsPluginInterface::RemoveDeviceEventHandler(&HandlerB);
    // The second removal of B finds no entry and must leave the list as it is, otherwise the final
    // count would fall below the starting one.
    GraphicsPluginInterface::RemoveDeviceEventHandler(&HandlerB);
    EXPECT_EQ(list.GetCount(), before);
}

TEST(GraphicsPluginInterface, ANullHandlerAndAFullListAreRefused)
{
    auto& list = GetEngineCallbacks().graphicsDeviceEvent;
    const uint32_t before = list.GetCount();
    {
        test::LogCapture log;
        GraphicsPluginInterface::AddDeviceEventHandler(nullptr);
        EXPECT_EQ(list.GetCount(), before);
        // The refusal is reported once and the list is unchanged.
        EXPECT_EQ(log.Records().size(), 1u);
    }
    // Fills whatever slots are left. The loop ends only because each accepted handler raises the
    // count by one.
    while (list.GetCount() < CallbackListBase::kSlotCount)
        GraphicsPluginInterface::AddDeviceEventHandler(&CountingHandler);
    {
        test::LogCapture log;
        GraphicsPluginInterface::AddDeviceEventHandler(&HandlerA);
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_EQ(list.GetCount(), CallbackListBase::kSlotCount);
    EXPECT_FALSE(list.Contains(&HandlerA));
    // Each pass takes out one copy of the filler until the starting count is reached, so handlers
    // that were there earlier stay registered.
    while (list.GetCount() > before)
        GraphicsPluginInterface::RemoveDeviceEventHandler(&CountingHandler);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
