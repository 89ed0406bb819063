#pragma once
// dynamic_array<T>: the engine's growable array. Layout: element pointer, label, size and a
// capacity word whose bit 63 says the storage belongs to someone else. Such outside storage
// (made by WrapOutsideStorage, e.g. over a script-side array) is never freed or reallocated
// by the array; its first growth copies the elements into a new owned block. Growth by
// push_back doubles the capacity starting from 1.
//
// All storage comes from the memory system under the array's label, with the element
// type's alignment. Storage changes are out of line and shared between element types
// (DynamicArrayBase); the fast paths (push_back within capacity, indexing) are inline.
//
// Elements are constructed and destroyed properly. Types that are trivially copyable, or
// that declare `static constexpr bool kTriviallyRelocatable = true` (String, dynamic_array),
// are moved to new storage by a bitwise copy; other types by move construction.
//
// An array belongs to one thread at a time. Bad positions and impossible sizes are logged
// as errors and leave the array unchanged.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
template<class T>
inline constexpr bool kIsTriviallyRelocatable = std::is_trivially_copyable_v<T> || requires
{
    requires T::kTriviallyRelocatable;
};

// The element-type-independent part of dynamic_array: its fields and every storage change.
class DynamicArrayBase
{
public:
    static constexpr uint64_t kOutsideStorageBit = uint64_t(1) << 63;
    static constexpr uint64_t kCapacityMask = ~kOutsideStorageBit;

    // Moves count elements into raw storage and destroys the sources; null when a bitwise
    // copy is a valid move for the element type.
    using RelocateFunction = void (*)(void* destination, void* source, size_t count);

    size_t size() const { return static_cast<size_t>(m_Size); }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return static_cast<size_t>(m_Capacity & kCapacityMask); }
    bool HasOutsideStorage() const { return (m_Capacity & kOutsideStorageBit) != 0; }
    MemoryLabel GetLabel() const { return m_Label; }

protected:
    explicit DynamicArrayBase(MemoryLabel label) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}

    // The storage fields that a storage change replaces. The shared operations take and
    // return them by value, so that callers' arrays stay out of memory on the fast paths.
    struct StorageBlock
    {
        void* data;
        uint64_t capacityWord;
    };

    // Capacity 2 x c, or 1 from 0. Owned storage is reallocated (or relocated element by
    // element); outside storage is copied into a new owned block and left untouched. The
    // block comes back unchanged when the storage cannot be had.
    static StorageBlock Grow(StorageBlock block, MemoryLabel label, uint64_t size, size_t elementSize, size_t alignment,
                             RelocateFunction relocate);
    // The same with exactly the given capacity (not below the size, not 0).
    static StorageBlock SetCapacity(StorageBlock block, MemoryLabel label, uint64_t size, uint64_t capacity, size_t elementSize,
                                    size_t alignment, RelocateFunction relocate);
    static void FreeBlock(void* data, MemoryLabel label);

    bool ApplyCapacity(uint64_t capacity, size_t elementSize, size_t alignment, RelocateFunction relocate)
    {
        const StorageBlock block =
            SetCapacity(StorageBlock{m_Data, m_Capacity}, m_Label, m_Size, capacity, elementSize, alignment, relocate);
        if (block.capacityWord != capacity)
            return false;
        m_Data = block.data;
        m_Capacity = block.capacityWord;
        return true;
    }
    bool ApplyGrow(size_t elementSize, size_t alignment, RelocateFunction relocate)
    {
        const StorageBlock block = Grow(StorageBlock{m_Data, m_Capacity}, m_Label, m_Size, elementSize, alignment, relocate);
        if (block.capacityWord == m_Capacity)
            return false;
        m_Data = block.data;
        m_Capacity = block.capacityWord;
        return true;
    }
    // Moves owned storage to a block of the new label; outside storage just takes the label.
    bool ChangeLabel(MemoryLabel label, size_t elementSize, size_t alignment, RelocateFunction relocate);
    // Frees owned storage (elements must already be destroyed) and forgets any storage.
    void FreeStorage()
    {
        if (m_Data != nullptr && !HasOutsideStorage())
            FreeBlock(m_Data, m_Label);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    static void ReportBadPosition(const char* operation, size_t position, size_t size);
    static void ReportBadCount(const char* operation, size_t count);

    void* m_Data;
    MemoryLabel m_Label;
    uint64_t m_Size;
    uint64_t m_Capacity;
};

