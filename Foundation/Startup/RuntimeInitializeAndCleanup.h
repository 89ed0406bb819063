#pragma once
// The ordered start-up and clean-up registry. Static initialisers of every module register
// {initialise, clean-up} pairs before main; the process start-up runs the initialise
// functions sorted by order (lower first) and the process exit runs every clean-up
// function in reverse order, also for entries never initialised. The registry is a fixed
// array in static storage: it needs no allocation and works before the memory system.
// Main thread only (static initialisation, start-up, shutdown). Order values come from
// RuntimeInitializeOrder.h; each entry also keeps the source file that registered it.

#include <cstdint>

#include "Foundation/Startup/RegistrationSource.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"

namespace morix
{
using RuntimeInitializeFunction = void (*)(void* userData);
using RuntimeCleanupFunction = void (*)(void* userData);

// What a program may read back about one entry.
struct RuntimeInitializeEntryInfo
{
    const char* sourceFile = nullptr;
    int32_t order = 0;
    bool hasInitialize = false;
    bool initialized = false;
};

class RegisterRuntimeInitializeAndCleanup
{
public:
    static constexpr int kMaxEntries = 700;

    // Registers and returns the entry's ticket. A 701st entry logs
    // "RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d"
    // and ends the process with exit status 255.
    RegisterRuntimeInitializeAndCleanup(RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup,
                                        int32_t order = kRuntimeInitializeOrderDefault, void* userData = nullptr,
                                        RegistrationSource source = RegistrationSource());
    // The second form stores the ticket in the caller's variable as well.
    RegisterRuntimeInitializeAndCleanup(RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup, int32_t order, void* userData,
                                        uint64_t* ticketOut, RegistrationSource source = RegistrationSource());

    // Removes the entry again: a static object's destructor runs after the process entry
    // returned, from the C runtime's exit list.
    ~RegisterRuntimeInitializeAndCleanup() { Unregister(m_Ticket); }
    RegisterRuntimeInitializeAndCleanup(const RegisterRuntimeInitializeAndCleanup&) = delete;
    RegisterRuntimeInitializeAndCleanup& operator=(const RegisterRuntimeInitializeAndCleanup&) = delete;

    uint64_t GetTicket() const { return m_Ticket; }

    static uint64_t Register(RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup, int32_t order, void* userData,
                             RegistrationSource source = RegistrationSource());
    // A ticket that matches no entry changes nothing.
    static void Unregister(uint64_t ticket);
    static void Unregister(const uint64_t* ticketVariable) { Unregister(*ticketVariable); }

    static void ExecuteInitializations();
    static void ExecuteCleanup();
    static int GetCount();
    // Entries in the registry's current order; an index out of range gives an empty record.
    static RuntimeInitializeEntryInfo GetEntryInfo(int index);

private:
    uint64_t m_Ticket;
};

// The registry's storage and runs; the process has one (behind the static functions above),
// and tests may run private ones.
class RuntimeInitializeRegistry
{
public:
    constexpr RuntimeInitializeRegistry() = default;

    uint64_t Register(RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup, int32_t order, void* userData,
                      RegistrationSource source = RegistrationSource());
    void Unregister(uint64_t ticket);
    void ExecuteInitializations();
    void ExecuteCleanup();
    int GetCount() const { return m_Count; }
    RuntimeInitializeEntryInfo GetEntryInfo(int index) const;

private:
    struct Entry
    {
        int32_t order;
        void* userData;
        RuntimeInitializeFunction initialize;
        RuntimeCleanupFunction cleanup;
        uint64_t ticket;
        const char* sourceFile;
        bool initialized;
    };

    void SortByOrder();

    Entry m_Entries[RegisterRuntimeInitializeAndCleanup::kMaxEntries] = {};
    int m_Count = 0;
    uint64_t m_NextTicket = 0;
};

// The free-function forms the rest of the engine calls.
inline void ExecuteInitializations() { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
inline void ExecuteCleanup() { RegisterRuntimeInitializeAndCleanup::ExecuteCleanup(); }
} // namespace morix
