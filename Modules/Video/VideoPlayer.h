#pragma once
// VideoPlayer (class 328): the component that plays a video. While it sits in the behaviour
// update list (enabled on an active game object) it is registered with the video manager, which
// updates it every frame, pauses and resumes it with the player and draws it into its render
// texture late in the frame. Its playback and settings come with the player component proper;
// until then a player has no playback: it reports not playing and its frame steps do nothing.
// The steps are virtual so that the manager's rules can be driven by players that record them.
//
// Stored form: Behaviour's fields.
//
// Main thread.

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class VideoPlayer : public Behaviour
{
public:
    explicit VideoPlayer(MemoryLabel label);
    ~VideoPlayer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    // The frame's playback step (frame position 59, from the manager).
    void Update() override {}
    virtual void Play() {}
    virtual void Pause() {}
    // Whether the playback plays; false without a playback.
    virtual bool IsPlaying() const { return false; }
    // The render-texture pass (frame position 91, from the manager).
    virtual void RenderToTargetTexture() {}
};

void RegisterClass_VideoPlayer();
} // namespace morix