namespace dynamic_array_detail
{
template<class T>
void RelocateByMove(void* destination, void* source, size_t count)
{
    T* to = static_cast<T*>(destination);
    T* from = static_cast<T*>(source);
    for (size_t i = 0; i < count; ++i)
    {
        ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
        from[i].~T();
    }
}

template<class T>
constexpr DynamicArrayBase::RelocateFunction GetRelocateFunction()
{
    if constexpr (kIsTriviallyRelocatable<T>)
        return nullptr;
    else
        return &RelocateByMove<T>;
}
} // namespace dynamic_array_detail

template<class T>
class dynamic_array : public DynamicArrayBase
{
public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    // The array holds no pointer into itself.
    static constexpr bool kTriviallyRelocatable = true;

    explicit dynamic_array(MemoryLabel label = kMemDynamicArray) : DynamicArrayBase(label) {}
    dynamic_array(const T* first, const T* last, MemoryLabel label = kMemDynamicArray) : DynamicArrayBase(label) { assign(first, last); }
    // The copy takes the source's label and owns exactly-sized storage.
    dynamic_array(const dynamic_array& other) : DynamicArrayBase(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(const dynamic_array& other, MemoryLabel label) : DynamicArrayBase(label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept : DynamicArrayBase(other.m_Label) { TakeStorage(other); }
    ~dynamic_array() { ReleaseStorage(); }

    // Assignment keeps this array's label.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        // Owned storage changes hands only between arrays of one label: it must be freed
        // under the label it was allocated with. Otherwise the elements are moved over.
        if (other.m_Label == m_Label || other.HasOutsideStorage() || other.m_Data == nullptr)
        {
            const MemoryLabel label = m_Label;
            ReleaseStorage();
            TakeStorage(other);
            m_Label = label;
            return *this;
        }
        clear();
        if (reserve(other.size()))
        {
            for (T& element : other)
                ::new (static_cast<void*>(data() + m_Size++)) T(std::move(element));
        }
        other.clear();
        return *this;
    }

    // Refers to count elements at data without owning them (see the opening comment). The
    // elements must be trivially copyable: the array never runs their destructors.
    void WrapOutsideStorage(T* outside, size_t count) requires std::is_trivially_copyable_v<T>
    {
        if ((outside == nullptr && count != 0) || count > kCapacityMask)
        {
            ReportBadCount("WrapOutsideStorage", count);
            return;
        }
        ReleaseStorage();
        m_Data = outside;
        m_Size = count;
        m_Capacity = static_cast<uint64_t>(count) | kOutsideStorageBit;
    }

    T* data() { return static_cast<T*>(m_Data); }
    const T* data() const { return static_cast<const T*>(m_Data); }
    iterator begin() { return data(); }
    iterator end() { return data() + m_Size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_Size; }
    T& operator[](size_t index) { return data()[index]; }
    const T& operator[](size_t index) const { return data()[index]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_Size - 1]; }
    const T& back() const { return data()[m_Size - 1]; }

    void SetLabel(MemoryLabel label) { ChangeLabel(label, sizeof(T), alignof(T), dynamic_array_detail::GetRelocateFunction<T>()); }

