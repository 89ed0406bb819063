/*
 * Finds Video4Linux2 cameras, opens one by name and copies its frames into the video texture's
 * image buffer. Open picks the path, negotiates size and pixel format and requests buffers;
 * StartCapture maps and queues them and starts the stream; Update takes a filled buffer out,
 * copies the picture and queues the buffer again; ReleaseDevice undoes this. m_IsRunning tells
 * that a device is open and set up, while m_IsPlaying is set when the stream starts and cleared by
 * Pause and Stop. Camera names come from a process-wide map without a lock.
 */
#include "Runtime/GraphicsAssets/Textures/WebCamTexture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/GraphicsAssets/Textures/V4L2Calls.h"

namespace morix
{
namespace
{
// Both the number of buffers asked of the driver and the most StartCapture maps, even if more are
// granted.
constexpr uint32_t kBufferCount = 8;
// With a sleep of 1 ms after each busy answer, a device that stays busy blocks the caller for at
// least a second.
constexpr int kBusyTries = 1000;
constexpr uint32_t kFourCCYUYV = V4L2_PIX_FMT_YUYV;
constexpr uint32_t kFourCCRGB32 = V4L2_PIX_FMT_RGB32;

// Path to card name, ordered by path; only ever added to.
std::map<std::string, std::string>& CameraMap()
{
    // Never deleted, so the map can still be used while other static objects are being destroyed.
    static std::map<std::string, std::string>* cameras = new std::map<std::string, std::string>();
    return *cameras;
}

std::vector<VirtualWebCam>& VirtualCameras()
{
    static std::vector<VirtualWebCam>* cameras = new std::vector<VirtualWebCam>();
    return *cameras;
}

const char* ErrorText(int error) { return std::strerror(error); }

// The number after "video" when the name is "video" and digits only, else -1.
long VideoNodeNumber(const std::string& name)
{
    // At most 14 characters leave nine digits, so the value fits even a 32-bit long. "video12"
    // gives 12; "video" and "video1a" give -1.
    if (name.size() <= 5 || name.compare(0, 5, "video") != 0 || name.size() > 14)
        return -1;
    for (size_t i = 5; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return -1;
    return std::strtol(name.c_str() + 5, nullptr, 10);
}

// The folder's video device nodes, in numeric order.
std::vector<std::pair<long, std::string>> VideoNodes()
{
    const V4L2Calls& calls = GetV4L2Calls();
    std::vector<std::string> names;
    std::vector<std::pair<long, std::string>> nodes;
    if (!calls.listFolder(calls.deviceFolder, names))
        return nodes;
    for (const std::string& name : names)
        if (const long number = VideoNodeNumber(name); number >= 0)
            nodes.emplace_back(number, std::string(calls.deviceFolder) + "/" + name);
    // Pairs compare by number first, which puts video2 before video10; sorting by name would
    // reverse them.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// Opens each node just long enough to read its capabilities. One that fails is passed over and the
// scan goes on.
void EnumerateCameras()
{
    const V4L2Calls& calls = GetV4L2Calls();
    for (const auto& [number, path] : VideoNodes())
    {
        struct stat status;
        if (calls.stat(path.c_str(), &status) != 0)
            continue;
        const int descriptor = calls.open(path.c_str(), O_RDWR);
        if (descriptor < 1)
        {
            // Descriptor 0 counts as not open throughout this code, so it is closed here instead
            // of being used.
            if (descriptor == 0)
                calls.close(descriptor);
            continue;
        }
        v4l2_capability capability{};
        if (V4L2Ioctl(descriptor, VIDIOC_QUERYCAP, &capability) == -1)
        {
            // The error text is taken before the close, which may overwrite errno.
            MORIX_LOG_WARNING("Error querying %s: %s", path.c_str(), ErrorText(errno));
            calls.close(descriptor);
            continue;
        }
        calls.close(descriptor);
        // Both abilities are needed: frames arrive through queued, mapped buffers, which is what
        // streaming stands for.
        if ((capability.capabilities & V4L2_CAP_VIDEO_CAPTURE) == 0 || (capability.capabilities & V4L2_CAP_STREAMING) == 0)
            continue;
        // The card field need not end in a zero.
        const char* card = reinterpret_cast<const char*>(capability.card);
        const std::string cardName(card, strnlen(card, sizeof(capability.card)));
        MORIX_LOG_INFO("Camera %d: %s (%s)", static_cast<int>(number), cardName.c_str(), path.c_str());
        // A path seen before gets its name replaced. A camera that has gone keeps its entry, since
        // a scan removes nothing.
        CameraMap()[path] = cardName;
    }
}

// The listed name of each known camera with its path, in path order.
std::vector<std::pair<std::string, std::string>> ListedCameras(bool refresh)
{
    // While no camera is found the map stays empty, so each further call scans the folder again.
    if (refresh || CameraMap().empty())
        EnumerateCameras();
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& [path, card] : CameraMap())
    {
        std::string name = card;
        int counter = 1;
        const auto taken = [&listed](const std::string& candidate) {
            return std::any_of(listed.begin(), listed.end(), [&candidate](const auto& entry) { return entry.first == candidate; });
        };
        // Suffixes pile up until the name is free: three cards called "Cam" are listed as "Cam",
        // "Cam 1" and "Cam 1 2". Open matches against these same strings, so the result must stay
        // the same for the same map.
        while (taken(name))
            name += " " + std::to_string(counter++);
        listed.emplace_back(name, path);
    }
    return listed;
}

// S_FMT, tried again every millisecond while the device is busy; true on success.
bool SetFormatRetryingWhileBusy(int descriptor, v4l2_format& format)
{
    for (int attempt = 0; attempt < kBusyTries; ++attempt)
    {
        if (V4L2Ioctl(descriptor, VIDIOC_S_FMT, &format) == 0)
            return true;
        // Waiting helps only against a busy device; any other error ends the attempts.
        if (errno != EBUSY)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// YUYV packs two pixels into four bytes, RGB32 uses four bytes for one.
uint32_t BytesPerPixel(uint32_t fourCC) { return fourCC == kFourCCYUYV ? 2u : 4u; }
} // namespace

// One opening of a camera.
struct WebCamTexture::Device
{
    // Either -1 or a positive number; the destructor and ReleaseDevice close only a positive one.
    int descriptor = -1;
    uint32_t pixelFormat = kFourCCYUYV;
    // The accepted picture: its size, the bytes from one row to the next and the bytes a frame
    // must hold.
    int32_t width = 0;
    int32_t height = 0;
    // May be more than the pixels of a row need, when the driver pads its rows.
    uint32_t bytesPerLine = 0;
    size_t frameSize = 0;

    ~Device()
    {
        // ReleaseDevice sets the descriptor to -1 after closing it, so nothing is closed twice
        // here.
        if (descriptor > 0)
            GetV4L2Calls().close(descriptor);
    }
};

// Four source bytes hold two brightness values around a shared colour pair, in the order Y, Cb, Y,
// Cr, and become two pixels of alpha, red, green and blue. The source stride may include padding;
// destination rows are tight.
void ConvertYUYVToARGB(const uint8_t* source, size_t sourceStride, int32_t width, int32_t height, uint8_t* destination)
{
    const VideoYCbCrTables& tables = GetVideoYCbCrTables();
    const size_t rowBytes = static_cast<size_t>(width) * 4u;
    const int32_t pairs = width / 2;
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* in = source + static_cast<size_t>(row) * sourceStride;
        // Rows are written bottom up: source row 0 of a 480-row picture lands in row 479.
        uint8_t* out = destination + static_cast<size_t>(height - 1 - row) * rowBytes;
        for (int32_t pair = 0; pair < pairs; ++pair, in += 4, out += 8)
        {
            const VideoRGB first = ConvertYCbCrToRGB(tables, in[0], in[1], in[3]);
            const VideoRGB second = ConvertYCbCrToRGB(tables, in[2], in[1], in[3]);
            out[0] = 255;
            out[1] = first.r;
            out[2] = first.g;
            out[3] = first.b;
            out[4] = 255;
            out[5] = second.r;
            out[6] = second.g;
            out[7] = second.b;
        }
    }
}

MORIX_IMPLEMENT_TYPE_RECORD(WebCamTexture);

WebCamTexture::WebCamTexture(MemoryLabel label) : BaseVideoTexture(label) {}

WebCamTexture::~WebCamTexture()
{
    // Must come before the delete, because unmapping and stopping the stream need the descriptor
    // in the record.
    ReleaseDevice();
    delete m_Device;
}

uint32_t WebCamTexture::GetPixelFormat() const { return m_IsRunning && m_Device != nullptr ? m_Device->pixelFormat : 0u; }

std::vector<WebCamDeviceEntry> WebCamTexture::GetDeviceList(bool refresh)
{
    std::vector<WebCamDeviceEntry> devices;
    for (const auto& [name, path] : ListedCameras(refresh))
        devices.push_back({String(name.c_str(), name.size()), 1});
    return devices;
}

String WebCamTexture::GetFirstDeviceName()
{
    const std::vector<WebCamDeviceEntry> devices = GetDeviceList(false);
    // With no camera the caller gets a text to show, not an empty name.
    return devices.empty() ? String("no camera available.") : devices.front().name;
}

String WebCamTexture::GetDefaultDeviceName() const { return !m_DeviceName.empty() ? m_DeviceName : GetFirstDeviceName(); }

void WebCamTexture::RegisterVirtualWebCam(const VirtualWebCam& camera) { VirtualCameras().push_back(camera); }
const std::vector<VirtualWebCam>& WebCamTexture::GetVirtualWebCams() { return VirtualCameras(); }
// An empty map makes the next listing scan the device folder again.
void WebCamTexture::ForgetCamerasForTests() { CameraMap().clear(); }

bool WebCamTexture::SetPixelFormat(int descriptor, uint32_t fourCC)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Starting from the current format keeps the size negotiated before, so only the pixel format
    // changes.
    if (V4L2Ioctl(descriptor, VIDIOC_G_FMT, &format) == -1)
        return false;
    format.fmt.pix.pixelformat = fourCC;
    if (V4L2Ioctl(descriptor, VIDIOC_TRY_FMT, &format) == -1)
        return false;
    // Drivers answer a format they lack with one they have: only the asked one counts.
    return SetFormatRetryingWhileBusy(descriptor, format) && format.fmt.pix.pixelformat == fourCC;
}

// Works from path to descriptor, frame rate, size, pixel format and buffers, in that order.
// m_IsRunning turns true only at the very end, so a failure at any step leaves it false.
bool WebCamTexture::Open()
{
    m_IsRunning = false;
    m_LastSequence = 0;
    std::string path;
    const std::string wanted(m_DeviceName.c_str(), m_DeviceName.length());
    // Plain card names first, in path order, then the names the list shows.
    for (const auto& [cameraPath, card] : CameraMap())
        if (path.empty() && card == wanted)
            path = cameraPath;
    // The listed names reach cameras that share a card name: "Cam 1" finds the second "Cam". This
    // also triggers the first scan when the map is still empty.
    if (path.empty())
        for (const auto& [name, cameraPath] : ListedCameras(false))
            if (path.empty() && name == wanted)
                path = cameraPath;
    if (path.empty())
        return false;

    const V4L2Calls& calls = GetV4L2Calls();
    delete m_Device;
    m_Device = new Device();
    // Non-blocking, so that Update gets EAGAIN when no frame is ready instead of waiting for one.
    m_Device->descriptor = calls.open(path.c_str(), O_RDWR | O_NONBLOCK);
    const int descriptor = m_Device->descriptor;
    if (descriptor <= 0)
    {
        m_Device->descriptor = -1;
        if (descriptor == 0)
            calls.close(descriptor);
        return false;
    }

    if (m_RequestedFPS > 0.0f)
    {
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (V4L2Ioctl(descriptor, VIDIOC_G_PARM, &parameters) == 0)
        {
            parameters.parm.capture.timeperframe.numerator = 1;
            // The interval is one over a whole number of frames, so 29.97 asks for 1/29 of a
            // second. The upper bound keeps the cast within 32 bits. A refusal is ignored and the
            // camera keeps its own rate.
            parameters.parm.capture.timeperframe.denominator = static_cast<uint32_t>(std::min(m_RequestedFPS, 1.0e9f));
            V4L2Ioctl(descriptor, VIDIOC_S_PARM, &parameters);
        }
    }

    // Failures after this point leave through here, so the descriptor is closed and the state
    // reset. Null means the caller has already logged its message.
    const auto refuse = [this](const char* message) {
        if (message != nullptr)
            MORIX_LOG_ERROR("%s", message);
        ReleaseDevice();
        return false;
    };
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    bool negotiated = V4L2Ioctl(descriptor, VIDIOC_G_FMT, &format) == 0;
    if (negotiated)
    {
        if (m_RequestedWidth != 0 && m_RequestedHeight != 0)
        {
            format.fmt.pix.width = static_cast<uint32_t>(m_RequestedWidth);
            format.fmt.pix.height = static_cast<uint32_t>(m_RequestedHeight);
        }
        else
        {
            // Unless both sides were requested, the camera's current size is used and stored as
            // the request, so a later Open asks for it again.
            m_RequestedWidth = static_cast<int32_t>(std::min<uint32_t>(format.fmt.pix.width, INT32_MAX));
            m_RequestedHeight = static_cast<int32_t>(std::min<uint32_t>(format.fmt.pix.height, INT32_MAX));
        }
        // TRY_FMT lets the driver adjust the size to one it supports, and S_FMT then sets that
        // adjusted size.
        negotiated = V4L2Ioctl(descriptor, VIDIOC_TRY_FMT, &format) == 0 && SetFormatRetryingWhileBusy(descriptor, format);
    }
    if (!negotiated)
    {
        MORIX_LOG_ERROR("Unable to set resolution %d x %d for %s", m_RequestedWidth, m_RequestedHeight, m_DeviceName.c_str());
        return refuse(nullptr);
    }

    m_Device->pixelFormat = kFourCCYUYV;
    if (!SetPixelFormat(descriptor, kFourCCYUYV))
    {
        MORIX_LOG_WARNING("YUYV unavailable - falling back to RGB32");
        m_Device->pixelFormat = kFourCCRGB32;
        if (!SetPixelFormat(descriptor, kFourCCRGB32))
            return refuse("No usable formats available!");
    }

    // What the driver accepted, which may differ from what was asked: it sizes the texture and
    // every copy.
    v4l2_format accepted{};
    accepted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Zero sizes are refused because the frame size below uses height - 1. The cap of 16384 keeps
    // a row of pixels to 65536 bytes at most.
    if (V4L2Ioctl(descriptor, VIDIOC_G_FMT, &accepted) == -1 || accepted.fmt.pix.pixelformat != m_Device->pixelFormat ||
        accepted.fmt.pix.width == 0 || accepted.fmt.pix.height == 0 || accepted.fmt.pix.width > 16384 || accepted.fmt.pix.height > 16384)
    {
        MORIX_LOG_ERROR("Unable to set resolution %d x %d for %s", m_RequestedWidth, m_RequestedHeight, m_DeviceName.c_str());
        return refuse(nullptr);
    }
    Device& device = *m_Device;
    device.width = static_cast<int32_t>(accepted.fmt.pix.width);
    device.height = static_cast<int32_t>(accepted.fmt.pix.height);
    const uint32_t rowBytes = static_cast<uint32_t>(device.width) * BytesPerPixel(device.pixelFormat);
    // A reported stride shorter than a row of pixels is raised to the row, so rows never overlap
    // when read.
    device.bytesPerLine = std::max(accepted.fmt.pix.bytesperline, rowBytes);
    // The last row counts without its padding: 640 x 480 YUYV with a stride of 1344 needs 1344 *
    // 479 + 1280 = 645056 bytes.
    device.frameSize = static_cast<size_t>(device.bytesPerLine) * static_cast<size_t>(device.height - 1) + rowBytes;

    InitVideoMemory(device.width, device.height);

    // Requested after the format is settled, since buffer sizes follow from it and a driver may
    // refuse a format change with EBUSY once buffers exist.
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (V4L2Ioctl(descriptor, VIDIOC_REQBUFS, &request) == -1)
        return refuse("Device doesn't support mmapped buffers");
    // Fewer buffers are accepted: StartCapture stops mapping at the first index the driver
    // rejects.
    if (request.count != kBufferCount)
        MORIX_LOG_WARNING("Got %d buffers instead of expected %d, continuing...", static_cast<int>(request.count),
                          static_cast<int>(kBufferCount));
    m_IsRunning = true;
    return true;
}

// Needs an open device, which Play ensures through m_IsRunning. Buffers are mapped on the first
// call only; after a Pause they are still there and just the stream start is repeated.
void WebCamTexture::StartCapture()
{
    const V4L2Calls& calls = GetV4L2Calls();
    const int descriptor = m_Device->descriptor;
    if (m_Buffers.empty())
    {
        bool stopped = false;
        for (uint32_t index = 0; index < kBufferCount && !stopped; ++index)
        {
            v4l2_buffer buffer{};
            buffer.index = index;
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (V4L2Ioctl(descriptor, VIDIOC_QUERYBUF, &buffer) == -1)
            {
                MORIX_LOG_ERROR("Error querying buffer status: %s", ErrorText(errno));
                break;
            }
            // The driver's buffer length: a frame is later used only when it fits inside it.
            const size_t length = buffer.length;
            // The offset is the driver's own handle for this buffer, valid for mmap on this
            // descriptor. A zero length cannot be mapped and is treated as a failed mapping.
            void* address =
                length > 0 ? calls.mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, buffer.m.offset) : MAP_FAILED;
            if (address == MAP_FAILED)
            {
                MORIX_LOG_ERROR("Error mapping buffer (%lu): %s", static_cast<unsigned long>(m_Device->frameSize), ErrorText(errno));
                break;
            }
            // Recorded before it is queued, so ReleaseDevice unmaps it even when queueing fails.
            m_Buffers.push_back({address, length});
            if (V4L2Ioctl(descriptor, VIDIOC_QBUF, &buffer) == -1)
                stopped = true;
        }
        // Capture goes on with whatever was mapped; only with no buffer at all is the stream left
        // unstarted.
        if (m_Buffers.size() < kBufferCount)
        {
            if (m_Buffers.empty())
            {
                MORIX_LOG_ERROR("Unable to queue capture buffers!");
                return;
            }
            MORIX_LOG_WARNING("Only able to queue %d buffers, continuing...", static_cast<int>(m_Buffers.size()));
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (V4L2Ioctl(descriptor, VIDIOC_STREAMON, &type) == -1)
    {
        MORIX_LOG_ERROR("Error opening video stream: %s", ErrorText(errno));
        return;
    }
    m_IsPlaying = true;
}

void WebCamTexture::Play()
{
    // Open runs only when no device is set up, so resuming after Pause skips the negotiation. Its
    // outcome is read from m_IsRunning.
    if (!m_IsRunning)
        Open();
    if (!m_IsRunning)
        return;
    StartCapture();
}

// The stream, the mappings and the descriptor stay as they are; Stop is what gives them up.
void WebCamTexture::Pause() { m_IsPlaying = false; }

// Hands a buffer back to the driver for filling. Without this, capture would run dry after at most
// eight frames.
void WebCamTexture::Requeue(uint32_t index, uint32_t memory, uint32_t type)
{
    v4l2_buffer buffer{};
    buffer.index = index;
    buffer.memory = memory;
    buffer.type = type;
    V4L2Ioctl(m_Device->descriptor, VIDIOC_QBUF, &buffer);
}

// Takes at most one frame per call, so a slow caller works through the queued frames one by one.
void WebCamTexture::Update()
{
    if (!m_IsRunning || m_Device == nullptr)
        return;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (V4L2Ioctl(m_Device->descriptor, VIDIOC_DQBUF, &buffer) == -1)
    {
        // EAGAIN only means that no frame is ready yet, so it is not reported.
        if (errno != EAGAIN)
            MORIX_LOG_ERROR("Error dequeuing image buffer: %s", ErrorText(errno));
        return;
    }
    // An index we never mapped is the driver's fault: nothing of it is read or given back.
    if (static_cast<int32_t>(buffer.index) < 0 || buffer.index >= m_Buffers.size())
        return;
    const MappedBuffer& mapped = m_Buffers[buffer.index];
    const Device& device = *m_Device;
    // Older frames and frames that do not cover the picture go back unshown, so capture keeps
    // its buffers.
    const bool whole = buffer.bytesused >= device.frameSize && mapped.length >= device.frameSize;
    uint32_t* image = GetImageBuffer();
    // A frame numbered 11 after 12 is dropped, while 12 or 13 is shown; the count starts at 0, so
    // the first frame passes. The size check matters because the copy below writes the device's
    // width and height into the texture's buffer.
    if (buffer.sequence >= m_LastSequence && whole && image != nullptr && m_Width == device.width && m_Height == device.height)
    {
        m_LastSequence = buffer.sequence;
        const uint8_t* source = static_cast<const uint8_t*>(mapped.address);
        uint8_t* destination = reinterpret_cast<uint8_t*>(image);
        if (device.pixelFormat == kFourCCYUYV)
            ConvertYUYVToARGB(source, device.bytesPerLine, device.width, device.height, destination);
        else
        {
            // Copied row by row, because the driver's rows may be padded while the image's rows
            // are tight.
            const size_t rowBytes = static_cast<size_t>(device.width) * 4u;
            for (int32_t row = 0; row < device.height; ++row)
                std::memcpy(destination + static_cast<size_t>(row) * rowBytes, source + static_cast<size_t>(row) * device.bytesPerLine,
                            rowBytes);
        }
        // Given back as soon as the pixels are copied, so the driver can refill it during the
        // upload. The mapped memory must not be read after this.
        Requeue(buffer.index, buffer.memory, buffer.type);
        UploadTextureData();
        return;
    }
    Requeue(buffer.index, buffer.memory, buffer.type);
}

// Can be called repeatedly: the first call empties m_Buffers and sets the descriptor to -1, so a
// second one finds nothing to unmap or close. The Device record itself stays allocated until the
// next Open or the destructor.
void WebCamTexture::ReleaseDevice()
{
    if (m_Device == nullptr)
        return;
    const V4L2Calls& calls = GetV4L2Calls();
    for (const MappedBuffer& buffer : m_Buffers)
        if (calls.munmap(buffer.address, buffer.length) != 0)
            MORIX_LOG_ERROR("Error releasing mapped webcam buffers");
    m_Buffers.clear();
    if (m_Device->descriptor > 0)
    {
        // Stopping the stream takes the queued buffers back from the driver, and it needs the
        // descriptor, so the close comes last.
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        V4L2Ioctl(m_Device->descriptor, VIDIOC_STREAMOFF, &type);
        calls.close(m_Device->descriptor);
    }
    m_Device->descriptor = -1;
    m_IsRunning = false;
    m_LastSequence = 0;
    ReleaseVideoMemory();
}

void WebCamTexture::Stop()
{
    // Clears m_IsRunning as well, so the next Play opens the camera from the start.
    ReleaseDevice();
    m_IsPlaying = false;
}

void RegisterClass_WebCamTexture()
{
    RegisterClass<WebCamTexture>({.className = "WebCamTexture", .classID = 158, .base = &BaseVideoTexture::s_TypeRecord});
}
} // namespace morix
