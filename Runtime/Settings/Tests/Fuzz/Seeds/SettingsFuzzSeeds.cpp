// Writes the seed corpora of the settings' fuzz targets. SettingsReadFuzz: the settings' own
// binary write of the build settings with defaults and with full lists and hash tables (a known
// class, an unknown one, the null type), the player settings with defaults and with logos,
// preloaded assets and a short stack-trace list, and the splash group alone; each in both
// byte-order selections. PreferencesReaderFuzz: documents the preferences store's own writer
// makes (every value type, escaped keys, long and empty strings), the same document without the
// version attributes (plain-text strings), and hand-made entries the reader skips or repairs.
// Usage: morix_settings_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/Settings/Tests/Fixtures/SplashScreenGroup.h"

namespace morix
{
namespace
{
constexpr const char* kSettingsTarget = "SettingsReadFuzz";
constexpr const char* kPreferencesTarget = "PreferencesReaderFuzz";

// Returns the selector byte followed by the value's binary image. The image is collected in a
// buffer of its own and appended afterwards, so the selector is not part of what the writer counts
// as its output.
template<class T>
dynamic_array<uint8_t> Written(T& value, uint8_t selector)
{
    dynamic_array<uint8_t> bytes;
    bytes.push_back(selector);
    dynamic_array<uint8_t> body;
    MemoryStreamCacheWriter cache(body);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    // Chosen at compile time: engine objects are written through VirtualTransfer, while
    // SplashScreenGroup has only the Transfer template.
    if constexpr (requires { value.VirtualTransfer(transfer); })
        value.VirtualTransfer(transfer);
    else
        value.Transfer(transfer);
    // The body may be copied only after this call, which ends the writing into it.
    transfer.GetCacheWriter().CompleteWriting();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}


bool Save(const String& root, const std::string& name, const dynamic_array<uint8_t>& bytes)
{
    return fuzz::SaveSeed(root, kSettingsTarget, name.c_str(), bytes.data(), bytes.size());
}

// Both byte-order selections of one image.
template<class T>
bool SaveBoth(const String& root, const std::string& name, T& value, uint8_t reader)
{
    // The value 4 is a bit added to the reader number: reader 1 gives selectors 1 and 5, reader 2
    // gives 2 and 6. Only the selector differs, as both bodies are written the same way. Reader
    // numbers must therefore stay below 4.
    return Save(root, name, Written(value, reader)) && Save(root, name + "-swapped", Written(value, static_cast<uint8_t>(reader | 4)));
}

// Makes a registered object of the class; the caller ends its life with Object::Delete.
template<class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

bool WriteSettingsSeeds(const String& root)
{
    bool ok = true;
    BuildSettings* build = Produce<BuildSettings>();
    build->m_Version = kMinimumBuildSettingsVersion;
    // The save stands to the left of the old result, so an earlier failure does not keep later
    // seeds from being written, yet still makes the function return false.
    ok = SaveBoth(root, "build-defaults", *build, 0) && ok;
    build->scenes.push_back(String("Assets/Scenes/Start.morix"));
    build->scenes.push_back(String("Extra/Bonus.morix"));
    build->preloadedPlugins.push_back(String("native"));
    build->enabledVRDevices.push_back(String("Oculus"));
    build->buildTags.push_back(String("nightly"));
    build->buildGUID = GUID(1, 2, 3, 4);
    build->m_AuthToken = "token";
    build->runtimeClassHashes.push_back(RuntimeClassHash{BuildSettings::GetStaticTypeRecord(), Hash128{1, 2}});
    // The lookup supplies a type record for this number even if no class is registered under it,
    // so the entry is not the same case as the null type below.
    build->runtimeClassHashes.push_back(RuntimeClassHash{FindOrCreateTypeByClassID(771999), Hash128{3, 4}});
    build->runtimeClassHashes.push_back(RuntimeClassHash{nullptr, Hash128{5, 6}});
    build->scriptHashes.push_back(ScriptHash{Hash128{1, 1}, Hash128{7, 8}});
    build->scriptHashes.push_back(ScriptHash{Hash128{2, 1}, Hash128{9, 10}});
    build->m_GraphicsAPIs.push_back(17);
    build->m_GraphicsAPIs.push_back(21);
    ok = SaveBoth(root, "build-full", *build, 0) && ok;
    // The object still holds the full lists, so this seed differs from the previous one in the
    // version text alone.
    build->m_Version = "4.7.2f1";
    ok = SaveBoth(root, "build-older-engine", *build, 0) && ok;
    Object::Delete(build);

    PlayerSettings* player = Produce<PlayerSettings>();
    ok = SaveBoth(root, "player-defaults", *player, 1) && ok;
    player->companyName = "Company";
    player->productName = "Product";
    player->m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{ObjectIDReference{3}, 2.0f});
    player->m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{ObjectIDReference{4}, 1.0f});
    player->preloadedAssets.push_back(PPtr<Object>::FromInstanceID(5));
    player->m_StackTraceTypes.resize(2);
    player->m_ColorGamuts.push_back(2);
    ok = SaveBoth(root, "player-full", *player, 1) && ok;
    test::SplashScreenGroup holder;
    // Taken after the player was filled, so the group carries its two logos. The assignment copies
    // the owner pointer too, which must not be followed once the player is deleted.
    holder.splash = player->m_SplashScreen;
    ok = SaveBoth(root, "splash", holder, 2) && ok;
    Object::Delete(player);
    return ok;
}

