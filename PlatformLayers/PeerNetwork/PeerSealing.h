#pragma once
// The sealing of a secured connection (inside the layer only): a key exchange of two key pairs
// into one key per direction, and packets sealed with ChaCha20-Poly1305 under those keys. The
// form is stated in PeerNetwork.h.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace peernet::sealing
{
constexpr size_t kKeyBytes = 32;
constexpr size_t kCounterBytes = 8;
constexpr size_t kTagBytes = 16;

struct KeyPair
{
    uint8_t publicKey[kKeyBytes] = {};
    uint8_t secretKey[kKeyBytes] = {};
};

struct SessionKeys
{
    uint8_t receive[kKeyBytes] = {};
    uint8_t transmit[kKeyBytes] = {};
    uint64_t sendCounter = 0;
};

bool MakeKeyPair(KeyPair& pair);
// The requester takes the client's side of the exchange, the acceptor the server's.
bool DeriveSessionKeys(bool requester, const KeyPair& own, const uint8_t* remotePublicKey, SessionKeys& keys);
// The counter (big-endian), then the sealed bytes and their tag; the channel is bound in.
std::vector<uint8_t> Seal(SessionKeys& keys, uint8_t channel, const uint8_t* data, size_t length);
// False for anything that does not open under the keys on that channel.
bool Open(const SessionKeys& keys, uint8_t channel, const uint8_t* data, size_t length, std::vector<uint8_t>& plain);
} // namespace peernet::sealing
