/*
 * Turns a code address into the file of its module or the name of its function. Both public
 * functions run FindModule over the loader's list to get a path and a load bias. FindElfSymbolName
 * goes on to map that file through MapImage and has FindHoldingSymbol search its symbol tables for
 * the address minus the bias. Mapped files stay in a static array of slots shared by all lookups,
 * while the query and the result live with the caller.
 */
#include "Foundation/Platform/ElfSymbolLookup.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace morix
{
// Kept apart from the other sources' helpers of the library's unity batches.
namespace elf_symbols
{
namespace
{
constexpr int kKeptImages = 16;
constexpr size_t kPathCapacity = 4096;

struct MappedImage
{
    // Also the key of the slot: MapImage compares it with the path asked for.
    char path[kPathCapacity];
    const unsigned char* bytes;
    size_t size;
};
// A report walks a few modules many times over: each file is mapped once and kept (round
// robin past the last slot).
MappedImage s_Images[kKeptImages];
int s_ImageCount = 0;
// The slot the next new file takes. It equals s_ImageCount until the array is full and then goes
// round over used slots.
int s_NextImage = 0;

void CopyText(char* target, size_t capacity, const char* text, size_t length)
{
    if (capacity == 0)
        return;
    // Cuts the text to leave room for the terminator: with a capacity of 4, "abcdef" becomes
    // "abc".
    if (length >= capacity)
        length = capacity - 1;
    std::memcpy(target, text, length);
    target[length] = '\0';
}

struct ModuleQuery
{
    uintptr_t address;
    uintptr_t bias;
    // A copy, since the query is read after dl_iterate_phdr has returned and the loader's own
    // string may go with its module.
    char path[kPathCapacity];
    bool found;
    bool mainProgram;
};

// The loader names the main program "": its file is mapped through /proc/self/exe, which holds
// even when the file was replaced after the start.
constexpr const char* kMainProgramPath = "/proc/self/exe";

// Callback of dl_iterate_phdr, called once per module: 0 goes on to the next one, 1 ends the walk
// with the query filled.
int FindModule(dl_phdr_info* info, size_t, void* data)
{
    ModuleQuery& query = *static_cast<ModuleQuery*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        // The first test keeps the subtraction from wrapping below zero. With a bias of
        // 0x7f0000000000, p_vaddr 0x1000 and p_memsz 0x500, the segment holds 0x7f0000001000 up to
        // 0x7f00000014ff.
        if (query.address < start || query.address - start >= header.p_memsz)
            continue;
        query.mainProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
        const char* name = query.mainProgram ? kMainProgramPath : info->dlpi_name;
        CopyText(query.path, sizeof query.path, name, std::strlen(name));
        query.bias = info->dlpi_addr;
        query.found = true;
        return 1;
    }
    return 0;
}

// The result points into a slot, so it holds only until a later call reuses that slot. A file that
// cannot be mapped takes no slot and is tried again next time.
const MappedImage* MapImage(const char* path)
{
    for (int i = 0; i < s_ImageCount; ++i)
        if (std::strcmp(s_Images[i].path, path) == 0)
            return &s_Images[i];
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status;
    void* bytes = MAP_FAILED;
    // A file shorter than the ELF header is refused here, because FindHoldingSymbol copies the
    // header without a size check of its own. A failed fstat or a short file leaves MAP_FAILED in
    // place and shares its exit.
    if (fstat(descriptor, &status) == 0 && status.st_size >= static_cast<off_t>(sizeof(Elf64_Ehdr)))
        bytes = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    // The mapping outlives the descriptor, so it can be closed on every path.
    close(descriptor);
    if (bytes == MAP_FAILED)
        return nullptr;
    MappedImage& image = s_Images[s_NextImage];
    // The first 16 files find s_NextImage equal to s_ImageCount and take a fresh slot. The 17th
    // finds 0 below 16 and unmaps the oldest file first. This comes after the new mapping has
    // succeeded, so a failure costs no kept file.
    if (s_NextImage < s_ImageCount)
        munmap(const_cast<unsigned char*>(image.bytes), image.size);
    else
        ++s_ImageCount;
    s_NextImage = (s_NextImage + 1) % kKeptImages;
    CopyText(image.path, sizeof image.path, path, std::strlen(path));
    image.bytes = static_cast<const unsigned char*>(bytes);
    image.size = static_cast<size_t>(status.st_size);
    return &image;
}

// Whether [offset, offset + count * itemSize) lies in the image.
bool Holds(const MappedImage& image, uint64_t offset, uint64_t count, uint64_t itemSize)
{
    // Dividing the room left avoids an overflow in count * itemSize for values read from the file.
    // With size 1000, offset 400 and items of 24 bytes, 600 / 24 allows 25 items and refuses 26.
    if (offset > image.size || (itemSize != 0 && count > (image.size - offset) / itemSize))
        return false;
    return true;
}

// The function symbol, searched in every symbol table, whose extent holds the file address: of
// those that do (aliases, a function inside another's range), the one that starts nearest to it.
// A symbol of size 0 (hand-written code without its size) holds its first byte only.
bool FindHoldingSymbol(const MappedImage& image, uint64_t fileAddress, char* name, size_t size, uint64_t& symbolAddress)
{
    Elf64_Ehdr header;
    // Headers and symbols are copied out rather than read in place, since an offset taken from the
    // file need not be aligned for its structure.
    std::memcpy(&header, image.bytes, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || !Holds(image, header.e_shoff, header.e_shnum, sizeof(Elf64_Shdr)))
        return false;
    const unsigned char* sections = image.bytes + header.e_shoff;
    uint64_t bestDistance = UINT64_MAX;
    const char* bestName = nullptr;
    size_t bestNameLimit = 0;
    for (uint16_t s = 0; s < header.e_shnum; ++s)
    {
        Elf64_Shdr table;
        std::memcpy(&table, sections + s * sizeof(Elf64_Shdr), sizeof table);
        // sh_link is the index of the section with the table's names, so it must be below e_shnum
        // before it is used to find that section.
        if ((table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM) || table.sh_entsize != sizeof(Elf64_Sym) ||
            table.sh_link >= header.e_shnum || !Holds(image, table.sh_offset, table.sh_size / sizeof(Elf64_Sym), sizeof(Elf64_Sym)))
            continue;
        Elf64_Shdr strings;
        std::memcpy(&strings, sections + table.sh_link * sizeof(Elf64_Shdr), sizeof strings);
        if (strings.sh_type != SHT_STRTAB || !Holds(image, strings.sh_offset, strings.sh_size, 1))
            continue;
        const unsigned char* symbols = image.bytes + table.sh_offset;
        const uint64_t count = table.sh_size / sizeof(Elf64_Sym);
        for (uint64_t i = 0; i < count; ++i)
        {
            Elf64_Sym symbol;
            std::memcpy(&symbol, symbols + i * sizeof(Elf64_Sym), sizeof symbol);
            // Undefined symbols have no code in this file, and absolute ones are not moved by the
            // load bias, so neither can match a file address.
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS ||
                symbol.st_value > fileAddress || symbol.st_name >= strings.sh_size)
                continue;
            const uint64_t distance = fileAddress - symbol.st_value;
            const uint64_t extent = symbol.st_size != 0 ? symbol.st_size : 1;
            // For 0x1050, a symbol at 0x1000 of size 0x100 has distance 0x50 and one at 0x1040 of
            // size 0x20 has 0x10, so the second wins. At equal distance the first one found stays.
            if (distance >= extent || distance >= bestDistance)
                continue;
            bestDistance = distance;
            bestName = reinterpret_cast<const char*>(image.bytes + strings.sh_offset + symbol.st_name);
            // Bytes left in the string table from the name on, so a name without a terminator is
            // not read past the table.
            bestNameLimit = static_cast<size_t>(strings.sh_size - symbol.st_name);
        }
    }
    if (bestName == nullptr)
        return false;
    CopyText(name, size, bestName, strnlen(bestName, bestNameLimit));
    symbolAddress = fileAddress - bestDistance;
    return name[0] != '\0';
}
} // namespace
} // namespace elf_symbols

