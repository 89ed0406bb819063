#pragma once
// A fixed-capacity list of callbacks of one signature. An entry registered with user data
// receives it as its first argument. Lists live in static storage and are usable before
// main (they are constant-initialised).
//
// Registration and removal may happen on any thread while another thread fires the list
// (the log list is fired by every thread that logs): each change takes the list's lock,
// and Invoke reads every entry as one unit under it, releasing it before the call. Each
// registration gets a stamp larger than every earlier one, and a pass moves on to the first
// entry stamped after the one it called last: an entry registered during a pass runs in
// that pass, an entry removed during a pass (the running one, an earlier or a later one)
// makes no other entry miss it, and an entry removed before its turn is not called.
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
        // Ascending along the list; 0 in an empty slot.
        uint64_t stamp = 0;
    };

    constexpr CallbackListBase() = default;
    CallbackListBase(const CallbackListBase&) = delete;
    CallbackListBase& operator=(const CallbackListBase&) = delete;

    void Clear();
    uint32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }
    bool IsEmpty() const { return GetCount() == 0; }
    // A copy of entry index, taken under the lock; false at or past the count.
    bool ReadEntry(uint32_t index, Entry& out) const;
    // The first entry stamped after afterStamp (0: the first entry), taken under the lock;
    // false when there is none. position is where the search starts and, on success, the
    // entry's index: the entry sought is never after it, since entries only move down.
    bool ReadNextEntry(uint64_t afterStamp, uint32_t& position, Entry& out) const;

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
    uint64_t m_LastStamp = 0;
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
        uint32_t position = 0;
        for (uint64_t stamp = 0; ReadNextEntry(stamp, position, entry); stamp = entry.stamp, ++position)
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
