#pragma once
// A once-guarded registration as a header compiled into several translation units would make
// it: each unit that includes this header runs the registration in its static initialiser
// (StaticObjectHolderTests.cpp and FastPropertyNameTests.cpp include it).

#include "Foundation/Startup/StaticObjectHolder.h"

namespace morix::test
{
inline bool g_SharedOnceFlag = false;
inline void* g_SharedPointer = reinterpret_cast<void*>(1);
inline int g_SharedRegistrations = 0;

inline void SharedInitialize(void*) {}
inline void SharedCleanup(void*) {}

namespace
{
const bool s_SharedRegistered = [] {
    const bool registered =
        RegisterOnce(g_SharedOnceFlag, &g_SharedPointer, &SharedInitialize, &SharedCleanup, kRuntimeInitializeOrderAfterDefault, nullptr);
    g_SharedRegistrations += registered ? 1 : 0;
    return registered;
}();
} // namespace
} // namespace morix::test
