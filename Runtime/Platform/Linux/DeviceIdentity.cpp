#include "Runtime/Platform/Linux/DeviceIdentity.h"

#include <dlfcn.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/FileUtilities.h"

namespace morix
{
namespace
{
constexpr int kMaxInterfaceRecords = 8192;
constexpr size_t kHardwareRecordSize = 16;
constexpr size_t kMachineIDSize = 16;
static_assert(sizeof(struct ifreq) == 40, "the interface query buffer holds 40-byte records");
static_assert(sizeof(sockaddr) == kHardwareRecordSize, "a hardware-address record is one sockaddr");

// The kept identifier: written once under the lock, never freed.
char* s_Identifier = nullptr;

// OpenSSL's digests are opened at the first digest rather than linked: libcrypto is the
// largest library a start would otherwise map and bind, for a digest few runs ask for.
struct CryptoFunctions
{
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_sha1) sha1 = nullptr;
    decltype(&EVP_Q_mac) mac = nullptr;
};
std::once_flag s_CryptoOpened;
CryptoFunctions s_Crypto;

template<class Function>
bool FindCryptoFunction(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

void OpenCrypto()
{
    void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    CryptoFunctions found;
    if (library == nullptr || !FindCryptoFunction(library, "EVP_Digest", found.digest) || !FindCryptoFunction(library, "EVP_md5", found.md5) ||
        !FindCryptoFunction(library, "EVP_sha1", found.sha1) || !FindCryptoFunction(library, "EVP_Q_mac", found.mac))
    {
        MORIX_LOG_ERROR("The digest library libcrypto.so.3 could not be opened: %s", library == nullptr ? dlerror() : "a function is missing");
        return;
    }
    s_Crypto = found;
}

// Null when the library could not be opened (logged once).
const CryptoFunctions* GetCrypto()
{
    std::call_once(s_CryptoOpened, &OpenCrypto);
    return s_Crypto.digest != nullptr ? &s_Crypto : nullptr;
}

Mutex& IdentifierMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

const char* KeepLocked(const String& identifier)
{
    char* kept = static_cast<char*>(MORIX_MALLOC(kMemPermanent, identifier.length() + 1));
    if (kept == nullptr)
        return "";
    std::memcpy(kept, identifier.c_str(), identifier.length() + 1);
    s_Identifier = kept;
    return kept;
}

bool IsHexDigits(const String& text)
{
    for (char c : text)
        if (HexDigitValue(c) < 0)
            return false;
    return true;
}

// The interface digest with the lock held; empty (and nothing kept) when the list fails.
const char* InterfaceDigestLocked()
{
    if (s_Identifier != nullptr)
        return s_Identifier;
    String digest;
    if (!ComputeInterfaceAddressDigest(digest))
        return "";
    return KeepLocked(digest);
}
} // namespace

bool ComputeInterfaceAddressDigest(String& digest)
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const size_t bufferSize = kMaxInterfaceRecords * sizeof(struct ifreq);
    auto* records = static_cast<struct ifreq*>(MORIX_MALLOC(kMemTempAlloc, bufferSize));
    struct ifconf list = {};
    list.ifc_len = static_cast<int>(bufferSize);
    list.ifc_req = records;
    if (probe < 0 || records == nullptr || ioctl(probe, SIOCGIFCONF, &list) < 0)
    {
        MORIX_LOG_ERROR("Error getting DUID: %s", std::strerror(errno));
        if (records != nullptr)
            MORIX_FREE(kMemTempAlloc, records);
        if (probe >= 0)
            close(probe);
        return false;
    }

    // The collected records reuse the front of the buffer: each lies before the next one read.
    auto* collected = reinterpret_cast<uint8_t*>(records);
    size_t collectedCount = 0;
    const int recordCount = list.ifc_len / static_cast<int>(sizeof(struct ifreq));
    for (int i = 0; i < recordCount && collectedCount < static_cast<size_t>(kMaxInterfaceRecords); ++i)
    {
        struct ifreq query = records[i];
        if (ioctl(probe, SIOCGIFFLAGS, &query) < 0)
        {
            MORIX_LOG_ERROR("Error getting flags for interface %s: %s", query.ifr_name, std::strerror(errno));
            continue;
        }
        if ((query.ifr_flags & ~IFF_LOOPBACK) == 0)
            continue;
        if (ioctl(probe, SIOCGIFHWADDR, &query) < 0)
        {
            MORIX_LOG_ERROR("Error getting hwaddr for interface %s: %s", query.ifr_name, std::strerror(errno));
            continue;
        }
        std::memcpy(collected + collectedCount * kHardwareRecordSize, &query.ifr_hwaddr, kHardwareRecordSize);
        ++collectedCount;
    }
    close(probe);

