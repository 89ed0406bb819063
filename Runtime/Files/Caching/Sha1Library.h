#pragma once
// OpenSSL's SHA-1 as the download cache reaches it: opened at the first older-version folder
// name rather than linked, since libcrypto is among the largest libraries a start would
// otherwise map and bind, for a name few runs ask for. Private to the cache (and its tests).

#include <openssl/evp.h>

#include "Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
struct Sha1Functions
{
    decltype(&::EVP_Digest) EVP_Digest;
    decltype(&::EVP_sha1) EVP_sha1;
};

// The loader of the table from the library of the given name (the cache opens
// "libcrypto.so.3"; tests name others to see a missing library or function refused).
constexpr FirstUseLibrary<Sha1Functions> Sha1LibraryNamed(const char* libraryName)
{
    return FirstUseLibrary<Sha1Functions>(
        libraryName, "SHA-1 of cache folder names",
        {MORIX_FIRST_USE_FUNCTION(Sha1Functions, EVP_Digest, EVP_Digest), MORIX_FIRST_USE_FUNCTION(Sha1Functions, EVP_sha1, EVP_sha1)});
}
} // namespace morix