bool FindLoadedModulePath(uintptr_t address, char* path, size_t size, uintptr_t* bias)
{
    if (path == nullptr || size == 0)
        return false;
    path[0] = '\0';
    elf_symbols::ModuleQuery query = {};
    query.address = address;
    dl_iterate_phdr(&elf_symbols::FindModule, &query);
    if (!query.found)
        return false;
    // readlink writes no terminator, hence size - 1 and the zero set below. When it fails, the
    // path from the query is used instead.
    const ssize_t linked = query.mainProgram ? readlink(elf_symbols::kMainProgramPath, path, size - 1) : -1;
    if (linked > 0)
        path[linked] = '\0';
    else
        elf_symbols::CopyText(path, size, query.path, std::strlen(query.path));
    if (bias != nullptr)
        *bias = query.bias;
    return true;
}

bool FindElfSymbolName(uintptr_t address, char* name, size_t size, uintptr_t* start)
{
    if (name == nullptr || size == 0)
        return false;
    name[0] = '\0';
    elf_symbols::ModuleQuery query = {};
    query.address = address;
    dl_iterate_phdr(&elf_symbols::FindModule, &query);
    if (!query.found)
        return false;
    const elf_symbols::MappedImage* image = elf_symbols::MapImage(query.path);
    uint64_t symbolAddress = 0;
    if (image == nullptr || !elf_symbols::FindHoldingSymbol(*image, address - query.bias, name, size, symbolAddress))
        return false;
    // Back from file address to memory address: symbol 0x1040 with bias 0x7f0000000000 starts at
    // 0x7f0000001040.
    if (start != nullptr)
        *start = static_cast<uintptr_t>(symbolAddress) + query.bias;
    return true;
}
} // namespace morix
