// Writes the seed corpus of the preferences reader's fuzz target: documents the store's own
// writer makes (every value type, escaped keys, long and empty strings), the same document
// without the version attributes (plain-text strings), and hand-made entries the reader
// skips or repairs. Usage: morix_settings_fuzz_seeds <corpus root>.

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Runtime/Settings/SettingsLayer.h"

namespace morix
{
namespace
{
bool SaveSeed(const String& root, const char* name, const String& text)
{
    return fuzz::SaveSeed(root, "PreferencesReaderFuzz", name, text.c_str(), text.length());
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
    PlayerPrefsStore empty;
    String plain("<morix_prefs>\n\t<pref name=\"s\" type=\"string\">plain &amp; text</pref>\n"
                 "\t<pref name=\"i\" type=\"INT\"> 12abc</pref>\n\t<pref name=\"f\" type=\"Float\">-1.5e3x</pref>\n</morix_prefs>");
    String skipped("<other version_major=\"1\" version_minor=\"1\"><pref name=\"n\">1</pref><pref type=\"int\">2</pref>"
                   "<pref name=\"b\" type=\"bool\">1</pref><pref name=\"e\" type=\"int\"/><pref name=\"s\" type=\"string\"/>"
                   "<x><pref name=\"deep\" type=\"int\">3</pref></x><pref name=\"c\" type=\"int\"><![CDATA[42]]></pref></other>");
    return SaveSeed(root, "written.xml", WrittenDocument()) && SaveSeed(root, "empty-store.xml", empty.WriteXml()) &&
           SaveSeed(root, "plain-strings.xml", plain) && SaveSeed(root, "skipped-entries.xml", skipped);
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSettingsLayer, &morix::CleanupSettingsLayer, &morix::WriteSeeds);
}
