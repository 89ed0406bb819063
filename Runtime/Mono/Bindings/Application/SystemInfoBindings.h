#pragma once
// The internal calls of "MorixEngine.SystemInfo", registered by the core registrar its classes
// share with the coroutine's (the first of the table). Main thread, at boot.

namespace morix
{
void RegisterSystemInfoInternalCalls();
} // namespace morix
