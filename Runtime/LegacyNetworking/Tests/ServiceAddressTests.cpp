// Service addresses resolved on first use through the session layer's name look-up, and the
// dotted text of a system address.
#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

#include <string>

#include "Runtime/LegacyNetworking/ServiceAddress.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

// Tests two functions against the system's real resolver: ResolveServiceAddress, which fills in a
// SystemAddress whose binaryAddress is zero, and LookupHostNameText, which answers dotted text.
// The difference in GetHostLookupCount shows how many look-ups a call made, and a LogCapture shows
// whether the caller's message was logged. Tests that need "localhost" skip themselves where the
// resolver lacks it; failing names end in ".invalid".
constexpr char kMessage[] = "Cannot resolve the test service, check the name.";

// A root without /etc/hosts knows no "localhost": the system's resolver is asked directly.
bool SystemKnowsLocalhost()
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    freeaddrinfo(found);
    return true;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and must
// leave the test body itself.
#define MORIX_SKIP_WITHOUT_LOCALHOST()                                                                                                     \
    if (!SystemKnowsLocalhost())                                                                                                           \
    GTEST_SKIP() << "this system's resolver does not know \"localhost\" (no /etc/hosts)"

// A zero binaryAddress marks the address as still to be resolved; the port is set beforehand and
// has to survive the look-up.
peernet::SystemAddress Unresolved(uint16_t port)
{
    peernet::SystemAddress address;
    address.binaryAddress = 0;
    address.port = port;
    return address;
}

TEST(ResolveServiceAddress, LocalhostResolvesToLoopbackAndKeepsThePort)
{
    MORIX_SKIP_WITHOUT_LOCALHOST();
    peernet::SystemAddress address = Unresolved(50005);
    test::LogCapture log;
    // The counter belongs to the whole process, so the checks use its growth from here and not its
    // absolute value.
    const uint64_t lookups = peernet::GetHostLookupCount();
    ResolveServiceAddress(address, "localhost", "unused.invalid", kMessage);
    EXPECT_EQ(peernet::GetHostLookupCount(), lookups + 1) << "one look-up, of the first name only";
    EXPECT_EQ(std::string(SystemAddressToString(address).c_str()), "127.0.0.1");
    EXPECT_EQ(address.port, 50005);
    EXPECT_FALSE(log.Contains(kMessage));
    // Resolved once: a second call looks nothing up.
    ResolveServiceAddress(address, "localhost", nullptr, kMessage);
    EXPECT_EQ(peernet::GetHostLookupCount(), lookups + 1);
}

TEST(ResolveServiceAddress, UnknownNameLogsTheCallersMessageAndLeavesTheAddress)
{
    peernet::SystemAddress address = Unresolved(10737);
    test::LogCapture log;
    ResolveServiceAddress(address, "no-such-service.invalid", nullptr, kMessage);
    EXPECT_TRUE(log.Contains(kMessage));
    EXPECT_EQ(address.binaryAddress, 0u);
    EXPECT_EQ(address.port, 10737);
}

TEST(ResolveServiceAddress, AnAddressAlreadySetIsNotLookedUp)
{
    peernet::SystemAddress address = Unresolved(23466);
    ASSERT_TRUE(address.SetBinaryAddress("10.1.2.3"));
    test::LogCapture log;
    const uint64_t lookups = peernet::GetHostLookupCount();
    ResolveServiceAddress(address, "no-such-service.invalid", nullptr, kMessage);
    EXPECT_EQ(peernet::GetHostLookupCount(), lookups);
    EXPECT_FALSE(log.Contains(kMessage));
    EXPECT_EQ(std::string(SystemAddressToString(address).c_str()), "10.1.2.3");
}

TEST(LookupHostNameText, AnswersTheDottedAddressOfLocalhost)
{
    MORIX_SKIP_WITHOUT_LOCALHOST();
    String dotted("stale");
    EXPECT_TRUE(LookupHostNameText("localhost", dotted));
    EXPECT_EQ(std::string(dotted.c_str()), "127.0.0.1");
}

TEST(LookupHostNameText, AnswersTheDottedAddressOrNone)
{
    // The old text makes it visible that a failed look-up empties the output and does not just
    // leave it alone.
    String dotted("stale");
    EXPECT_FALSE(LookupHostNameText("no-such-service.invalid", dotted));
    EXPECT_TRUE(dotted.empty());
    EXPECT_TRUE(LookupHostNameText("192.168.3.4", dotted)) << "a dotted text is its own answer";
    EXPECT_EQ(std::string(dotted.c_str()), "192.168.3.4");
}
} // namespace MORIX_TEST_LOCAL
