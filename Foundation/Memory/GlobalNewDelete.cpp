// The operators new and delete of the whole program go through the memory system under
// "NewDelete". None of them throws: a failure yields null.

#include <cstddef>
#include <new>

#include "Foundation/Memory/MemorySystem.h"

namespace
{
// Serves the forms without an alignment argument. The size must already be non-zero, because
// AllocateForGlobalNew passes it on unchanged; file names the operator in an out-of-memory report.
void* NewBlock(std::size_t size, const char* file) { return morix::GetMemorySystem().AllocateForGlobalNew(size, file); }

// One path serves every form of delete: FreeForGlobalDelete ignores null and finds the owner from
// the address, so the block's size and alignment need not be known.
void DeleteBlock(void* block) { morix::GetMemorySystem().FreeForGlobalDelete(block); }
} // namespace

// A request for zero bytes must still give a block with its own address, so 0 becomes 4, while 1
// stays 1.
void* operator new(std::size_t size) { return NewBlock(size == 0 ? 4 : size, "Overloaded New"); }

void* operator new[](std::size_t size) { return NewBlock(size == 0 ? 4 : size, "Overloaded New[]"); }

// The nothrow forms raise an empty request to 1 byte instead of 4.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size == 0 ? 1 : size, "Overloaded New"); }

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size == 0 ? 1 : size, "Overloaded New[]"); }

void operator delete(void* block) noexcept { DeleteBlock(block); }
void operator delete[](void* block) noexcept { DeleteBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::size_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { DeleteBlock(block); }

// The aligned forms go to AllocateWithLabelEx, since AllocateForGlobalNew asks for 16-byte
// alignment whatever the type needs. An alignment of 64 stays 64, one of 8 becomes 16. The label
// is the same as for plain new.
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return morix::GetMemorySystem().AllocateWithLabelEx(size == 0 ? 4 : size, static_cast<std::size_t>(alignment), morix::kMemNewDelete,
                                                        morix::kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return morix::GetMemorySystem().AllocateWithLabelEx(size == 0 ? 4 : size, static_cast<std::size_t>(alignment), morix::kMemNewDelete,
                                                        morix::kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return morix::GetMemorySystem().AllocateWithLabelEx(size == 0 ? 1 : size, static_cast<std::size_t>(alignment), morix::kMemNewDelete,
                                                        morix::kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return morix::GetMemorySystem().AllocateWithLabelEx(size == 0 ? 1 : size, static_cast<std::size_t>(alignment), morix::kMemNewDelete,
                                                        morix::kAllocateOptionNone, "Overloaded New[]", 0);
}

// The alignment is dropped, because the owning allocator is found and called with the address
// alone.
void operator delete(void* block, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(block); }
