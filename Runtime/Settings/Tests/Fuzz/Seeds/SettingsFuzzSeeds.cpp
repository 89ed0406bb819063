// Writes the seed corpus of the preferences reader's fuzz target: documents the store's own
// writer makes (every value type, escaped keys, long and empty strings), the same document
// without the version attributes (plain-text strings), and hand-made entries the reader
// skips or repairs. Usage: morix_settings_fuzz_seeds <corpus root>.

#include <cstdio>

#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Runtime/Settings/SettingsLayer.h"

namespace morix
{
namespace
{
bool SaveSeed(const String& folder, const char* name, const String& text)
{
    const String path = JoinPaths(folder, String(name));
    if (WriteBytesToFile(text.c_str(), text.length(), path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

String WrittenDocument()
{
    PlayerPrefsStore store;
    store.SetInt(String("Screenmanager Resolution Width"), 1920);
    store.SetInt(String("negative"), -2147483647 - 1);
    store.SetFloat(String("volume"), 0.75f);
    store.SetFloat(String("tiny"), 1e-05f);
    store.SetFloat(String("big"), 1.23457e+06f);
    store.SetString(String("player"), String("Ada"));
    store.SetString(String("empty"), String());
    store.SetString(String("a<b&\"c'>\t\x01"), String("caf\xc3\xa9"));
    store.SetString(String("&#x41;"), String("x"));
    return store.WriteXml();
}

bool WriteSeeds(const String& root)
{
    const String folder = JoinPaths(root, String("PreferencesReaderFuzz"));
    if (!DirectoryExists(folder) && !CreateDirectoryRecursive(folder))
        return false;
    PlayerPrefsStore empty;
    String plain("<morix_prefs>\n\t<pref name=\"s\" type=\"string\">plain &amp; text</pref>\n"
                 "\t<pref name=\"i\" type=\"INT\"> 12abc</pref>\n\t<pref name=\"f\" type=\"Float\">-1.5e3x</pref>\n</morix_prefs>");
    String skipped("<other version_major=\"1\" version_minor=\"1\"><pref name=\"n\">1</pref><pref type=\"int\">2</pref>"
                   "<pref name=\"b\" type=\"bool\">1</pref><pref name=\"e\" type=\"int\"/><pref name=\"s\" type=\"string\"/>"
                   "<x><pref name=\"deep\" type=\"int\">3</pref></x><pref name=\"c\" type=\"int\"><![CDATA[42]]></pref></other>");
    return SaveSeed(folder, "written.xml", WrittenDocument()) && SaveSeed(folder, "empty-store.xml", empty.WriteXml()) &&
           SaveSeed(folder, "plain-strings.xml", plain) && SaveSeed(folder, "skipped-entries.xml", skipped);
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    using namespace morix;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    fuzz::StartEngine(argc, argv, false, &InitializeSettingsLayer);
    const bool ok = WriteSeeds(String(argv[1]));
    CleanupSettingsLayer();
    return ok ? 0 : 1;
}
