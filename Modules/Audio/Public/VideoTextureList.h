#pragma once
// The video textures the audio module drives through its interface: every movie and webcam
// texture alive, in the order they were added. A texture adds itself with its operations when
// it is made and removes itself before it goes. The walks re-read the list's end after every
// call, so a texture may leave (or another join) during its own operation.
//
// Threads: main thread.

#include <cstddef>

namespace morix
{
struct VideoTextureOperations
{
    void (*stop)(void* texture) = nullptr;
    // Releases the device texture and makes it again.
    void (*recreateDeviceTexture)(void* texture) = nullptr;
    bool (*isPlaying)(void* texture) = nullptr;
    void (*update)(void* texture) = nullptr;
    void (*pause)(void* texture) = nullptr;
    // The two spare operations; empty in every video texture.
    void (*hookA)(void* texture) = nullptr;
    void (*hookB)(void* texture) = nullptr;
};

struct VideoTextureEntry
{
    void* texture = nullptr;
    const VideoTextureOperations* operations = nullptr;
    // Set by the texture's update; cleared at the start of each frame's walk.
    bool updatedThisFrame = false;
};

void AddVideoTexture(VideoTextureEntry* entry);
void RemoveVideoTexture(VideoTextureEntry* entry);
size_t GetVideoTextureCount();

// Stop, release and recreate the device texture of each.
void RecreateVideoTextures();
// Clear each one's updated flag and update it while it plays.
void UpdateVideoTextures();
void PauseVideoTextures();
void RunVideoTextureHookA();
void RunVideoTextureHookB();
} // namespace morix
