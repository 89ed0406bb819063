#pragma once
// WebCamTexture (class 158): the live picture of a Video4Linux2 camera. Play opens the device
// (size, frame rate and pixel format negotiated, eight memory-mapped capture buffers asked
// for) and starts streaming; each frame while playing takes the next filled buffer, converts
// it (YUYV) or copies it (RGB32) into the frame buffer and uploads it. Pause keeps the device
// streaming; Stop closes it.
//
// The device's answers are not trusted: the format the driver accepted is read back after it
// is set and sizes the texture and every copy, and a frame is used only when the bytes it holds
// and its mapped buffer cover it. Frames that are not shown go back to the driver.
//
// Cameras are found among the device folder's "video<digits>" nodes; the process-wide camera
// map (path to card name) is only ever added to. Listed names tell equal card names apart by
// a counter (" 1", " 2", ...); opening accepts plain card names and listed names alike.
//
// Threads: main thread only; the device is non-blocking, so Update never waits for a frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Textures/BaseVideoTexture.h"

namespace morix
{
// One camera of the device list.
struct WebCamDeviceEntry
{
    String name;
    int32_t flags = 0;
};

// A cameras' source that is not a Video4Linux2 device: its name is listed and a texture asked
// for it is made by the factory.
struct VirtualWebCam
{
    String name;
    bool flag = false;
    BaseVideoTexture* (*factory)(MemoryLabel label) = nullptr;
};

// The pixels a YUYV picture gives, written bottom-up into an ARGB32 buffer of width x height
// (its rows width x 4 bytes apart) with the video textures' integer tables: source rows are
// sourceStride bytes apart, each 4 bytes Y0 Cb Y1 Cr two pixels; floor(width / 2) pairs a row.
void ConvertYUYVToARGB(const uint8_t* source, size_t sourceStride, int32_t width, int32_t height, uint8_t* destination);

class WebCamTexture : public BaseVideoTexture
{
public:
    explicit WebCamTexture(MemoryLabel label);
    ~WebCamTexture() override;

    MORIX_DECLARE_TYPE_RECORD();

    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override { return m_IsPlaying; }
    virtual bool IsRunning() const { return m_IsRunning; }

    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    void SetRequestedWidth(int32_t width) { m_RequestedWidth = width; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    void SetRequestedHeight(int32_t height) { m_RequestedHeight = height; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    const String& GetDeviceName() const { return m_DeviceName; }
    // Takes effect at the next open.
    void SetDeviceName(const String& name) { m_DeviceName = name; }
    // The device's four-character pixel format once running ("YUYV" or "RGB4"), else 0.
    uint32_t GetPixelFormat() const;
    size_t GetMappedBufferCount() const { return m_Buffers.size(); }

    // The cameras, enumerated again when refresh is set or none is known yet; names in the
    // lexicographic order of their paths, equal card names told apart by counters.
    static std::vector<WebCamDeviceEntry> GetDeviceList(bool refresh);
    // This texture's name when set, else the first camera's, else "no camera available.".
    String GetDefaultDeviceName() const;
    static String GetFirstDeviceName();
    // Sets the pixel format on an open device: G_FMT, TRY_FMT, S_FMT (retried while busy); true
    // only when the driver took that format (drivers answer one they lack with one they have).
    static bool SetPixelFormat(int descriptor, uint32_t fourCC);

    // The registry of cameras that are not Video4Linux2 devices (empty unless code adds one).
    static void RegisterVirtualWebCam(const VirtualWebCam& camera);
    static const std::vector<VirtualWebCam>& GetVirtualWebCams();
    // Forgets the known cameras (tests that change the devices between runs).
    static void ForgetCamerasForTests();

private:
    struct Device;
    struct MappedBuffer
    {
        void* address;
        size_t length;
    };

    bool Open();
    void StartCapture();
    void ReleaseDevice();
    // Gives a dequeued buffer back to the driver.
    void Requeue(uint32_t index, uint32_t memory, uint32_t type);

    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    String m_DeviceName;
    bool m_IsRunning = false;
    Device* m_Device = nullptr;
    std::vector<MappedBuffer> m_Buffers;
    uint32_t m_LastSequence = 0;
};

// Class 158 of the Core module, registered by the audio module's class list; its managed class
// ships in the audio module's assembly. Main thread, before type indices are assigned.
void RegisterClass_WebCamTexture();
} // namespace morix
