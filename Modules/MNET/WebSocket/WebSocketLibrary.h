#pragma once
// libwebsockets as the web-socket host reaches it: opened at the first host's creation rather
// than linked, since with the TLS and capability libraries it needs it is a cost every start of
// the player would otherwise pay for a feature few games use. Private to the host's sources.
//
// Threads: WebSocketLibrary from any thread (the first call opens it); the table is read-only
// afterwards.

#include <libwebsockets.h>

#include "Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
struct WebSocketFunctions
{
#define MORIX_LWS_FUNCTION(name) decltype(&::name) name = nullptr;
#include "Modules/MNET/WebSocket/WebSocketLibrary.inc"
#undef MORIX_LWS_FUNCTION
};

// The loader of the table from the library of the given name (the host opens
// "libwebsockets.so.17"; tests name others to see a missing library or function refused).
constexpr FirstUseLibrary<WebSocketFunctions> WebSocketLibraryNamed(const char* libraryName)
{
    return FirstUseLibrary<WebSocketFunctions>(libraryName, "Web-socket hosts",
                                               {
#define MORIX_LWS_FUNCTION(name) MORIX_FIRST_USE_FUNCTION(WebSocketFunctions, name, name),
#include "Modules/MNET/WebSocket/WebSocketLibrary.inc"
#undef MORIX_LWS_FUNCTION
                                               });
}

// The host's table; null without the library, logged once as an error with the loader's reason.
const WebSocketFunctions* WebSocketLibrary();
// The table once WebSocketLibrary has given it (every function null otherwise): for the calls
// made on a context, which exists only when the library opened.
const WebSocketFunctions& Lws();
} // namespace morix
