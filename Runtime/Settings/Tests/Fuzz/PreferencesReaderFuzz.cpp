// A preferences file as a damaged or hostile disk may hold it: the input is the whole file,
// read through PlayerPrefsStore::ReadFile (TinyXML's parse, then the entry rules). A store
// that read must write a document that reads back to the same keys, integers and strings (its
// floats come back to six significant digits, and "inf" as 0), and from the second writing on
// the document must not change any more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <tinyxml.h>
#include <unistd.h>

#include "Foundation/Strings/String.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Runtime/Settings/SettingsLayer.h"

namespace
{
using namespace morix;

// One file in memory per process, rewritten for every input and opened again by its path, so
// the input takes the reader's whole way without a disk behind it.
int InputFile()
{
    static const int fd = ::memfd_create("morix_prefs_fuzz", MFD_CLOEXEC);
    return fd;
}

const String& InputPath()
{
    static const String path(("/proc/self/fd/" + std::to_string(InputFile())).c_str());
    return path;
}

bool SameEntry(const PlayerPrefsValue& a, const PlayerPrefsValue& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type)
    {
        case kPlayerPrefsInt: return a.integer == b.integer;
        case kPlayerPrefsFloat: return true;
        case kPlayerPrefsString: return a.string == b.string;
    }
    return false;
}
void ReadBack(const String& text, PlayerPrefsStore& store)
{
    TiXmlDocument document;
    document.Parse(text.c_str());
    if (document.Error() || !store.ReadXml(document))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSettingsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = InputFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;

    PlayerPrefsStore store;
    if (!store.ReadFile(InputPath()) || store.IsDirty() != 0)
        return 0;

    PlayerPrefsStore again;
    ReadBack(store.WriteXml(), again);
    if (again.GetEntries().size() != store.GetEntries().size())
        std::abort();
    auto other = again.GetEntries().begin();
    for (const auto& [key, value] : store.GetEntries())
    {
        if (!(other->first == key) || !SameEntry(value, other->second))
            std::abort();
        ++other;
    }
    const String second = again.WriteXml();
    PlayerPrefsStore third;
    ReadBack(second, third);
    if (!(third.WriteXml() == second))
        std::abort();
    return 0;
}
