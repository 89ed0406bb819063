#pragma once
// ClientDisplayList: the display list a client device records between BeginRecording and
// EndRecording. It keeps the recorded commands, where the shader values that may change
// between calls lie in them (refreshed from the store each call is given and from the calling
// device's built-in values), and what the recording left behind on the client: the stages that
// had a program and the stencil reference bits.
//
// A call records kGfxCmd_CallDisplayList with the refreshed values while the client records
// (the render thread patches and replays the list, then drops the call's reference), and
// otherwise patches the bytes and replays them at once on the calling thread.
//
// Threads: made and called on the client's thread; the render thread patches and replays the
// bytes of pending calls one at a time, and references drop on either.

#include <cstdint>

#include "Runtime/GfxDevice/Threaded/ClientRecords.h"

namespace morix
{
class GfxDeviceClient;
struct ClientRecordingState;

class ClientDisplayList final : public DisplayListRecord
{
public:
    explicit ClientDisplayList(GfxDeviceClient& owner) : DisplayListRecord(kMemGfxDevice), m_Owner(owner) {}

    // Copies the recorded bytes and what the recording state noted, and takes over the
    // references of the lists the recording called. False (logged) when a patch lies outside
    // the bytes: such a list may be called once but not kept.
    // asRecorded: the values stay as recorded (no patches).
    bool Build(const uint8_t* recorded, uint32_t size, ClientRecordingState& state, bool asRecorded);

    void Replay(const ShaderPropertyStore* properties) override;

    bool shadersSet = false;
    bool stageActive[6] = {};
    int32_t stencilRefBits = 0;

private:
    GfxDeviceClient& m_Owner;
};
} // namespace morix
