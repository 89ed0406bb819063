#pragma once
// How a lower layer calls up into a higher one, the same way everywhere. The lower layer
// declares a record (struct) of function pointers in its header, even where it asks one
// question only, and a pair Set<Name>(const <Name>* record) and const <Name>* Get<Name>().
// The upper module keeps its record in its own static storage, installs it in its
// registration and removes it in its clean-up with Set<Name>(nullptr), after checking that
// its own record is still the installed one. The lower layer keeps only
// the pointer, in an UpCallSlot in its source file, and answers as the record's header says
// when no record is installed or a member is null.
//
// The slot is constant-initialised (usable before main) and atomic, so a reader on any
// thread sees either the old record or the new one, whole. Replacing or removing a record
// does not wait for callers already inside it: a record stays valid until its owner's
// clean-up, after the threads that call it have stopped.

#include <atomic>
#include <type_traits>

namespace morix
{
// Pointer is the stored type, const Record*.
template<class Pointer>
class UpCallSlot
{
    static_assert(std::is_pointer_v<Pointer> && std::is_class_v<std::remove_pointer_t<Pointer>>,
                  "an up-call slot holds a pointer to a record");

public:
    constexpr UpCallSlot() = default;
    UpCallSlot(const UpCallSlot&) = delete;
    UpCallSlot& operator=(const UpCallSlot&) = delete;

    // Null removes.
    void Set(Pointer installed) { m_Installed.store(installed, std::memory_order_release); }
    Pointer Get() const { return m_Installed.load(std::memory_order_acquire); }

private:
    std::atomic<Pointer> m_Installed{nullptr};
};
} // namespace morix
