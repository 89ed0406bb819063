#include "Modules/MNET/WebSocket/WebSocketLibrary.h"

namespace morix
{
namespace
{
constinit FirstUseLibrary<WebSocketFunctions> s_Library = WebSocketLibraryNamed("libwebsockets.so.17");
// Every function null: what the callers see without the library.
const WebSocketFunctions s_NoLibrary{};
} // namespace

const WebSocketFunctions* WebSocketLibrary() { return s_Library.Get(); }

const WebSocketFunctions& Lws()
{
    const WebSocketFunctions* functions = s_Library.Get();
    return functions != nullptr ? *functions : s_NoLibrary;
}
} // namespace morix
