#pragma once
// The typed argument pack of a managed call: at most 12 arguments, each with a type tag and
// the pointer the runtime receives for it. A value argument lives in the pack's own slot
// and its pointer aims at that slot (no boxing); a reference argument's pointer is the
// managed object itself; a structure or an out/ref argument's pointer is the caller's, and
// what it points to must outlive the call.
//
// The pack is a plain fixed-size value, kept on the caller's stack. A copy adds every
// argument again by its tag, so a copy's value pointers aim at its own slots and never into
// the pack it came from. The pack holds no GC handles: while it lives on the stack the
// collector finds its objects there (ManagedMethodCall keeps the objects of its copies).
//
// A 13th argument is a programming error: it is dropped with an error, and the pack is marked
// so that no call is made with it (the runtime would read the missing arguments past the
// pack). A pack belongs to one thread at a time.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class ManagedCallArgs
{
public:
    static constexpr int32_t kMaxArguments = 12;

    enum Tag : int32_t
    {
        kTagBool = 0,
        kTagInt = 1,
        kTagFloat = 2,
        kTagDouble = 3,
        kTagString = 4,
        kTagObject = 5,
        kTagStruct = 6,
        kTagArray = 7,
        kTagEnum = 8,
        kTagInt64 = 9,
        kTagIntPtr = 10,
        kTagUInt64 = 11,
        kTagOutRef = 12,
    };

    // No arguments; the argument pointers are cleared, the value slots and tags left as they are.
    ManagedCallArgs();
    ManagedCallArgs(const ManagedCallArgs& other);
    ManagedCallArgs& operator=(const ManagedCallArgs& other);

    void AddBool(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    // A new managed string of the UTF-8 text (NewManagedString).
    void AddString(const char* text);
    void AddManagedString(MonoString* managedString);
    void AddObject(MonoObject* object);
    void AddNullObject();
    // The runtime reads the value through the pointer.
    void AddStruct(void* value);
    void AddArray(MonoArray* array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(intptr_t value);
    void AddUInt64(uint64_t value);
    // The address of the caller's variable, which the method may write.
    void AddOutRef(void* variable);

    int32_t GetCount() const { return m_Count; }
    // More arguments were added than the pack holds: calls refuse it.
    bool HasOverflowed() const { return m_Overflowed; }
    Tag GetTag(int32_t index) const { return static_cast<Tag>(m_Tags[index]); }
    void* GetArgumentPointer(int32_t index) const { return m_Arguments[index]; }
    // The array handed to the runtime.
    void** GetArguments() { return m_Arguments; }
    bool GetBool(int32_t index) const;
    uint32_t GetUInt32(int32_t index) const;
    float GetFloat(int32_t index) const;
    double GetDouble(int32_t index) const;
    void* GetPointer(int32_t index) const;

    // Drops the arguments beyond the method's parameter count.
    void ClampToParamCount(MonoMethod* method);
    // The count equals the method's parameter count and every non-null object argument
    // derives from its parameter's class (interfaces not considered).
    bool MatchesSignature(MonoMethod* method) const;

private:
    bool HasRoom();
    void AddValue(Tag tag, const void* value, uint32_t size);
    void AddPointer(Tag tag, void* pointer);
    void CopyFrom(const ManagedCallArgs& other);

    uint64_t m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Tags[kMaxArguments];
    int32_t m_Count;
    bool m_Overflowed;
};
} // namespace morix
