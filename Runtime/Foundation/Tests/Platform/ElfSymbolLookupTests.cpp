/*
 * Checks the lookup that turns a code address into the name of the ELF symbol covering it. Probe
 * functions with different linkage stand for the program's own code, and C library functions for
 * shared code, where the dynamic loader serves as the reference. The remaining tests cover
 * addresses outside any module and buffers that are short, null or of zero size.
 */
#include "Runtime/Foundation/Platform/ElfSymbolLookup.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

// Functions of the test program itself; the one of internal linkage is named only in its full
// symbol table, never in the dynamic one.
extern "C" __attribute__((noinline, used)) int morix_elf_lookup_probe(int value)
{
    // The empty asm is a side effect the compiler must keep. The probes also compute different
    // results, so a linker that folds identical functions cannot give two of them one address.
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

__attribute__((noinline, used)) static int ElfLookupLocalProbe(int value)
{
    asm volatile("" ::: "memory");
    return value * 7 + 3;
}

namespace morix::test
{
__attribute__((noinline, used)) int ElfLookupProbe(int value)
{
    asm volatile("" ::: "memory");
    return value * 5 + 2;
}

namespace MORIX_TEST_LOCAL
{
std::string NameAt(const void* address)
{
    char name[512];
    if (!FindElfSymbolName(reinterpret_cast<uintptr_t>(address), name, sizeof name))
        return "(none)";
    return name;
}

// One byte past the entry no longer equals the symbol's value, so the lookup must match by the
// function's range.
const void* Inside(const void* function) { return static_cast<const char*>(function) + 1; }

TEST(ElfSymbolLookup, NamesTheProgramsOwnFunctionsAtAndInsideTheirCode)
{
    EXPECT_EQ(NameAt(reinterpret_cast<const void*>(&morix_elf_lookup_probe)), "morix_elf_lookup_probe");
    EXPECT_EQ(NameAt(Inside(reinterpret_cast<const void*>(&morix_elf_lookup_probe))), "morix_elf_lookup_probe");
    for (const auto& [function, expected] : {std::pair{reinterpret_cast<const void*>(&ElfLookupProbe), "morix::test::ElfLookupProbe(int)"},
                                             std::pair{reinterpret_cast<const void*>(&ElfLookupLocalProbe), "ElfLookupLocalProbe(int)"}})
    {
        // The lookup gives the raw symbol name, such as _ZN5morix4test14ElfLookupProbeEi;
        // demangling is left to the caller.
        const std::string mangled = NameAt(Inside(function));
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        ASSERT_EQ(status, 0) << mangled;
        EXPECT_STREQ(demangled, expected);
        // __cxa_demangle allocates its result with malloc.
        std::free(demangled);
    }
}

// Exported functions of a shared library: the dynamic loader's own lookup (dladdr) finds the
// same function, whichever of its aliases the two name.
TEST(ElfSymbolLookup, NamesSharedLibraryFunctionsAsTheDynamicLoaderPlacesThem)
{
    for (const void* function : {reinterpret_cast<const void*>(&getpid), reinterpret_cast<const void*>(&qsort),
                                 reinterpret_cast<const void*>(&mprotect), reinterpret_cast<const void*>(&dlsym)})
    {
        Dl_info placed = {};
        ASSERT_NE(dladdr(Inside(function), &placed), 0);
        const std::string name = NameAt(Inside(function));
        // Aliases share an address but differ in spelling, so the name is resolved again and the
        // addresses are compared.
        void* resolved = dlsym(RTLD_DEFAULT, name.c_str());
        EXPECT_EQ(resolved, placed.dli_saddr) << name << " / " << (placed.dli_sname != nullptr ? placed.dli_sname : "");
    }
}

TEST(ElfSymbolLookup, CodeOutsideEveryModuleHasNoName)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* anonymous = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(anonymous, MAP_FAILED);
    // Filled beforehand to show that a failed lookup empties the buffer.
    char name[64] = "unchanged";
    EXPECT_FALSE(FindElfSymbolName(reinterpret_cast<uintptr_t>(anonymous), name, sizeof name));
    EXPECT_STREQ(name, "");
    munmap(anonymous, page);
    EXPECT_FALSE(FindElfSymbolName(0, name, sizeof name));
}

TEST(ElfSymbolLookup, ALongNameIsCutToTheBuffer)
{
    char name[8];
    // With no zero byte left in the buffer, the terminator must come from the lookup: seven
    // characters and the terminator fill all eight bytes.
    std::memset(name, 'x', sizeof name);
    EXPECT_TRUE(FindElfSymbolName(reinterpret_cast<uintptr_t>(&morix_elf_lookup_probe), name, sizeof name));
    EXPECT_STREQ(name, "morix_e");
    // Without room for even a terminator the lookup fails, although the address has a name.
    EXPECT_FALSE(FindElfSymbolName(reinterpret_cast<uintptr_t>(&morix_elf_lookup_probe), nullptr, 8));
    EXPECT_FALSE(FindElfSymbolName(reinterpret_cast<uintptr_t>(&morix_elf_lookup_probe), name, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