String WrittenDocument()
{
    PlayerPrefsStore store;
    store.SetInt(String("Screenmanager Resolution Width"), 1920);
    // The smallest 32-bit integer, written as a difference because 2147483648 alone does not fit
    // an int.
    store.SetInt(String("negative"), -2147483647 - 1);
    store.SetFloat(String("volume"), 0.75f);
    // This value and the next take the exponent form when printed with six significant digits;
    // 1.23457e+06 has exactly six, so rounding to that many loses nothing.
    store.SetFloat(String("tiny"), 1e-05f);
    store.SetFloat(String("big"), 1.23457e+06f);
    store.SetString(String("player"), String("Ada"));
    store.SetString(String("empty"), String());
    // The key holds the five characters XML has escapes for, then a tab and a control character;
    // the value adds a two-byte UTF-8 letter.
    store.SetString(String("a<b&\"c'>\t\x01"), String("caf\xc3\xa9"));
    // This key is six literal characters that look like a character reference. If the ampersand
    // were not escaped on writing, the key would read back as "A".
    store.SetString(String("&#x41;"), String("x"));
    return store.WriteXml();
}

bool SavePreferences(const String& root, const char* name, const String& text)
{
    return fuzz::SaveSeed(root, kPreferencesTarget, name, text.c_str(), text.length());
}

bool WritePreferenceSeeds(const String& root)
{
    PlayerPrefsStore empty;
    // Type names in mixed case, and numbers with text after them: the leading number is 12 in the
    // second entry and -1500 in the third.
    String plain("<morix_prefs>\n\t<pref name=\"s\" type=\"string\">plain &amp; text</pref>\n"
                 "\t<pref name=\"i\" type=\"INT\"> 12abc</pref>\n\t<pref name=\"f\" type=\"Float\">-1.5e3x</pref>\n</morix_prefs>");
    // Another root name, then one oddity per entry: no type, no name, a type that is not among the
    // three, empty elements, an entry one level too deep and a number inside CDATA.
    String skipped("<other version_major=\"1\" version_minor=\"1\"><pref name=\"n\">1</pref><pref type=\"int\">2</pref>"
                   "<pref name=\"b\" type=\"bool\">1</pref><pref name=\"e\" type=\"int\"/><pref name=\"s\" type=\"string\"/>"
                   "<x><pref name=\"deep\" type=\"int\">3</pref></x><pref name=\"c\" type=\"int\"><![CDATA[42]]></pref></other>");
    // Unlike the settings seeds, these stop at the first save that fails.
    return SavePreferences(root, "written.xml", WrittenDocument()) && SavePreferences(root, "empty-store.xml", empty.WriteXml()) &&
           SavePreferences(root, "plain-strings.xml", plain) && SavePreferences(root, "skipped-entries.xml", skipped);
}

bool WriteSeeds(const String& root)
{
    // The result is kept first so that the preference seeds are written even when a settings seed
    // failed.
    const bool settings = WriteSettingsSeeds(root);
    return WritePreferenceSeeds(root) && settings;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    // Start-up is passed along with the writer because producing the settings objects needs the
    // type registry in place.
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSettingsLayer, &morix::CleanupSettingsLayer, &morix::WriteSeeds);
}
