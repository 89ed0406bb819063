/*
 * Stands in for the kernel's capture driver by installing a table of static functions as the V4L2
 * calls for the life of one object. Those functions reach the object through a file-level pointer,
 * and descriptors lead to openings that hold their own buffers, pixel format and stream state. A
 * buffer goes round in a fixed cycle: queued by the caller, filled by Capture, handed back by the
 * dequeue request, then queued again. Failures come back as the system calls give them, with -1,
 * or MAP_FAILED for a mapping, and errno set.
 */
#include "Tools/TestSupport/TestCaptureDevice.h"

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Runtime/GraphicsAssets/Textures/V4L2Calls.h"

namespace morix::test
{
namespace
{
// The call table holds plain function pointers with no user argument, so this is how the static
// functions find the object. While it is null they fail instead of touching a device.
TestCaptureDevice* s_Device = nullptr;
// Offsets are only tokens for buffer indices: buffer 2 is reported at 2097152, and Mmap divides by
// the step to get 2 back. Buffers larger than the step therefore do not collide.
constexpr off_t kOffsetStep = 1 << 20;

V4L2Calls s_Calls;

int Fail(int error)
{
    errno = error;
    return -1;
}

uint32_t BytesPerPixel(uint32_t pixelFormat) { return pixelFormat == V4L2_PIX_FMT_YUYV ? 2u : 4u; }
} // namespace

TestCaptureDevice::TestCaptureDevice()
{
    // Set before the table is installed, so a call arriving through the table finds its device;
    // the destructor undoes the two in reverse.
    s_Device = this;
    s_Calls = V4L2Calls{&Open, &Ioctl, &Mmap, &Munmap, &Close, &Stat, &ListFolder, "/dev"};
    SetV4L2Calls(&s_Calls);
}

TestCaptureDevice::~TestCaptureDevice()
{
    SetV4L2Calls(nullptr);
    s_Device = nullptr;
}

// An existing node gets the new card name and keeps its other settings. The reference stays valid
// as more cameras are added, since map elements do not move, and changes made through it reach
// openings that already exist.
CaptureCamera& TestCaptureDevice::AddCamera(const std::string& node, const std::string& card)
{
    CaptureCamera& camera = m_Cameras[node];
    camera.node = node;
    camera.card = card;
    return camera;
}

int TestCaptureDevice::MappedBuffers() const
{
    int mapped = 0;
    for (const auto& [descriptor, opening] : m_Open)
        for (const Buffer& buffer : opening.buffers)
            mapped += buffer.mapped ? 1 : 0;
    return mapped;
}

// Each call fills at most one buffer per opening: the lowest index that is queued and still empty,
// whatever order they were queued in.
bool TestCaptureDevice::Capture()
{
    bool captured = false;
    for (auto& [descriptor, opening] : m_Open)
    {
        if (!opening.streaming)
            continue;
        const CaptureCamera& camera = m_Cameras.at(opening.node);
        for (uint32_t index = 0; index < opening.buffers.size(); ++index)
        {
            Buffer& buffer = opening.buffers[index];
            if (!buffer.queued || buffer.filled)
                continue;
            // The counter belongs to the opening. With three frames the fourth capture takes 3 % 3
            // = 0, the first again. With no frames a buffer is still handed over, with the bytes
            // it already held.
            const std::vector<uint8_t>* frame =
                camera.frames.empty() ? nullptr : &camera.frames[opening.nextFrame++ % camera.frames.size()];
            const size_t size = frame != nullptr ? std::min(frame->size(), buffer.bytes.size()) : 0;
            if (frame != nullptr)
                std::memcpy(buffer.bytes.data(), frame->data(), size);
            buffer.filled = true;
            buffer.sequence = opening.nextSequence++;
            // Counted from the buffer, not from the frame copied: a 614400-byte buffer reports
            // 614400, or 307200 with short frames.
            buffer.bytesUsed = static_cast<uint32_t>(camera.shortFrames ? buffer.bytes.size() / 2 : buffer.bytes.size());
            opening.filledOrder.push_back(index);
            captured = true;
            break;
        }
    }
    return captured;
}

int TestCaptureDevice::Open(const char* path, int flags)
{
    (void)flags;
    const std::string text = path;
    const std::string prefix = "/dev/";
    if (s_Device == nullptr || text.compare(0, prefix.size(), prefix) != 0 || !s_Device->m_Cameras.contains(text.substr(prefix.size())))
        return Fail(ENOENT);
    // Numbers are not reused, so a closed descriptor keeps failing with EBADF even after another
    // open.
    const int descriptor = s_Device->m_NextDescriptor++;
    Opening& opening = s_Device->m_Open[descriptor];
    opening.node = text.substr(prefix.size());
    const CaptureCamera& camera = s_Device->m_Cameras.at(opening.node);
    opening.pixelFormat = camera.yuyv ? V4L2_PIX_FMT_YUYV : (camera.rgb32 ? V4L2_PIX_FMT_RGB32 : V4L2_PIX_FMT_GREY);
    return descriptor;
}

int TestCaptureDevice::Close(int descriptor)
{
    // Erasing the opening frees its buffers, so pointers from Mmap end here, and a later Munmap of
    // them fails with EINVAL. Unmap before closing.
    if (s_Device == nullptr || s_Device->m_Open.erase(descriptor) == 0)
        return Fail(EBADF);
    return 0;
}

int TestCaptureDevice::Stat(const char* path, struct stat* result)
{
    const std::string text = path;
    // 5 is the length of "/dev/"; the size check also keeps substr within the string.
    if (s_Device == nullptr || text.size() <= 5 || !s_Device->m_Cameras.contains(text.substr(5)))
        return Fail(ENOENT);
    std::memset(result, 0, sizeof(*result));
    result->st_mode = S_IFCHR | 0660;
    return 0;
}

bool TestCaptureDevice::ListFolder(const char* folder, std::vector<std::string>& names)
{
    if (s_Device == nullptr || std::strcmp(folder, "/dev") != 0)
        return false;
    // Entries that are not video device nodes come along, as in a real folder.
    names = {".", "..", "null", "video", "videoA", "video1a", "vbi0"};
    for (const auto& [node, camera] : s_Device->m_Cameras)
        names.push_back(node);
    return true;
}

void* TestCaptureDevice::Mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset)
{
    (void)address;
    (void)protection;
    (void)flags;
    if (s_Device == nullptr || !s_Device->m_Open.contains(descriptor) || offset % kOffsetStep != 0)
    {
        errno = EINVAL;
        return MAP_FAILED;
    }
    Opening& opening = s_Device->m_Open.at(descriptor);
    const size_t index = static_cast<size_t>(offset / kOffsetStep);
    if (index >= opening.buffers.size() || length > opening.buffers[index].bytes.size())
    {
        errno = EINVAL;
        return MAP_FAILED;
    }
    opening.buffers[index].mapped = true;
    // The caller gets the buffer's own storage, so what Capture writes shows up without a copy.
    // The pointer holds until the buffers are requested anew or the descriptor is closed.
    return opening.buffers[index].bytes.data();
}

