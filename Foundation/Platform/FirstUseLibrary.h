#pragma once
// A shared library the program does not link but opens when a feature first needs it (movie
// decoding, DXT compression, spectrum analysis, EXR writing, polygon tessellation): a start that
// never uses the feature never maps the library nor the ones it needs.
//
//     struct KissFunctions { decltype(&kiss_fftr_alloc) alloc; decltype(&kiss_fftr) run; };
//     constinit FirstUseLibrary<KissFunctions> s_Kiss("libkissfft-float.so.131",
//         {{"kiss_fftr_alloc", offsetof(KissFunctions, alloc)}, {"kiss_fftr", offsetof(KissFunctions, run)}});
//     if (const KissFunctions* kiss = s_Kiss.Get()) ...  // null: logged once, with the reason
//
// Get opens the library at its first call (any thread; a concurrent caller waits for the
// first) and answers the same record, or null, from then on. A library that does not open or
// lacks one of the functions gives null for the process's life, logged once as an error naming
// the library, the feature and the loader's reason; the callers then give their neutral result.

#include <cstddef>
#include <initializer_list>
#include <mutex>

#include "Foundation/Strings/String.h"

namespace morix
{
struct FirstUseFunction
{
    const char* name;
    size_t offset; // of the function-pointer member in the record
};

// The entry of a library function named as in C and stored in Record's member.
#define MORIX_FIRST_USE_FUNCTION(Record, name, member)                                                                                     \
    ::morix::FirstUseFunction { #name, offsetof(Record, member) }

// Opens libraryName and stores each function's address at record + offset; false, with the
// reason in error ("could not be loaded (...)", "has no function ... (...)"), when it does not
// open or lacks a function (the library is closed again and the record's listed members are all
// set to null).
bool OpenFirstUseLibrary(const char* libraryName, const FirstUseFunction* functions, size_t count, void* record, String& error);

template<class Functions>
class FirstUseLibrary
{
public:
    static constexpr size_t kMaxFunctions = 16;

    constexpr FirstUseLibrary(const char* libraryName, const char* feature, std::initializer_list<FirstUseFunction> functions)
        : m_LibraryName(libraryName)
        , m_Feature(feature)
    {
        for (const FirstUseFunction& function : functions)
            if (m_Count < kMaxFunctions)
                m_Functions[m_Count++] = function;
    }

    const Functions* Get()
    {
        std::call_once(m_Once, [this] {
            String error;
            m_Available =
                m_Count == sizeof(Functions) / sizeof(void*) && OpenFirstUseLibrary(m_LibraryName, m_Functions, m_Count, &m_Record, error);
            if (!m_Available)
                ReportUnavailable(error);
        });
        return m_Available ? &m_Record : nullptr;
    }

    const char* GetLibraryName() const { return m_LibraryName; }

private:
    void ReportUnavailable(const String& error) const;

    const char* m_LibraryName;
    const char* m_Feature;
    FirstUseFunction m_Functions[kMaxFunctions] = {};
    size_t m_Count = 0;
    std::once_flag m_Once;
    bool m_Available = false;
    Functions m_Record = {};
};

// The error a feature logs when its library is not there (the listed functions all given or
// none, so a record of a different size than its list is refused here too).
void ReportFirstUseLibraryUnavailable(const char* libraryName, const char* feature, const String& error);

template<class Functions>
void FirstUseLibrary<Functions>::ReportUnavailable(const String& error) const
{
    ReportFirstUseLibraryUnavailable(
        m_LibraryName, m_Feature,
        m_Count == sizeof(Functions) / sizeof(void*) ? error : String("is listed with functions that do not fill its record"));
}
} // namespace morix
