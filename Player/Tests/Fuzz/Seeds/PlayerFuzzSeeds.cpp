// The seeds of the player's load-path target: the sample game's first scene as the builder
// wrote it (its level, shared assets and resources file) as loose files and packed by the
// archive writer as the player's data archive (stored, and in LZ4 chunks), and each file
// alone, so that the mutations start from a whole data folder and from the parts a load
// must refuse; and a level of the seeds' own holding a scene's navigation settings, whose data
// reference names an object of the shared assets.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Modules/AI/Settings/NavMeshSettings.h"
#include "Player/PlayerLayer.h"
#include "Player/Tests/Fuzz/LoadPathInput.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
using namespace morix;

constexpr char kTarget[] = "LoadPathFuzz";

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return true;
}

using NamedFiles = std::vector<std::pair<const char*, std::vector<uint8_t>>>;

// The files as an archive, written beside the seeds and read back.
bool SaveArchiveSeed(const String& root, const char* name, const NamedFiles& files, CompressionType compression)
{
    const String path = JoinPaths(root, String("LoadPathFuzz-archive.tmp"));
    ArchiveWriter writer;
    bool written = writer.Open(path.c_str(), false) && writer.BeginChunkedBlock(compression, 1, 128 * 1024);
    for (const auto& [node, bytes] : files)
        written = written && writer.AddNodeData(node, kArchiveNodeSerializedFile, bytes.data(), bytes.size());
    written = written && writer.EndBlock(true) && writer.Finish(nullptr);
    std::vector<uint8_t> archive;
    const bool read = written && ReadWholeFile(path.c_str(), archive);
    DeletePath(path);
    if (!read)
    {
        std::fprintf(stderr, "cannot pack the %s seed\n", name);
        return false;
    }
    return fuzz::SaveSeed(root, kTarget, name, archive.data(), archive.size());
}