    void push_back(const T& value)
    {
        if (m_Size + 1 > capacity()) [[unlikely]]
        {
            // Small plain values travel by copy, so the caller's variable never has its
            // address taken on the fast path.
            if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 2 * sizeof(void*))
                PushBackCopyAfterGrow(value);
            else
                PushBackAfterGrow(value);
            return;
        }
        StoreAt(data() + m_Size, value);
        ++m_Size;
    }
    void push_back(T&& value)
    {
        if (m_Size + 1 > capacity()) [[unlikely]]
        {
            PushBackAfterGrow(std::move(value));
            return;
        }
        StoreAt(data() + m_Size, std::move(value));
        ++m_Size;
    }
    // Returns the new element; when the storage cannot grow, an element that is not stored.
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size + 1 > capacity())
        {
            // The arguments may refer to elements, which the growth would move away.
            T element(std::forward<Args>(args)...);
            if (!GrowStorage())
                return FallbackElement(std::move(element));
            ::new (static_cast<void*>(data() + m_Size)) T(std::move(element));
        }
        else
            ::new (static_cast<void*>(data() + m_Size)) T(std::forward<Args>(args)...);
        return data()[m_Size++];
    }
    void pop_back()
    {
        if (m_Size == 0)
        {
            ReportBadPosition("pop_back", 0, 0);
            return;
        }
        --m_Size;
        data()[m_Size].~T();
    }

    // New elements are value-initialised (zero for plain types). Growth goes to n when
    // exact is asked for or n is at least twice the capacity, else to twice the capacity.
    void resize(size_t n, bool exact = false)
    {
        if (!PrepareResize(n, exact))
            return;
        if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>)
        {
            if (n > m_Size)
                std::memset(static_cast<void*>(data() + m_Size), 0, (n - m_Size) * sizeof(T));
        }
        else
        {
            for (size_t i = m_Size; i < n; ++i)
                ::new (static_cast<void*>(data() + i)) T();
        }
        m_Size = n;
    }
    void resize_initialized(size_t n, const T& value, bool exact = false)
    {
        if (n > m_Size && LiesInside(&value))
        {
            const T copy(value);
            resize_initialized(n, copy, exact);
            return;
        }
        if (!PrepareResize(n, exact))
            return;
        for (size_t i = m_Size; i < n; ++i)
            ::new (static_cast<void*>(data() + i)) T(value);
        m_Size = n;
    }
    // New elements are left as the storage holds them; for plain types only.
    void resize_uninitialized(size_t n, bool exact = false) requires std::is_trivially_copyable_v<T>
    {
        if (PrepareResize(n, exact))
            m_Size = n;
    }

    // When n exceeds the capacity, the capacity becomes exactly n.
    bool reserve(size_t n)
    {
        if (n <= capacity())
            return true;
        return ApplyCapacity(n, sizeof(T), alignof(T), dynamic_array_detail::GetRelocateFunction<T>());
    }

    iterator insert(const_iterator where, const T& value) { return insert(where, &value, &value + 1); }
    // Grows to the larger of size + k and twice the capacity. The range may lie inside the
    // array itself.
    iterator insert(const_iterator where, const T* first, const T* last)
    {
        const size_t index = static_cast<size_t>(where - begin());
        if (where < begin() || index > m_Size)
        {
            ReportBadPosition("insert", index, m_Size);
            return end();
        }
        if (last < first || (first == nullptr && last != nullptr))
        {
            ReportBadCount("insert", 0);
            return end();
        }
        const size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return begin() + index;
        if (Overlaps(first, last))
        {
            const dynamic_array copy(first, last, m_Label);
            return insert(begin() + index, copy.begin(), copy.end());
        }
        if (!EnsureCapacityForAppend(count))
            return end();

        T* elements = data();
        const size_t oldSize = m_Size;
        if constexpr (kIsTriviallyRelocatable<T>)
        {
            std::memmove(static_cast<void*>(elements + index + count), static_cast<const void*>(elements + index),
                         (oldSize - index) * sizeof(T));
            // Byte buffers (file data, shader code, mesh streams) come through here: one copy,
            // not an element loop.
            if constexpr (std::is_trivially_copyable_v<T>)
                std::memcpy(static_cast<void*>(elements + index), static_cast<const void*>(first), count * sizeof(T));
            else
            {
                for (size_t i = 0; i < count; ++i)
                    ::new (static_cast<void*>(elements + index + i)) T(first[i]);
            }
        }
        else
        {
            for (size_t i = oldSize; i-- > index;)
            {
                const size_t target = i + count;
                if (target >= oldSize)
                    ::new (static_cast<void*>(elements + target)) T(std::move(elements[i]));
                else
                    elements[target] = std::move(elements[i]);
            }
            for (size_t i = 0; i < count; ++i)
            {
                const size_t target = index + i;
                if (target < oldSize)
                    elements[target] = first[i];
                else
                    ::new (static_cast<void*>(elements + target)) T(first[i]);
            }
        }
        m_Size = oldSize + count;
        return elements + index;
    }
    void append(const T* first, const T* last) { insert(end(), first, last); }
    void append(const T* first, size_t count) { insert(end(), first, first + count); }
    void assign(const T* first, const T* last)
    {
        if (Overlaps(first, last))
        {
            const dynamic_array copy(first, last, m_Label);
            assign(copy.begin(), copy.end());
            return;
        }
        clear();
        insert(end(), first, last);
    }

    iterator erase(const_iterator where)
    {
        if (where < begin() || where >= end())
        {
            ReportBadPosition("erase", static_cast<size_t>(where - begin()), m_Size);
            return end();
        }
        return erase(where, where + 1);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        if (first < begin() || last < first || last > end())
        {
            ReportBadPosition("erase", static_cast<size_t>(first - begin()), m_Size);
            return end();
        }
        const size_t index = static_cast<size_t>(first - begin());
        const size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return begin() + index;
        T* elements = data();
        const size_t tail = m_Size - index - count;
        if constexpr (kIsTriviallyRelocatable<T>)
        {
            for (size_t i = 0; i < count; ++i)
                elements[index + i].~T();
            std::memmove(static_cast<void*>(elements + index), static_cast<const void*>(elements + index + count), tail * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < tail; ++i)
                elements[index + i] = std::move(elements[index + count + i]);
            for (size_t i = m_Size - count; i < m_Size; ++i)
                elements[i].~T();
        }
        m_Size -= count;
        return elements + index;
    }

    // Destroys the elements and keeps the storage.
    void clear()
    {
        DestroyElements(0, m_Size);
        m_Size = 0;
    }
    // Owned storage only: the capacity becomes the size (a size of 0 frees the block).
    void shrink_to_fit()
    {
        if (HasOutsideStorage() || m_Data == nullptr || m_Size == capacity())
            return;
        if (m_Size == 0)
        {
            FreeStorage();
            return;
        }
        ApplyCapacity(m_Size, sizeof(T), alignof(T), dynamic_array_detail::GetRelocateFunction<T>());
    }
    // Destroys the elements and frees owned storage; outside storage is never freed.
    void ReleaseStorage()
    {
        clear();
        FreeStorage();
    }

    void swap(dynamic_array& other)
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

