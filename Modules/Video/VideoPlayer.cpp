#include "Modules/Video/VideoPlayer.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Video/VideoManager.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(VideoPlayer);

VideoPlayer::VideoPlayer(MemoryLabel label) : Behaviour(label) {}

// A player destroyed while listed leaves the manager's lists first.
VideoPlayer::~VideoPlayer()
{
    if (VideoManager* manager = GetVideoManager())
        manager->RemoveVideoPlayer(this);
}

template<class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(VideoPlayer);

void VideoPlayer::AddToManager()
{
    if (VideoManager* manager = GetVideoManager())
        manager->AddVideoPlayer(this);
}

void VideoPlayer::RemoveFromManager()
{
    if (VideoManager* manager = GetVideoManager())
        manager->RemoveVideoPlayer(this);
}

// The class's initialise and clean-up callbacks make and destroy the one manager.
void RegisterClass_VideoPlayer()
{
    RegisterClass<VideoPlayer>({.className = "VideoPlayer",
                                .module = "Video",
                                .classID = 328,
                                .base = &Behaviour::s_TypeRecord,
                                .initializeClass = &VideoManager::Create,
                                .cleanupClass = &VideoManager::Destroy});
}
MORIX_REGISTER_MODULE_CLASS(Video, VideoPlayer);
} // namespace morix