    uint8_t md5[16];
    const bool computed = ComputeMD5(collected, collectedCount * kHardwareRecordSize, md5);
    MORIX_FREE(kMemTempAlloc, records);
    if (!computed)
        return false;
    digest = BytesToHex(md5, sizeof md5);
    return true;
}

String DeviceIdentifierFromMachineIDText(const String& machineIDText)
{
    const String trimmed = TrimCharacters(machineIDText, String(" \t\r\n"));
    if (trimmed.empty())
        return String();
    // 32 hex digits are the machine ID's 16 bytes; any other text keys the digest as it is.
    uint8_t machineID[kMachineIDSize];
    const void* key = trimmed.c_str();
    size_t keySize = trimmed.length();
    if (trimmed.length() == 2 * kMachineIDSize && IsHexDigits(trimmed))
    {
        ParseHexBytes(trimmed.c_str(), kMachineIDSize, machineID);
        key = machineID;
        keySize = sizeof machineID;
    }
    uint8_t mac[32];
    if (!ComputeHMACSHA256(key, keySize, kPlayerApplicationID, sizeof kPlayerApplicationID, mac))
        return String();
    // A version-4 UUID of the first 16 bytes (RFC 4122 variant).
    mac[6] = static_cast<uint8_t>((mac[6] & 0x0F) | 0x40);
    mac[8] = static_cast<uint8_t>((mac[8] & 0x3F) | 0x80);
    return BytesToHex(mac, 16);
}

bool DeviceIdentifierFromMachineIDFiles(const char* firstPath, const char* secondPath, String& identifier)
{
    String text;
    if (!ReadTextFile(String(firstPath), text) && !ReadTextFile(String(secondPath), text))
        return false;
    identifier = DeviceIdentifierFromMachineIDText(text);
    return true;
}

const char* GetDeviceUniqueIdentifier()
{
    MutexLock lock(IdentifierMutex());
    if (s_Identifier != nullptr)
        return s_Identifier;
    String identifier;
    if (DeviceIdentifierFromMachineIDFiles("/etc/machine-id", "/var/lib/dbus/machine-id", identifier))
        return KeepLocked(identifier);
    return InterfaceDigestLocked();
}

const char* GetInterfaceAddressDigest()
{
    MutexLock lock(IdentifierMutex());
    return InterfaceDigestLocked();
}

String GetEth0MacAddress()
{
    FILE* file = std::fopen("/sys/class/net/eth0/address", "re");
    if (file == nullptr)
        return String();
    char line[256];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read)
        return String();
    line[std::strcspn(line, "\n")] = '\0';
    return String(line);
}

bool ComputeMD5(const void* data, size_t size, uint8_t digest[16])
{
    std::memset(digest, 0, 16);
    const CryptoFunctions* crypto = GetCrypto();
    unsigned int length = 16;
    return crypto != nullptr && crypto->digest(data, size, digest, &length, crypto->md5(), nullptr) == 1;
}

bool ComputeSHA1(const void* data, size_t size, uint8_t digest[20])
{
    std::memset(digest, 0, 20);
    const CryptoFunctions* crypto = GetCrypto();
    unsigned int length = 20;
    return crypto != nullptr && crypto->digest(data, size, digest, &length, crypto->sha1(), nullptr) == 1;
}

bool ComputeHMACSHA256(const void* key, size_t keySize, const void* data, size_t size, uint8_t digest[32])
{
    std::memset(digest, 0, 32);
    const CryptoFunctions* crypto = GetCrypto();
    size_t length = 0;
    return crypto != nullptr &&
           crypto->mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key, keySize, static_cast<const unsigned char*>(data), size, digest, 32,
                       &length) != nullptr &&
           length == 32;
}

String ComputeSHA1Hex(const void* data, size_t size)
{
    uint8_t digest[20];
    ComputeSHA1(data, size, digest);
    return BytesToHex(digest, sizeof digest);
}
} // namespace morix
