// Secured connections on libsodium: crypto_kx for the keys, ChaCha20-Poly1305 (IETF) per packet.
#include "PlatformLayers/PeerNetwork/PeerSealing.h"

#include "PlatformLayers/PeerNetwork/PeerLibraries.h"

#include <cstring>
#include <mutex>

#include "Foundation/Logging/Log.h"

namespace peernet::sealing
{
namespace
{
// Turns a key pair and the remote public key into one key per direction, then seals and opens
// single packets under those keys. MakeKeyPair comes first, DeriveSessionKeys second, and Seal and
// Open work on the SessionKeys it fills. Each sealed packet carries its own counter, from which
// both sides build the same nonce, so Open needs no memory of earlier packets. The started state
// of libsodium is the state shared by the whole process.
std::once_flag g_SodiumStarted;
bool g_SodiumReady = false;

bool SodiumReady()
{
    // The outcome of the first call is kept: a failed start is not tried again, and threads that
    // arrive meanwhile wait for it to finish.
    std::call_once(g_SodiumStarted, [] {
        // The library opens here, at the first key pair; without it secured connections are off.
        g_SodiumReady = SodiumLibrary() != nullptr && SodiumLibrary()->sodium_init() >= 0;
        if (!g_SodiumReady)
            MORIX_LOG_ERROR("The peer network could not start libsodium: secured connections are off.");
    });
    return g_SodiumReady;
}

// The key arrays go to libsodium as bare pointers, so a size that differs from the library's must
// stop the build.
static_assert(kKeyBytes == crypto_kx_PUBLICKEYBYTES && kKeyBytes == crypto_kx_SECRETKEYBYTES && kKeyBytes == crypto_kx_SESSIONKEYBYTES);
static_assert(kTagBytes == crypto_aead_chacha20poly1305_ietf_ABYTES);

// The counter fills the last 8 of the 12 nonce bytes, big-endian, after four zeros: 258 gives ten
// zero bytes, then 1 and 2.
void Nonce(uint64_t counter, uint8_t (&nonce)[crypto_aead_chacha20poly1305_ietf_NPUBBYTES])
{
    std::memset(nonce, 0, sizeof(nonce));
    for (int i = 0; i < 8; ++i)
        nonce[sizeof(nonce) - 1 - i] = static_cast<uint8_t>(counter >> (8 * i));
}
} // namespace

bool MakeKeyPair(KeyPair& pair) { return SodiumReady() && SodiumLibrary()->crypto_kx_keypair(pair.publicKey, pair.secretKey) == 0; }

bool DeriveSessionKeys(bool requester, const KeyPair& own, const uint8_t* remotePublicKey, SessionKeys& keys)
{
    if (!SodiumReady())
        return false;
    // Counting restarts only together with new keys; a counter used twice under one transmit key
    // would repeat a nonce.
    keys.sendCounter = 0;
    // The two sides must take opposite roles, since the client's transmit key is the server's
    // receive key.
    if (requester)
        return SodiumLibrary()->crypto_kx_client_session_keys(keys.receive, keys.transmit, own.publicKey, own.secretKey, remotePublicKey) ==
               0;
    return SodiumLibrary()->crypto_kx_server_session_keys(keys.receive, keys.transmit, own.publicKey, own.secretKey, remotePublicKey) == 0;
}

std::vector<uint8_t> Seal(SessionKeys& keys, uint8_t channel, const uint8_t* data, size_t length)
{
    // The increment is not atomic, so two threads must not seal with the same keys at once.
    const uint64_t counter = keys.sendCounter++;
    std::vector<uint8_t> sealed(kCounterBytes + length + kTagBytes);
    for (size_t i = 0; i < kCounterBytes; ++i)
        sealed[i] = static_cast<uint8_t>(counter >> (8 * (kCounterBytes - 1 - i)));
    uint8_t nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES];
    Nonce(counter, nonce);
    unsigned long long sealedLength = 0;
    // Keys exist only once the library opened; without it the frame carries no plain text.
    const SodiumFunctions* sodium = SodiumLibrary();
    if (sodium == nullptr)
        return sealed;
    sodium->crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data() + kCounterBytes, &sealedLength, data, length, &channel, 1, nullptr,
                                                      nonce, keys.transmit);
    return sealed;
}

bool Open(const SessionKeys& keys, uint8_t channel, const uint8_t* data, size_t length, std::vector<uint8_t>& plain)
{
    // The shortest valid packet is 8 + 16 = 24 bytes and opens to an empty text; the check also
    // keeps the subtractions below from wrapping.
    if (length < kCounterBytes + kTagBytes)
        return false;
    uint64_t counter = 0;
    for (size_t i = 0; i < kCounterBytes; ++i)
        counter = (counter << 8) | data[i];
    uint8_t nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES];
    Nonce(counter, nonce);
    // The output is sized before the tag is checked, so its content counts only when the result is
    // true.
    plain.resize(length - kCounterBytes - kTagBytes);
    unsigned long long plainLength = 0;
    const SodiumFunctions* sodium = SodiumLibrary();
    return sodium != nullptr &&
           sodium->crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plainLength, nullptr, data + kCounterBytes,
                                                             length - kCounterBytes, &channel, 1, nonce, keys.receive) == 0 &&
           plainLength == plain.size();
}
} // namespace peernet::sealing
