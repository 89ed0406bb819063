#pragma once
// Path operations beyond joining and splitting: removing Windows-style roots from paths
// that came from another system, resolving "." and "..", checking and repairing file
// names, and two encodings between text and flat file names (UnescapeFileName reads "_xx"
// escapes; EscapeUrlAsFileName makes a lower-case flat name of a URL; they are not each
// other's inverse). None of them looks at the file system.
//
// A result that is a changed copy of the input keeps the input's label; a result built
// from nothing is under "String". Every function may be called from any thread at once.

#include <cstddef>

#include "Foundation/Strings/String.h"

namespace morix
{
// Replaces min(count, length - position) characters from position by the given ones,
// which may lie inside the string's own text. Storage that must grow takes the larger of
// the new length and twice the capacity. A position past the end is logged and ignored.
void ReplaceRange(String& text, size_t position, size_t count, const char* characters, size_t length);

// '//?/C:/dir/f', '//./C:/dir/f', 'C:/dir/f' give '/dir/f'; '//server/share/dir' and
// '//?/UNC/server/share/dir' give '/dir'; 'C:dir' gives 'dir'. Backslashes become '/'.
String StripPathRoot(const String& path);
// Backslashes become '/', runs of '/' one, "." components go and ".." removes the
// component before it. A ".." with nothing before it is dropped when makeRelative is set
// and kept otherwise (so are several such in a row: '../../a' stays). A trailing '/' is
// kept but never added; makeRelative also drops the leading '/'. Nothing left gives empty.
String CanonicalizePath(const String& path, bool makeRelative);
String NormalizePath(const String& path, bool makeRelative);

// The nine characters no file name may hold: / ? < > \ : * | "
const char* GetInvalidFileNameChars();
bool IsValidFileNameChar(char c);
// 0 valid; 1 for a separator, a reserved device name ("con.", "nul.", "prn.", "comN.",
// "lptN.", lower case only) or a trailing '.' or space; 2 for a leading space or an
// invalid character.
int CheckFileName(const String& name);
inline bool IsValidFileName(const String& name) { return CheckFileName(name) == 0; }
// Leading spaces dropped, a trailing space or '.' and every invalid character turned into
// '_'; empty when nothing is left or a reserved device name remains.
String MakeValidFileName(const String& name);

// Each '_' and the two characters after it become the byte they spell in hexadecimal; a
// '_' without digits becomes a space.
String UnescapeFileName(const String& text);
// Letters (lower-cased), digits and spaces are kept; "%xx" is decoded; runs of '/' become
// '-'; a '?' ends the name; any other byte becomes "_%02x" of it taken as a signed byte.
String EscapeUrlAsFileName(const String& text);
} // namespace morix
