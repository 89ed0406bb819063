#pragma once
// An in-process Video4Linux2 capture device over memory, for the camera texture's tests: while
// one lives, the camera calls (V4L2Calls) reach it instead of the kernel. Its cameras answer
// the capability, format, frame-rate, buffer and streaming requests the texture makes, with
// switches for the drivers' ways: no streaming, a refused format, a shrunk size, fewer buffers,
// a busy device, short frames. Frames are the bytes the test hands it, captured into the next
// queued buffer when the test says so.
//
// Main thread only, one at a time.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morix::test
{
struct CaptureCamera
{
    std::string node; // the entry name in the device folder, "video0"
    std::string card = "Test Camera";
    bool streaming = true;   // the streaming capability
    bool queryFails = false; // VIDIOC_QUERYCAP fails
    bool yuyv = true;        // the pixel formats it takes; another is replaced by one it takes
                             // (by greyscale when it takes neither)
    bool rgb32 = true;
    int32_t width = 640; // the current size
    int32_t height = 480;
    int32_t largestWidth = 0; // larger requests are shrunk to this (0: any)
    int32_t largestHeight = 0;
    uint32_t rowPadding = 0;     // bytes after each row
    uint32_t grantedBuffers = 8; // at most this many buffers per request
    bool memoryMapping = true;   // VIDIOC_REQBUFS takes memory-mapped buffers
    int busyTries = 0;           // S_FMT answers EBUSY this many times first
    bool shortFrames = false;    // frames hold fewer bytes than the picture
    // Frames in turn (each of the negotiated size and format), repeated from the first.
    std::vector<std::vector<uint8_t>> frames;
};

class TestCaptureDevice
{
public:
    TestCaptureDevice();
    ~TestCaptureDevice();
    TestCaptureDevice(const TestCaptureDevice&) = delete;
    TestCaptureDevice& operator=(const TestCaptureDevice&) = delete;

    CaptureCamera& AddCamera(const std::string& node, const std::string& card);
    CaptureCamera& Camera(const std::string& node) { return m_Cameras.at(node); }

    // Fills the next queued buffer of each streaming opening with the next frame; false when
    // none was queued.
    bool Capture();

    // What the device saw.
    int OpenDescriptors() const { return static_cast<int>(m_Open.size()); }
    int MappedBuffers() const;
    int setFormatCalls = 0;
    uint32_t timePerFrameDenominator = 0;

private:
    struct Buffer
    {
        std::vector<uint8_t> bytes;
        bool mapped = false;
        bool queued = false;
        bool filled = false;
        uint32_t sequence = 0;
        uint32_t bytesUsed = 0;
    };
    struct Opening
    {
        std::string node;
        uint32_t pixelFormat = 0;
        bool streaming = false;
        std::vector<Buffer> buffers;
        std::vector<uint32_t> filledOrder;
        uint32_t nextSequence = 0;
        size_t nextFrame = 0;
    };

    static int Open(const char* path, int flags);
    static int Ioctl(int descriptor, unsigned long request, void* argument);
    static void* Mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset);
    static int Munmap(void* address, size_t length);
    static int Close(int descriptor);
    static int Stat(const char* path, struct stat* result);
    static bool ListFolder(const char* folder, std::vector<std::string>& names);

    int Request(Opening& opening, unsigned long request, void* argument);
    void Adjust(const CaptureCamera& camera, uint32_t& width, uint32_t& height, uint32_t& pixelFormat) const;

    std::map<std::string, CaptureCamera> m_Cameras;
    std::map<int, Opening> m_Open;
    int m_NextDescriptor = 100;
};
} // namespace morix::test
