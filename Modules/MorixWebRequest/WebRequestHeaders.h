#pragma once
// A list of HTTP header fields, in insertion order: a request's own headers and each
// response's. Lookup ignores ASCII case and goes front to back; a name keeps the case of its
// first addition. Filled only through Set and ParseLines, the list holds one entry per name.
//
//     WebRequestHeaders headers;
//     WebError error = headers.SetChecked(String("Accept"), String("text/html")); // 0, 32, 33 or 34
//     const String* value = headers.Find("accept");
//
// Threads: no lock. Request headers change only before the request is sent; response headers
// are filled on the transfer thread and read on the main thread once the body started.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"

namespace morix
{
struct WebRequestHeader
{
    String name{kMemWebRequest};
    String value{kMemWebRequest};
};

class WebRequestHeaders
{
public:
    WebRequestHeaders() = default;

    // The value of the first entry named so (ASCII case ignored), or null.
    const String* Find(const char* name, size_t length) const;
    const String* Find(const char* name) const;
    const String* Find(const String& name) const { return Find(name.c_str(), name.length()); }

    // No validation. An existing entry takes the value (replace) or gets ",value" appended.
    WebError Set(const String& name, const String& value, bool replace = true);
    // The request-header rules, then Set; the list is unchanged on 32, 33 and 34.
    WebError SetChecked(const String& name, const String& value, bool replace = true);

    // Adds the header lines of raw response text: lines without a colon are skipped, a
    // repeated name has its values joined with ",".
    void ParseLines(const char* text, size_t length);
    void ParseText(const char* text);

    // "name: value\r\n" per entry; empty for an empty list.
    String ToText() const;

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const WebRequestHeader& operator[](size_t index) const { return m_Entries[index]; }
    const WebRequestHeader* begin() const { return m_Entries.begin(); }
    const WebRequestHeader* end() const { return m_Entries.end(); }

private:
    WebRequestHeader* FindEntry(const char* name, size_t length);
    void Append(const char* name, size_t nameLength, const char* value, size_t valueLength);

    dynamic_array<WebRequestHeader> m_Entries{kMemWebRequest};
};

// The names scripts may not set, compared exactly (case-sensitive).
constexpr int kSystemRequestHeaderCount = 18;
extern const char* const kSystemRequestHeaders[kSystemRequestHeaderCount];
// The characters a header name may not hold besides controls, blanks and high bytes.
extern const char kHeaderSeparators[];

bool IsUserAgentHeader(const String& name);
bool IsValidHeaderName(const String& name);
bool IsValidHeaderValue(const String& value, bool allowComments);
// False for "Accept-Encoding", "Accept-Language" and "From" (ASCII case ignored).
bool HeaderValueAllowsComments(const String& name);
} // namespace morix
