/*
 * Opens a library and fills a caller's record of function pointers, all or nothing.
 * OpenFirstUseLibrary clears the listed members, opens the library and stores one address after
 * another; the first failure clears them again, closes the library and leaves the reason in error.
 * ReportFirstUseLibraryUnavailable puts such a reason into the log.
 */
#include "Foundation/Platform/FirstUseLibrary.h"

#include <dlfcn.h>

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"

namespace morix
{
namespace
{
void ClearFunctions(const FirstUseFunction* functions, size_t count, void* record)
{
    for (size_t i = 0; i < count; ++i)
    {
        void* none = nullptr;
        // The record's type is unknown here, so each pointer is copied as bytes to its offset.
        std::memcpy(static_cast<char*>(record) + functions[i].offset, &none, sizeof(none));
    }
}

// dlerror hands out its text once and clears it, so this is called once, straight after the loader
// call that failed.
const char* LoaderText()
{
    const char* text = dlerror();
    return text != nullptr ? text : "no reason given by the loader";
}
} // namespace

bool OpenFirstUseLibrary(const char* libraryName, const FirstUseFunction* functions, size_t count, void* record, String& error)
{
    if (record == nullptr || (functions == nullptr && count != 0))
    {
        error = "no record to fill";
        return false;
    }
    ClearFunctions(functions, count, record);
    if (libraryName == nullptr || libraryName[0] == '\0')
    {
        error = "no library named";
        return false;
    }
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = FormatString("could not be loaded (%s)", LoaderText());
        return false;
    }
    for (size_t i = 0; i < count; ++i)
    {
        void* address = functions[i].name != nullptr ? dlsym(library, functions[i].name) : nullptr;
        if (address == nullptr)
        {
            // The text is built before dlclose, which is a loader call too and could replace the
            // pending error.
            error = FormatString("has no function %s (%s)", functions[i].name != nullptr ? functions[i].name : "(unnamed)",
                                 functions[i].name != nullptr ? LoaderText() : "no name given");
            ClearFunctions(functions, count, record);
            dlclose(library);
            return false;
        }
        std::memcpy(static_cast<char*>(record) + functions[i].offset, &address, sizeof(address));
    }
    // Kept open to the process's end: the feature calls into it from then on.
    return true;
}

void ReportFirstUseLibraryUnavailable(const char* libraryName, const char* feature, const String& error)
{
    if (libraryName == nullptr || libraryName[0] == '\0')
        MORIX_LOG_ERROR("%s is not available: no library is named for it", feature);
    else
        MORIX_LOG_ERROR("%s is not available: %s %s", feature, libraryName, error.c_str());
}
} // namespace morix
