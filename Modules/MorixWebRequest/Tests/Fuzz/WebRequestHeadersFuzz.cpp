// Hostile header bytes: the first part of the input as raw response text through ParseLines,
// the rest cut at NUL bytes into name and value pairs through SetChecked. What must hold: no
// read outside the bytes; a list filled only by these two holds one entry per name (ASCII case
// ignored); the accepted request headers, written by ToText and parsed back, give the same
// list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Modules/MorixWebRequest/WebRequestHeaders.h"

namespace
{
using namespace morix;

bool SameIgnoringCase(const String& a, const String& b)
{
    if (a.length() != b.length())
        return false;
    for (size_t i = 0; i < a.length(); ++i)
    {
        char x = a[i];
        char y = b[i];
        x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x;
        y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y + 32) : y;
        if (x != y)
            return false;
    }
    return true;
}

void CheckOneEntryPerName(const WebRequestHeaders& headers)
{
    for (size_t i = 0; i < headers.size(); ++i)
    {
        for (size_t k = i + 1; k < headers.size(); ++k)
        {
            if (SameIgnoringCase(headers[i].name, headers[k].name))
                std::abort();
        }
    }
}

void InitializeLayers(int argc, const char* const* argv) { InitializeFoundationLayer(argc, argv); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeLayers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const size_t split = data[0] % (size + 1);

    WebRequestHeaders response;
    response.ParseLines(text + 1, split > 0 ? split - 1 : 0);
    response.ParseLines(text, 0);
    CheckOneEntryPerName(response);

    WebRequestHeaders request;
    size_t position = split;
    while (position < size)
    {
        const void* nul = std::memchr(text + position, '\0', size - position);
        const size_t nameEnd = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
        const void* nul2 = nameEnd < size ? std::memchr(text + nameEnd + 1, '\0', size - nameEnd - 1) : nullptr;
        const size_t valueStart = nameEnd < size ? nameEnd + 1 : size;
        const size_t valueEnd = nul2 != nullptr ? static_cast<size_t>(static_cast<const char*>(nul2) - text) : size;
        const String name(text + position, nameEnd - position, kMemString);
        const String value(text + valueStart, valueEnd - valueStart, kMemString);
        request.SetChecked(name, value, true);
        position = valueEnd + 1;
    }
    CheckOneEntryPerName(request);

    // Accepted values hold no line break but a fold, and ParseLines skips the blanks after the
    // colon: the list reads back the same where no value starts with a blank or ends a fold.
    bool plain = true;
    for (const WebRequestHeader& entry : request)
    {
        if (!entry.value.empty() && (entry.value[0] == ' ' || std::memchr(entry.value.c_str(), '\r', entry.value.length()) != nullptr))
            plain = false;
    }
    if (plain)
    {
        const String written = request.ToText();
        WebRequestHeaders reread;
        reread.ParseLines(written.c_str(), written.length());
        if (reread.size() != request.size())
            std::abort();
        for (size_t i = 0; i < request.size(); ++i)
        {
            if (!(reread[i].name == request[i].name) || !(reread[i].value == request[i].value))
                std::abort();
        }
    }
    return 0;
}
