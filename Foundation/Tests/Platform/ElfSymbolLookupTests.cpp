#include "Foundation/Platform/ElfSymbolLookup.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/Tests/Fixtures/CLibraryBacktrace.h"
#include "Foundation/Tests/Fixtures/SoftwareVulkanDriver.h"

// Functions of the test program itself; the one of internal linkage is named only in its full
// symbol table, never in the dynamic one.
extern "C" __attribute__((noinline, used)) int morix_elf_lookup_probe(int value)
{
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

const void* Inside(const void* function) { return static_cast<const char*>(function) + 1; }

TEST(ElfSymbolLookup, NamesTheProgramsOwnFunctionsAtAndInsideTheirCode)
{
    EXPECT_EQ(NameAt(reinterpret_cast<const void*>(&morix_elf_lookup_probe)), "morix_elf_lookup_probe");
    EXPECT_EQ(NameAt(Inside(reinterpret_cast<const void*>(&morix_elf_lookup_probe))), "morix_elf_lookup_probe");
    for (const auto& [function, expected] : {std::pair{reinterpret_cast<const void*>(&ElfLookupProbe), "morix::test::ElfLookupProbe(int)"},
                                             std::pair{reinterpret_cast<const void*>(&ElfLookupLocalProbe), "ElfLookupLocalProbe(int)"}})
    {
        const std::string mangled = NameAt(Inside(function));
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        ASSERT_EQ(status, 0) << mangled;
        EXPECT_STREQ(demangled, expected);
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
        void* resolved = dlsym(RTLD_DEFAULT, name.c_str());
        EXPECT_EQ(resolved, placed.dli_saddr) << name << " / " << (placed.dli_sname != nullptr ? placed.dli_sname : "");
    }
}

bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string Demangled(const std::string& name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    const std::string text = status == 0 && demangled != nullptr ? demangled : name;
    std::free(demangled);
    return text;
}

// A call site in the C library's thread start (start_thread, which the library does not
// export): the return address of the first frame in libc.so.6 on a new thread's stack.
const void* CallInTheThreadStart()
{
    const void* found = nullptr;
    std::thread([&found] {
        void* frames[64];
        const int count = CLibraryBacktrace(frames, 64);
        for (int i = 1; i < count && found == nullptr; ++i)
        {
            Dl_info placed = {};
            if (dladdr(static_cast<char*>(frames[i]) - 1, &placed) != 0 && placed.dli_fname != nullptr &&
                EndsWith(placed.dli_fname, "/libc.so.6"))
                found = static_cast<char*>(frames[i]) - 1;
        }
    }).join();
    return found;
}

// Known frames of the C library, this program and a driver library. A frame inside a symbol's
// extent is named by it, with the symbol's start; one that no symbol's extent holds (functions a
// library keeps to itself, outside its exported ones) has no name, only its module, whose bias
// the dynamic loader's own lookup (dladdr, which also keeps to the exported symbols' extents)
// agrees with. The nearest exported symbol below such a frame would misname it.
TEST(ElfSymbolLookup, NamesAFrameByTheSymbolWhoseExtentHoldsItOrByItsModuleAlone)
{
    const SoftwareVulkanDriver& driver = OpenSoftwareVulkanDriver();
    ASSERT_NE(driver.createInstance, nullptr) << dlerror();
    const void* threadStart = CallInTheThreadStart();
    ASSERT_NE(threadStart, nullptr);
    struct Row
    {
        const char* what;
        const void* address;
        const char* name; // demangled; null for a frame outside every symbol
        const void* start;
        const char* module; // the end of the module's path
        bool inThisProgram;
    };
    const Row rows[] = {
        {"getpid", Inside(reinterpret_cast<const void*>(&getpid)), "getpid", reinterpret_cast<const void*>(&getpid), "/libc.so.6", false},
        {"the C library's thread start", threadStart, nullptr, nullptr, "/libc.so.6", false},
        {"a function of this program", Inside(reinterpret_cast<const void*>(&ElfLookupProbe)), "morix::test::ElfLookupProbe(int)",
         reinterpret_cast<const void*>(&ElfLookupProbe), "/morix_foundation_tests", true},
        {"the driver's exported entry", Inside(reinterpret_cast<const void*>(driver.getInstanceProcAddr)), "vk_icdGetInstanceProcAddr",
         reinterpret_cast<const void*>(driver.getInstanceProcAddr), "/libvulkan_lvp.so", false},
        {"the driver's own vkCreateInstance", Inside(reinterpret_cast<const void*>(driver.createInstance)), nullptr, nullptr,
         "/libvulkan_lvp.so", false},
    };
    for (const Row& row : rows)
    {
        const auto address = reinterpret_cast<uintptr_t>(row.address);
        char name[512] = "unchanged";
        uintptr_t start = 0;
        const bool named = FindElfSymbolName(address, name, sizeof name, &start);
        EXPECT_EQ(named, row.name != nullptr) << row.what << ": " << name;
        if (named && row.name != nullptr)
        {
            EXPECT_EQ(start, reinterpret_cast<uintptr_t>(row.start)) << row.what;
            if (row.inThisProgram)
                EXPECT_EQ(Demangled(name), row.name) << row.what;
            else
            {
                // A library's function may be found under another of its names (__getpid): the
                // name must lead the loader to the same function.
                void* library = dlopen(row.module[0] == '/' ? row.module + 1 : row.module, RTLD_LAZY | RTLD_NOLOAD);
                ASSERT_NE(library, nullptr) << row.what;
                EXPECT_EQ(dlsym(library, name), row.start) << row.what << ": " << name;
                dlclose(library);
            }
        }
        if (!named)
        {
            EXPECT_STREQ(name, "") << row.what;
        }
        char path[4096];
        uintptr_t bias = 0;
        ASSERT_TRUE(FindLoadedModulePath(address, path, sizeof path, &bias)) << row.what;
        EXPECT_TRUE(EndsWith(path, row.module)) << row.what << ": " << path;
        Dl_info placed = {};
        link_map* module = nullptr;
        ASSERT_NE(dladdr1(row.address, &placed, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP), 0) << row.what;
        ASSERT_NE(module, nullptr) << row.what;
        EXPECT_EQ(bias, static_cast<uintptr_t>(module->l_addr)) << row.what;
        if (!row.inThisProgram)
        {
            EXPECT_EQ(std::string(placed.dli_fname), path) << row.what;
            EXPECT_EQ(placed.dli_sname == nullptr, row.name == nullptr)
                << row.what << ": " << (placed.dli_sname != nullptr ? placed.dli_sname : "");
        }
    }
}

TEST(ElfSymbolLookup, CodeOutsideEveryModuleHasNoName)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* anonymous = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(anonymous, MAP_FAILED);
    char name[64] = "unchanged";
    EXPECT_FALSE(FindElfSymbolName(reinterpret_cast<uintptr_t>(anonymous), name, sizeof name));
    EXPECT_STREQ(name, "");
    munmap(anonymous, page);
    EXPECT_FALSE(FindElfSymbolName(0, name, sizeof name));
}

TEST(ElfSymbolLookup, ALongNameIsCutToTheBuffer)
{
    char name[8];
    std::memset(name, 'x', sizeof name);
    EXPECT_TRUE(FindElfSymbolName(reinterpret_cast<uintptr_t>(&morix_elf_lookup_probe), name, sizeof name));
    EXPECT_STREQ(name, "morix_e");
    EXPECT_FALSE(FindElfSymbolName(reinterpret_cast<uintptr_t>(&morix_elf_lookup_probe), nullptr, 8));
    EXPECT_FALSE(FindElfSymbolName(reinterpret_cast<uintptr_t>(&morix_elf_lookup_probe), name, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
