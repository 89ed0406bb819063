// "MorixEngine.Diagnostics.PlayerConnection::SendFile": the player has no editor connection to
// send a file over, so the call does nothing, throws nothing and logs nothing, whatever it is
// given. Any thread.

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
namespace
{
void PlayerConnection_SendFile(MonoString*, MonoArray*) {}

#define MORIX_PLAYER_CONNECTION_CALLS(CALL) CALL("Diagnostics.PlayerConnection", SendFile, PlayerConnection_SendFile)
MORIX_DEFINE_BINDING_TABLES(kPlayerConnection, MORIX_PLAYER_CONNECTION_CALLS)
} // namespace

void RegisterPlayerConnectionBindings() { RegisterInternalCallTable(kPlayerConnectionNames, kPlayerConnectionFunctions); }
} // namespace morix