private:
    // Plain values are stored as bytes: placement new would test the (never null) address
    // first, as the build checks every new expression.
    template<class Value>
    static void StoreAt(T* where, Value&& value)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            const T& source = value;
            std::memcpy(static_cast<void*>(where), static_cast<const void*>(&source), sizeof(T));
        }
        else
            ::new (static_cast<void*>(where)) T(std::forward<Value>(value));
    }

    bool GrowStorage() { return ApplyGrow(sizeof(T), alignof(T), dynamic_array_detail::GetRelocateFunction<T>()); }

    void PushBackCopyAfterGrow(T value)
    {
        if (!GrowStorage())
            return;
        ::new (static_cast<void*>(data() + m_Size)) T(value);
        ++m_Size;
    }

    template<class Value>
    void PushBackAfterGrow(Value&& value)
    {
        // The value may be an element of this array; growth moves the elements.
        if (LiesInside(&value))
        {
            const size_t index = static_cast<size_t>(&value - data());
            if (!GrowStorage())
                return;
            ::new (static_cast<void*>(data() + m_Size)) T(static_cast<Value&&>(data()[index]));
        }
        else
        {
            if (!GrowStorage())
                return;
            ::new (static_cast<void*>(data() + m_Size)) T(std::forward<Value>(value));
        }
        ++m_Size;
    }

    bool EnsureCapacityForAppend(size_t count)
    {
        if (count > kCapacityMask - m_Size)
        {
            ReportBadCount("insert", count);
            return false;
        }
        const uint64_t needed = m_Size + count;
        const uint64_t current = capacity();
        if (needed <= current)
            return true;
        const uint64_t doubled = current * 2;
        return ApplyCapacity(doubled > needed ? doubled : needed, sizeof(T), alignof(T), dynamic_array_detail::GetRelocateFunction<T>());
    }

    // Storage for n elements and destruction of those past n.
    bool PrepareResize(size_t n, bool exact)
    {
        const size_t current = capacity();
        if (n > current)
        {
            const size_t target = (exact || n / 2 >= current) ? n : current * 2;
            if (!ApplyCapacity(target, sizeof(T), alignof(T), dynamic_array_detail::GetRelocateFunction<T>()))
                return false;
        }
        if (n < m_Size)
            DestroyElements(n, m_Size);
        return true;
    }

    void DestroyElements(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            T* elements = data();
            for (size_t i = from; i < to; ++i)
                elements[i].~T();
        }
    }

    bool LiesInside(const T* pointer) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_Data);
        return m_Data != nullptr && address >= start && address < start + m_Size * sizeof(T);
    }

    bool Overlaps(const T* first, const T* last) const
    {
        const uintptr_t rangeStart = reinterpret_cast<uintptr_t>(first);
        const uintptr_t rangeEnd = reinterpret_cast<uintptr_t>(last);
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_Data);
        return m_Data != nullptr && rangeStart < start + m_Size * sizeof(T) && rangeEnd > start;
    }

    void TakeStorage(dynamic_array& other)
    {
        m_Data = other.m_Data;
        m_Label = other.m_Label;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }

    // Where an element that could not be stored lives until the next failure on this thread,
    // so that callers filling the returned element write somewhere harmless.
    static T& FallbackElement(T&& element)
    {
        alignas(T) static thread_local unsigned char s_Storage[sizeof(T)];
        static thread_local bool s_Constructed = false;
        T* fallback = reinterpret_cast<T*>(s_Storage);
        if (s_Constructed)
            fallback->~T();
        ::new (static_cast<void*>(fallback)) T(std::move(element));
        s_Constructed = true;
        return *fallback;
    }
};
} // namespace morix
