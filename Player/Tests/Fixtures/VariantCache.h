#pragma once

// The games the sample-game builder writes for the tests, kept once per game in a cache folder of
// the build tree: the builder writes the same bytes for the same name, options and inputs, so a
// test that asks for a game written before (in its own process or another shard's) gets a copy
// of it instead of a run of the builder. An entry is keyed by the text of everything the
// builder's output depends on (its options, the builder's and the player's files, the template
// and the sources it reads), stored beside the game and compared in full, so an entry from an
// older builder or other inputs is never taken. It is written in a folder of its own and renamed
// into place whole, so another process never sees half a game.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace morix::test::variant_cache
{
namespace fs = std::filesystem;

// The file's identity as the cache needs it: a rebuilt or edited file gets another (its size,
// modification time to the nanosecond, device and inode; symbolic links followed).
inline std::string FileIdentity(const fs::path& path)
{
    struct stat about = {};
    if (stat(path.c_str(), &about) != 0)
        return path.string() + " missing";
    std::ostringstream text;
    text << path.string() << ' ' << about.st_size << ' ' << about.st_mtim.tv_sec << '.' << about.st_mtim.tv_nsec << ' ' << about.st_dev
         << ':' << about.st_ino;
    return text.str();
}

// The identities of every file below the folder, in name order (a folder's own entry names
// them: a file added or removed changes the text too).
inline std::string TreeIdentity(const fs::path& folder)
{
    std::vector<std::string> lines;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, fs::directory_options::follow_directory_symlink, error), end;
         !error && entry != end; entry.increment(error))
    {
        std::error_code kind;
        if (entry->is_regular_file(kind))
            lines.push_back(FileIdentity(entry->path()));
    }
    if (error)
        lines.push_back(folder.string() + " unreadable: " + error.message());
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What every game of one build depends on: the identities of the listed files and of every file
// below the listed folders. It begins each key, so entries of an older build can be told apart.
inline std::string Generation(const std::vector<std::string>& files, const std::vector<std::string>& folders)
{
    std::string text;
    for (const std::string& file : files)
        text += "file " + FileIdentity(file) + "\n";
    for (const std::string& folder : folders)
        text += "folder " + folder + "\n" + TreeIdentity(folder);
    return text;
}

// The key's text for the game of that name and options in the generation: each option that
// names a file or folder stands with what it holds.
inline std::string KeyText(const std::string& generation, const std::string& name, const std::vector<std::string>& options)
{
    std::string text = generation + "name " + name + "\n";
    for (const std::string& option : options)
    {
        text += "option " + option + "\n";
        std::error_code error;
        if (fs::is_regular_file(option, error))
            text += FileIdentity(option) + "\n";
        else if (fs::is_directory(option, error))
            text += TreeIdentity(option);
    }
    return text;
}

// FNV-1a over the key's text: the entry's folder name (the text itself decides).
inline std::string EntryName(const std::string& key)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : key)
    {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[17];
    std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

constexpr const char* kKeyFile = "key.txt";

// Calls `use` with the folder that holds the game of the key: the cache's entry, made first by
// `build` (which writes the game into the folder it is given and says whether that went well)
// when the cache holds none. After a failed build `use` gets what it wrote, which is not kept;
// so does it when the entry cannot be put in place. An entry of the same name with another key
// (an older builder's) is replaced, and on a miss the entries whose key does not begin with the
// generation are removed (the build tree keeps no games of older builds). Returns whether the
// game was written well.
inline bool WithEntry(const fs::path& cache, const std::string& generation, const std::string& key,
                      const std::function<bool(const fs::path&)>& build, const std::function<void(const fs::path&)>& use)
{
    const fs::path entry = cache / EntryName(key);
    if (ReadText(entry / kKeyFile) == key)
    {
        use(entry);
        return true;
    }
    std::error_code error;
    fs::create_directories(cache, error);
    std::vector<fs::path> older;
    for (fs::directory_iterator other(cache, error), end; !error && other != end; other.increment(error))
        if (other->path().filename().string().rfind("building_", 0) != 0 &&
            ReadText(other->path() / kKeyFile).compare(0, generation.size(), generation) != 0)
            older.push_back(other->path());
    for (const fs::path& other : older)
        fs::remove_all(other, error);
    std::string pattern = (cache / "building_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    const fs::path building = pattern;
    const bool built = build(building);
    if (built)
    {
        // The key last: a folder without it is no entry.
        std::ofstream(building / kKeyFile, std::ios::binary) << key;
        // The folder first, then its key: read the other way round, an entry another request
        // put in place between the two reads looked stale and was removed under its readers.
        if (fs::exists(entry, error) && ReadText(entry / kKeyFile) != key)
        {
            const fs::path stale = building.string() + ".stale";
            fs::rename(entry, stale, error);
            fs::remove_all(stale, error);
        }
        // Fails when another process put the same entry in place meanwhile: its game is used.
        fs::rename(building, entry, error);
    }
    use(built && ReadText(entry / kKeyFile) == key ? entry : building);
    fs::remove_all(building, error);
    return built;
}
} // namespace morix::test::variant_cache