int TestCaptureDevice::Munmap(void* address, size_t length)
{
    (void)length;
    if (s_Device == nullptr)
        return Fail(EINVAL);
    for (auto& [descriptor, opening] : s_Device->m_Open)
        for (Buffer& buffer : opening.buffers)
            if (buffer.mapped && buffer.bytes.data() == address)
            {
                buffer.mapped = false;
                return 0;
            }
    return Fail(EINVAL);
}

void TestCaptureDevice::Adjust(const CaptureCamera& camera, uint32_t& width, uint32_t& height, uint32_t& pixelFormat) const
{
    if (camera.largestWidth > 0 && width > static_cast<uint32_t>(camera.largestWidth))
        width = static_cast<uint32_t>(camera.largestWidth);
    if (camera.largestHeight > 0 && height > static_cast<uint32_t>(camera.largestHeight))
        height = static_cast<uint32_t>(camera.largestHeight);
    // Rounds down to an even width, as YUYV stores pixels in pairs: 641 becomes 640, and 0 or 1
    // becomes 2. Done after the limit, so an odd limit also gives an even width.
    width = std::max(width, 2u) & ~1u;
    height = std::max(height, 1u);
    const bool taken = (pixelFormat == V4L2_PIX_FMT_YUYV && camera.yuyv) || (pixelFormat == V4L2_PIX_FMT_RGB32 && camera.rgb32);
    if (!taken)
        pixelFormat = camera.yuyv ? V4L2_PIX_FMT_YUYV : (camera.rgb32 ? V4L2_PIX_FMT_RGB32 : V4L2_PIX_FMT_GREY);
}

int TestCaptureDevice::Ioctl(int descriptor, unsigned long request, void* argument)
{
    if (s_Device == nullptr || !s_Device->m_Open.contains(descriptor))
        return Fail(EBADF);
    return s_Device->Request(s_Device->m_Open.at(descriptor), request, argument);
}

