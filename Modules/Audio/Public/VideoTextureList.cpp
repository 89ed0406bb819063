/*
 * Keeps one process-wide list of registered video textures and runs their operations over it. Each
 * public walk passes a small step to Walk, which calls it for the entries in turn and copes with a
 * list that changes meanwhile. The list holds plain pointers and owns nothing, so an entry must be
 * removed before its memory goes.
 */
#include "Modules/Audio/Public/VideoTextureList.h"

#include "Runtime/Foundation/Containers/DynamicArray.h"

namespace morix
{
namespace
{
dynamic_array<VideoTextureEntry*>& Entries()
{
    static dynamic_array<VideoTextureEntry*> entries(kMemAudio);
    return entries;
}

template<class Step>
void Walk(Step step)
{
    dynamic_array<VideoTextureEntry*>& entries = Entries();
    // The end is read again after each call: a texture may leave during its own call.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        VideoTextureEntry* entry = entries[i];
        step(*entry);
        // If the entry left, its successor now sits at i and must not be passed over. When A
        // leaves [A, B, C] at i = 0, i wraps below zero and ++i brings it back to 0, where B
        // waits. Only the pointer is compared, as the entry may be gone.
        if (i < entries.size() && entries[i] != entry)
            --i;
    }
}
} // namespace

void AddVideoTexture(VideoTextureEntry* entry)
{
    if (entry == nullptr)
        return;
    // A second add would make each walk run the texture twice. The walks read operations
    // unchecked, so it must be set.
    for (VideoTextureEntry* present : Entries())
        if (present == entry)
            return;
    Entries().push_back(entry);
}

void RemoveVideoTexture(VideoTextureEntry* entry)
{
    dynamic_array<VideoTextureEntry*>& entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == entry)
        {
            entries.erase(entries.begin() + i);
            return;
        }
}

size_t GetVideoTextureCount() { return Entries().size(); }

void RecreateVideoTextures()
{
    Walk([](VideoTextureEntry& entry) {
        if (entry.operations->stop != nullptr)
            entry.operations->stop(entry.texture);
        if (entry.operations->recreateDeviceTexture != nullptr)
            entry.operations->recreateDeviceTexture(entry.texture);
    });
}

void UpdateVideoTextures()
{
    Walk([](VideoTextureEntry& entry) {
        // Cleared for paused textures too, so the flag never outlasts a frame's walk.
        entry.updatedThisFrame = false;
        if (entry.operations->isPlaying != nullptr && entry.operations->isPlaying(entry.texture) && entry.operations->update != nullptr)
            entry.operations->update(entry.texture);
    });
}

void PauseVideoTextures()
{
    Walk([](VideoTextureEntry& entry) {
        if (entry.operations->pause != nullptr)
            entry.operations->pause(entry.texture);
    });
}

void RunVideoTextureHookA()
{
    Walk([](VideoTextureEntry& entry) {
        if (entry.operations->hookA != nullptr)
            entry.operations->hookA(entry.texture);
    });
}

void RunVideoTextureHookB()
{
    Walk([](VideoTextureEntry& entry) {
        if (entry.operations->hookB != nullptr)
            entry.operations->hookB(entry.texture);
    });
}
} // namespace morix
