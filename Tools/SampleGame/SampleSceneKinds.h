#pragma once
// The kinds of content a listed scene can hold (SceneKinds.inc, one row each, which the configure
// step writes from the kinds' folders, Tools/SampleGame/Scenes/<Kind>/kind.json): their enum,
// their rows, and the base of the record a kind reads from a scene entry. Each kind's folder holds its record (Scenes/<Kind>/<Kind>Entry.h, a ListedKindEntry with its
// kind as kKind), its reading of the entry and its part of the builder; ListedScene keeps one
// record per kind the entry holds (ListedScene::Find).
//
// Threads: any; no shared state.

#include <cstddef>
#include <cstdint>

namespace morix
{
enum class SampleSceneKind : int32_t
{
#define MORIX_SAMPLE_SCENE_KIND(Folder, key) k##Folder,
#include "SceneKinds.inc"
#undef MORIX_SAMPLE_SCENE_KIND
};

struct SampleSceneKindRow
{
    SampleSceneKind kind;
    // The kind's folder under Tools/SampleGame/Scenes.
    const char* folder;
    // The member of a scene entry that holds the kind.
    const char* key;
};

constexpr SampleSceneKindRow kSampleSceneKinds[] = {
#define MORIX_SAMPLE_SCENE_KIND(Folder, key) {SampleSceneKind::k##Folder, #Folder, key},
#include "SceneKinds.inc"
#undef MORIX_SAMPLE_SCENE_KIND
};

constexpr size_t kSampleSceneKindCount = sizeof(kSampleSceneKinds) / sizeof(kSampleSceneKinds[0]);

// A kind's record of one scene entry; each kind's record derives from it and names its kind as
// `static constexpr SampleSceneKind kKind`.
struct ListedKindEntry
{
    virtual ~ListedKindEntry() = default;
};
} // namespace morix
