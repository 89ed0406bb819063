// ENet and libsodium opened at their first use: every function of each table comes from its
// library (a round of sealing through libsodium's table opens what it sealed); a library that is
// missing or lacks a function gives no table and one error naming the feature and the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerLibraries.h"
#include "Tools/TestSupport/LogCapture.h"

namespace peernet
{
namespace MORIX_TEST_LOCAL
{
// Reads the table as a plain array of pointers, so a function added to it later is checked without
// a change here. That works only while the table holds nothing but pointers; a failure gives the
// member's position, counted from 0 in declaration order.
template<class Functions>
void ExpectEveryMemberSet(const Functions& functions)
{
    static_assert(sizeof(Functions) % sizeof(void*) == 0);
    std::vector<const void*> members(sizeof(Functions) / sizeof(void*));
    // Copying the bytes avoids casting the struct to a pointer array, which the aliasing rules do
    // not allow.
    std::memcpy(members.data(), &functions, sizeof(Functions));
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_NE(members[i], nullptr) << "member " << i;
}

TEST(PeerLibraries, TheLibrariesFillEveryFunctionOfTheirTables)
{
    // Capturing starts before either library is opened, so the check for no records at the end
    // covers both loads.
    morix::test::LogCapture capture;
    morix::FirstUseLibrary<EnetFunctions> enet = EnetLibraryNamed("libenet.so.7");
    // Fatal on failure, because the next line dereferences the table.
    ASSERT_NE(enet.Get(), nullptr);
    ExpectEveryMemberSet(*enet.Get());
    morix::FirstUseLibrary<SodiumFunctions> sodiumLibrary = SodiumLibraryNamed("libsodium.so.23");
    const SodiumFunctions* sodium = sodiumLibrary.Get();
    ASSERT_NE(sodium, nullptr);
    ExpectEveryMemberSet(*sodium);
    // The table's functions are libsodium's: a message sealed with one key opens with it again.
    ASSERT_GE(sodium->sodium_init(), 0);
    const unsigned char key[crypto_aead_chacha20poly1305_ietf_KEYBYTES] = {7};
    const unsigned char nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {1};
    // The terminating zero counts: sizeof gives 5, so the sealed buffer has 5 + 16 = 21 bytes, the
    // 16 being the authentication tag.
    const unsigned char message[] = "peer";
    unsigned char sealed[sizeof(message) + crypto_aead_chacha20poly1305_ietf_ABYTES];
    unsigned long long sealedLength = 0;
    // The first null and 0 are the additional data, the second null the secret nonce this
    // construction does not use. Decryption must get the same additional data, nonce and key, or
    // the tag does not verify and the call returns nonzero.
    ASSERT_EQ(
        sodium->crypto_aead_chacha20poly1305_ietf_encrypt(sealed, &sealedLength, message, sizeof(message), nullptr, 0, nullptr, nonce, key),
        0);
    unsigned char opened[sizeof(message)] = {};
    unsigned long long openedLength = 0;
    ASSERT_EQ(
        sodium->crypto_aead_chacha20poly1305_ietf_decrypt(opened, &openedLength, nullptr, sealed, sealedLength, nullptr, 0, nonce, key), 0);
    EXPECT_EQ(openedLength, sizeof(message));
    EXPECT_EQ(std::memcmp(opened, message, sizeof(message)), 0);
    EXPECT_TRUE(capture.Records().empty());
}

TEST(PeerLibraries, AMissingLibraryOrFunctionGivesNoTableAndOneErrorWithItsReason)
{
    struct Case
    {
        bool enet;
        const char* library;
        const char* feature;
        const char* reason;
    };
    // libm.so.6 does load but exports neither library's functions, so its rows reach the function
    // lookup, while the invented names fail at loading.
    const Case cases[] = {
        {true, "libmorix-no-such-enet.so.7", "The peer network is not available", "libmorix-no-such-enet.so.7 could not be loaded"},
        {true, "libm.so.6", "The peer network is not available", "libm.so.6 has no function enet_initialize"},
        {false, "libmorix-no-such-sodium.so.23", "Secured peer connections is not available",
         "libmorix-no-such-sodium.so.23 could not be loaded"},
        {false, "libm.so.6", "Secured peer connections is not available", "libm.so.6 has no function sodium_init"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // A fresh capture for each row keeps the count below to that row's messages.
        morix::test::LogCapture capture;
        if (c.enet)
        {
            morix::FirstUseLibrary<EnetFunctions> library = EnetLibraryNamed(c.library);
            EXPECT_EQ(library.Get(), nullptr);
            // Asked again, a failed library must still give null and must not log a second time:
            // two calls, one message.
            EXPECT_EQ(library.Get(), nullptr);
        }
        else
        {
            morix::FirstUseLibrary<SodiumFunctions> library = SodiumLibraryNamed(c.library);
            EXPECT_EQ(library.Get(), nullptr);
            EXPECT_EQ(library.Get(), nullptr);
        }
        const std::vector<std::string> messages = capture.Messages();
        // Fatal on failure, since messages[0] is read next.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.feature), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace peernet
