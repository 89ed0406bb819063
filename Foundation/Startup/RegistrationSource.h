#pragma once
// The source file a static registration is written in. Registering functions take it as a
// defaulted last argument, `RegistrationSource source = RegistrationSource()`, which names
// the file of the caller; the registry keeps it with the entry, so a program can check that
// every file's registrations ran (the linker drops an object file of a static library that
// nothing references, registrations and all).

namespace morix
{
struct RegistrationSource
{
    // A default argument is evaluated at its call, so the builtin names the caller's file.
    // (Not std::source_location: the fuzz build's clang lacks it with this standard library.
    // Not a braced default either: GCC then names the file of the declaration.)
    explicit constexpr RegistrationSource(const char* file_ = __builtin_FILE()) : file(file_) {}

    const char* file;
};
} // namespace morix