uint32_t ReadWord(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

// The shared assets with every field of the shader's pass state renamed in its stored type
// tree (each name pointed at a name no field has), so that the tolerant read looks up every
// state field in vain: the stored layout that once made one load take seconds. The flat tree
// is found as the node table whose string buffer holds "m_ParsedForm"; false when it is not.
bool RenameShaderStateFields(std::vector<uint8_t>& shared)
{
    static constexpr char kAnchor[] = "m_ParsedForm";
    static constexpr char kState[] = "SerializedShaderState";
    constexpr size_t kNodeBytes = 24;
    const auto found = std::search(shared.begin(), shared.end(), kAnchor, kAnchor + sizeof(kAnchor) - 1);
    if (found == shared.end())
        return false;
    const size_t anchor = static_cast<size_t>(found - shared.begin());
    for (size_t table = 0; table + 8 <= anchor; ++table)
    {
        const uint32_t nodeCount = ReadWord(shared, table);
        const uint32_t stringBytes = ReadWord(shared, table + 4);
        const size_t strings = table + 8 + size_t(nodeCount) * kNodeBytes;
        if (nodeCount < 2 || nodeCount > 100000 || strings > anchor || anchor >= strings + stringBytes ||
            strings + stringBytes > shared.size() || shared[table + 8 + 2] != 0)
            continue;
        const auto level = [&](size_t node) { return shared[table + 8 + node * kNodeBytes + 2]; };
        bool wellFormed = true;
        for (size_t node = 1; node < nodeCount && wellFormed; ++node)
            wellFormed = level(node) != 0 && level(node) <= level(node - 1) + 1;
        if (!wellFormed)
            continue;
        const auto name = [&](uint32_t offset) {
            return (offset & 0x80000000u) == 0 && offset < stringBytes ? reinterpret_cast<const char*>(shared.data() + strings + offset)
                                                                       : "";
        };
        // The words past the anchor's first letter name no field.
        const uint32_t unused = static_cast<uint32_t>(anchor - strings + 1);
        size_t renamed = 0;
        for (size_t node = 0; node < nodeCount; ++node)
        {
            if (std::strcmp(name(ReadWord(shared, table + 8 + node * kNodeBytes + 4)), kState) != 0)
                continue;
            for (size_t child = node + 1; child < nodeCount && level(child) > level(node); ++child)
            {
                if (level(child) == level(node) + 1)
                {
                    std::memcpy(shared.data() + table + 8 + child * kNodeBytes + 8, &unused, sizeof(unused));
                    ++renamed;
                }
            }
        }
        if (renamed != 0)
            return true;
    }
    return false;
}

// The navigation settings' reader is reached only from a level that holds one.
bool SaveNavMeshSettingsSeed(const String& root, const std::vector<uint8_t>* shared)
{
    Object* object = ProduceObject(nullptr, NavMeshSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (object == nullptr)
    {
        std::fprintf(stderr, "cannot make a NavMeshSettings\n");
        return false;
    }
    NavMeshSettings* settings = static_cast<NavMeshSettings*>(object);
    // An ID of no live object, mapped to the shared assets' second object.
    constexpr InstanceID kData = 0x7FFF0001;
    settings->SetNavMeshDataID(kData);
    AssetFileWriter writer;
    writer.MapExternalReference(kData, fuzz::kLoadPathFileNames[1], 2);
    const bool added = writer.AddObject(*settings) != 0;
    Object::Delete(object);
    dynamic_array<uint8_t> level;
    if (!added || !writer.Write(level))
    {
        std::fprintf(stderr, "cannot write the navigation settings level\n");
        return false;
    }
    std::vector<uint8_t> input;
    fuzz::AppendLoadPathFile(input, 0, std::vector<uint8_t>(level.begin(), level.end()));
    bool ok = fuzz::SaveSeed(root, kTarget, "navmesh-settings-level-alone", input.data(), input.size());
    if (shared != nullptr)
    {
        fuzz::AppendLoadPathFile(input, 1, *shared);
        ok = fuzz::SaveSeed(root, kTarget, "navmesh-settings-level", input.data(), input.size()) && ok;
    }
    return ok;
}

bool WriteSeeds(const String& root)
{
    const std::string dataFolder = MORIX_SAMPLE_GAME_DATA_FOLDER;
    std::vector<uint8_t> whole;
    NamedFiles archived;
    bool ok = true;
    for (size_t file = 0; file < fuzz::kLoadPathFileCount; ++file)
    {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(dataFolder + "/" + fuzz::kLoadPathFileNames[file], bytes))
        {
            // The sample game keeps its built-in resources elsewhere: only the level is required.
            if (file == 0)
            {
                std::fprintf(stderr, "cannot read %s/%s\n", dataFolder.c_str(), fuzz::kLoadPathFileNames[file]);
                ok = false;
            }
            continue;
        }
        fuzz::AppendLoadPathFile(whole, file, bytes);
        archived.emplace_back(fuzz::kLoadPathFileNames[file], bytes);
        std::vector<uint8_t> alone;
        fuzz::AppendLoadPathFile(alone, file, bytes);
        const std::string name = std::string("sample-game-") + fuzz::kLoadPathFileNames[file] + "-alone";
        ok = fuzz::SaveSeed(root, kTarget, name.c_str(), alone.data(), alone.size()) && ok;
    }
    // The game's other levels in the first scene's place, with the shared assets they draw from and
    // alone: each holds other components (lights, probes, billboards, skinned meshes, ...).
    const std::vector<uint8_t>* shared = archived.size() > 1 ? &archived[1].second : nullptr;
    for (int level = 1;; ++level)
    {
        std::vector<uint8_t> bytes;
        const std::string levelName = "level" + std::to_string(level);
        if (!ReadWholeFile(dataFolder + "/" + levelName, bytes))
            break;
        std::vector<uint8_t> alone;
        fuzz::AppendLoadPathFile(alone, 0, bytes);
        ok = fuzz::SaveSeed(root, kTarget, ("sample-game-" + levelName + "-alone").c_str(), alone.data(), alone.size()) && ok;
        if (shared != nullptr)
        {
            fuzz::AppendLoadPathFile(alone, 1, *shared);
            ok = fuzz::SaveSeed(root, kTarget, ("sample-game-" + levelName).c_str(), alone.data(), alone.size()) && ok;
        }
    }
    if (shared != nullptr)
    {
        std::vector<uint8_t> renamed = *shared;
        if (!RenameShaderStateFields(renamed))
        {
            std::fprintf(stderr, "no shader type tree in %s/%s\n", dataFolder.c_str(), fuzz::kLoadPathFileNames[1]);
            ok = false;
        }
        std::vector<uint8_t> input;
        fuzz::AppendLoadPathFile(input, 0, archived[0].second);
        fuzz::AppendLoadPathFile(input, 1, renamed);
        ok = fuzz::SaveSeed(root, kTarget, "sample-game-shader-state-renamed", input.data(), input.size()) && ok;
    }
    ok = SaveNavMeshSettingsSeed(root, shared) && ok;
    ok = SaveArchiveSeed(root, "sample-game-archive-stored", archived, kCompressionNone) && ok;
    ok = SaveArchiveSeed(root, "sample-game-archive-lz4", archived, kCompressionLz4) && ok;
    return fuzz::SaveSeed(root, kTarget, "sample-game", whole.data(), whole.size()) && ok;
}
} // namespace

int main(int argc, char** argv) { return fuzz::RunSeedWriter(argc, argv, &InitializePlayerLayer, &CleanupPlayerLayer, &WriteSeeds); }