// The size is kept on the camera and so shared by its openings, while the pixel format belongs to
// the one opening.
int TestCaptureDevice::Request(Opening& opening, unsigned long request, void* argument)
{
    CaptureCamera& camera = m_Cameras.at(opening.node);
    const auto fillFormat = [&](v4l2_format& format) {
        format.fmt.pix.width = static_cast<uint32_t>(camera.width);
        format.fmt.pix.height = static_cast<uint32_t>(camera.height);
        format.fmt.pix.pixelformat = opening.pixelFormat;
        // At 640 by 480 in YUYV with 64 bytes of padding, a row is 640 * 2 + 64 = 1344 bytes and
        // the image 645120.
        format.fmt.pix.bytesperline = static_cast<uint32_t>(camera.width) * BytesPerPixel(opening.pixelFormat) + camera.rowPadding;
        format.fmt.pix.sizeimage = format.fmt.pix.bytesperline * static_cast<uint32_t>(camera.height);
        format.fmt.pix.field = V4L2_FIELD_NONE;
    };
    switch (request)
    {
        case VIDIOC_QUERYCAP:
        {
            if (camera.queryFails)
                return Fail(EIO);
            auto& capability = *static_cast<v4l2_capability*>(argument);
            std::memset(&capability, 0, sizeof(capability));
            std::strncpy(reinterpret_cast<char*>(capability.card), camera.card.c_str(), sizeof(capability.card));
            std::strncpy(reinterpret_cast<char*>(capability.driver), "test", sizeof(capability.driver));
            capability.capabilities = V4L2_CAP_VIDEO_CAPTURE | (camera.streaming ? V4L2_CAP_STREAMING : 0u);
            return 0;
        }
        case VIDIOC_G_PARM:
        {
            auto& parameters = *static_cast<v4l2_streamparm*>(argument);
            parameters.parm.capture.timeperframe = {1, 30};
            return 0;
        }
        case VIDIOC_S_PARM:
            timePerFrameDenominator = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe.denominator;
            return 0;
        case VIDIOC_G_FMT: fillFormat(*static_cast<v4l2_format*>(argument)); return 0;
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT:
        {
            auto& format = *static_cast<v4l2_format*>(argument);
            if (request == VIDIOC_S_FMT)
            {
                // Counted before the busy check, so refused tries count too: two busy answers and
                // a success make 3.
                ++setFormatCalls;
                if (camera.busyTries > 0)
                {
                    --camera.busyTries;
                    return Fail(EBUSY);
                }
            }
            uint32_t width = format.fmt.pix.width;
            uint32_t height = format.fmt.pix.height;
            uint32_t pixelFormat = format.fmt.pix.pixelformat;
            Adjust(camera, width, height, pixelFormat);
            // Only setting changes the camera and the opening; trying just reports the adjusted
            // values. Buffers already allocated keep their size until the next VIDIOC_REQBUFS.
            if (request == VIDIOC_S_FMT)
            {
                camera.width = static_cast<int32_t>(width);
                camera.height = static_cast<int32_t>(height);
                opening.pixelFormat = pixelFormat;
                fillFormat(format);
                return 0;
            }
            format.fmt.pix.width = width;
            format.fmt.pix.height = height;
            format.fmt.pix.pixelformat = pixelFormat;
            return 0;
        }
        case VIDIOC_REQBUFS:
        {
            auto& buffers = *static_cast<v4l2_requestbuffers*>(argument);
            if (buffers.memory != V4L2_MEMORY_MMAP || !camera.memoryMapping)
                return Fail(EINVAL);
            buffers.count = std::min(buffers.count, camera.grantedBuffers);
            // Replaces the old buffers, which ends their mappings and queue state; the caller must
            // query, map and queue the new ones.
            opening.buffers.assign(buffers.count, Buffer());
            const size_t size =
                (static_cast<size_t>(camera.width) * BytesPerPixel(opening.pixelFormat) + camera.rowPadding) * camera.height;
            for (Buffer& buffer : opening.buffers)
                buffer.bytes.assign(size, 0);
            opening.filledOrder.clear();
            return 0;
        }
        case VIDIOC_QUERYBUF:
        {
            auto& buffer = *static_cast<v4l2_buffer*>(argument);
            if (buffer.index >= opening.buffers.size())
                return Fail(EINVAL);
            buffer.length = static_cast<uint32_t>(opening.buffers[buffer.index].bytes.size());
            buffer.m.offset = static_cast<uint32_t>(buffer.index * kOffsetStep);
            return 0;
        }
        case VIDIOC_QBUF:
        {
            auto& buffer = *static_cast<v4l2_buffer*>(argument);
            if (buffer.index >= opening.buffers.size() || opening.buffers[buffer.index].queued)
                return Fail(EINVAL);
            opening.buffers[buffer.index].queued = true;
            opening.buffers[buffer.index].filled = false;
            return 0;
        }
        case VIDIOC_DQBUF:
        {
            if (!opening.streaming)
                return Fail(EINVAL);
            // Does not wait for a frame: the caller gets EAGAIN until Capture has filled a buffer.
            if (opening.filledOrder.empty())
                return Fail(EAGAIN);
            auto& buffer = *static_cast<v4l2_buffer*>(argument);
            const uint32_t index = opening.filledOrder.front();
            opening.filledOrder.erase(opening.filledOrder.begin());
            Buffer& filled = opening.buffers[index];
            // The buffer now belongs to the caller, and Capture passes it over until it is queued
            // again.
            filled.queued = false;
            filled.filled = false;
            buffer.index = index;
            buffer.bytesused = filled.bytesUsed;
            buffer.sequence = filled.sequence;
            return 0;
        }
        case VIDIOC_STREAMON: opening.streaming = true; return 0;
        // Takes back the queued buffers and drops frames not yet dequeued, so buffers must be
        // queued again before a restart yields frames. Mappings stay, and the sequence and frame
        // counters run on.
        case VIDIOC_STREAMOFF:
            opening.streaming = false;
            opening.filledOrder.clear();
            for (Buffer& buffer : opening.buffers)
                buffer.queued = buffer.filled = false;
            return 0;
        default: return Fail(ENOTTY);
    }
}
} // namespace morix::test
