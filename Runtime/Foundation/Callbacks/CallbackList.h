#pragma once
// A fixed-capacity list of callbacks of one signature. An entry registered with user data
// receives it as its first argument. Lists live in static storage and are usable before
// main (they are constant-initialised).
//
// Registration and removal may happen on any thread while another thread fires the list
// (the log list is fired by every thread that logs): each change takes the list's lock,
// and Invoke reads every entry as one unit under it, releasing it before the call. Invoke
// re-reads the count before each call, so an entry registered during a pass runs in that
// pass; an entry removed during a pass shifts the later ones down, so the entry moving
// into the current index is skipped for this pass.
//
// Because an entry is called after the lock is released, a list fired on another thread
// may still be running an entry when Unregister returns: whatever the entry's user data
// points to must outlive the threads that fire the list, or be unregistered only while
// they cannot fire it.

#include <atomic>
#include <cstdint>

namespace morix
{
class CallbackListBase
{
public:
    static constexpr uint32_t kMaxCallback = 64;
    static constexpr uint32_t kSlotCount = kMaxCallback + 1;

    using AnyFunction = void (*)();
    struct Entry
    {
        AnyFunction function = nullptr;
        void* userData = nullptr;
        bool hasUserData = false;
    };

    constexpr CallbackListBase() = default;
    CallbackListBase(const CallbackListBase&) = delete;
    CallbackListBase& operator=(const CallbackListBase&) = delete;

    void Clear();
    uint32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }
    bool IsEmpty() const { return GetCount() == 0; }
    // A copy of entry index, taken under the lock; false at or past the count.
    bool ReadEntry(uint32_t index, Entry& out) const;

protected:
    // False when the list is full ("Callback registration failed. Increase kMaxCallback.")
    // or, for the unique form, when the entry is already present.
    bool RegisterEntry(AnyFunction function, void* userData, bool hasUserData, bool unique);
    bool UnregisterEntry(AnyFunction function, void* userData);
    bool ContainsEntry(AnyFunction function, void* userData) const;

private:
    void LockList() const;
    void UnlockList() const;

    Entry m_Entries[kSlotCount] = {};
    std::atomic<uint32_t> m_Count{0};
    mutable std::atomic<bool> m_Locked{false};
};

template<class Signature>
class CallbackList;

template<class... Args>
class CallbackList<void(Args...)> : public CallbackListBase
{
public:
    using Function = void (*)(Args...);
    using FunctionWithUserData = void (*)(void*, Args...);

    constexpr CallbackList() = default;

    bool Register(Function function) { return RegisterEntry(Erase(function), nullptr, false, false); }
    bool Register(FunctionWithUserData function, void* userData) { return RegisterEntry(Erase(function), userData, true, false); }
    bool RegisterUnique(Function function) { return RegisterEntry(Erase(function), nullptr, false, true); }
    bool RegisterUnique(FunctionWithUserData function, void* userData) { return RegisterEntry(Erase(function), userData, true, true); }
    bool Unregister(Function function) { return UnregisterEntry(Erase(function), nullptr); }
    bool Unregister(FunctionWithUserData function, void* userData) { return UnregisterEntry(Erase(function), userData); }
    bool Contains(Function function) const { return ContainsEntry(Erase(function), nullptr); }
    bool Contains(FunctionWithUserData function, void* userData) const { return ContainsEntry(Erase(function), userData); }

    void Invoke(Args... args) const
    {
        Entry entry;
        for (uint32_t i = 0; ReadEntry(i, entry); ++i)
        {
            if (entry.hasUserData)
                reinterpret_cast<FunctionWithUserData>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<Function>(entry.function)(args...);
        }
    }

private:
    template<class F>
    static AnyFunction Erase(F function)
    {
        return reinterpret_cast<AnyFunction>(function);
    }
};
} // namespace morix
