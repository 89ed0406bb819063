#pragma once
// Native code addresses that lie in code the managed runtime compiled, named by the runtime:
// the method, its full name with the signature, the image of its class and, where debug
// information has them, the source file and line. Any thread attached to the runtime or not:
// the lookup reads the runtime's code table of the current (else the root) domain.

namespace morix
{
struct ManagedFrameInfo;

// False when the runtime is not up or no compiled method holds the address.
bool ResolveManagedFrame(void* address, ManagedFrameInfo& info);
} // namespace morix
