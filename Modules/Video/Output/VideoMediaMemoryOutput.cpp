/*
 * Moves decoded pictures and sound from the media into a ring of reusable frames, and from there
 * into textures. DecodeNext claims and fills a frame, its ready flag makes it visible to the
 * readers, AcquireFrame picks it, PresentFrame uploads it and RecycleUpTo sends it to the back of
 * the queue. The selection code relies on that rotation: a walk from the front meets the ready
 * frames oldest first, even when their times wrap at the end of a loop. CreateTextures has to run
 * before planar frames can be shown, since PresentFrame uploads none of them without all three
 * textures.
 */
#include "Modules/Video/Output/VideoMediaMemoryOutput.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"
#include "Modules/Video/Media/VideoMedia.h"

namespace morix
{
VideoMediaFrame::~VideoMediaFrame()
{
    // The frame owns the sample buffers that DecodeNext makes on demand; an entry stays null for a
    // track that was not enabled at any decode.
    for (dynamic_array<float>* samples : audio)
        MORIX_DELETE(samples, kMemVideo);
}

namespace
{
// Kinds whose planes the GPU converts; the general kind (6 and above) and kind 2 decode RGBA.
bool IsPlanarKind(VideoMediaKind kind) { return kind == 0 || kind == 1 || (kind >= 3 && kind <= 5); }
} // namespace

VideoMediaMemoryOutput::VideoMediaMemoryOutput(VideoMedia& media, bool planarRequested, int32_t queueSize) : m_Media(&media)
{
    // Alpha beside the luma exists only in planar mode; an RGBA frame carries it in its own
    // channel, so m_Alpha stays false there.
    const VideoMediaDescription& description = media.GetDescription();
    m_SeparateChroma = media.HasSeparateChromaPlanes();
    m_Planar = planarRequested && IsPlanarKind(description.GetMediaKind());
    m_Alpha = m_Planar && description.HasAlpha();
    uint32_t width = 0, height = 0;
    description.GetSize(width, height);
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    {
        // No picture to hold: no frames, and an error the preparation reports.
        MORIX_LOG_ERROR("Video frame queue: picture size %u x %u cannot be held", width, height);
        m_Error = kErrorNoConversion;
        return;
    }
    // A negative request counts as 0, and a clip shorter than the queue gets one frame per
    // picture: 8 requested for a clip of 3 pictures makes 3.
    const int64_t count = std::min<int64_t>(std::max(queueSize, 0), media.GetFrameCount());
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    const int32_t yWidth = m_Alpha ? 2 * w : w;
    for (int64_t i = 0; i < count; ++i)
    {
        VideoMediaFrame* frame = MORIX_NEW(VideoMediaFrame, kMemVideo);
        if (m_Planar)
        {
            frame->main.Allocate(yWidth, h, kTexFormatAlpha8);
            // Rounded up: an odd picture side still has a chroma sample for its last pixel.
            frame->u.Allocate((yWidth + 1) / 2, (h + 1) / 2, kTexFormatAlpha8);
            frame->v.Allocate((yWidth + 1) / 2, (h + 1) / 2, kTexFormatAlpha8);
        }
        else
            frame->main.Allocate(w, h, kTexFormatRGBA32);
        // A failed allocation ends the queue early, and playback goes on with the frames made so
        // far. GetQueueSize reports that real number, which the fill tests use.
        if (!frame->main.IsValid())
        {
            MORIX_DELETE(frame, kMemVideo);
            break;
        }
        m_Queue.push_back(frame);
    }
}

VideoMediaMemoryOutput::~VideoMediaMemoryOutput()
{
    // Textures are held by instance ID, so one that was already destroyed elsewhere is simply not
    // found here.
    for (int32_t& id : m_TextureIDs)
    {
        if (id != 0)
            if (Object* texture = FindLoadedObject(id, true))
                Object::Delete(texture);
        id = 0;
    }
    Close();
}

void VideoMediaMemoryOutput::CreateTextures()
{
    if (!m_Planar || m_Queue.empty())
        return;
    static const char* const kNames[3] = {"VideoMediaMemoryOutput_YTex", "VideoMediaMemoryOutput_UTex", "VideoMediaMemoryOutput_VTex"};
    // All frames share one size, so the first stands for the whole queue.
    const VideoMediaFrame& sizes = *m_Queue[0];
    const ImageBuffer* images[3] = {&sizes.main, &sizes.u, &sizes.v};
    for (int plane = 0; plane < 3; ++plane)
    {
        // A plane that already has its texture is kept, so a repeated call makes only those that
        // failed before.
        if (m_TextureIDs[plane] != 0)
            continue;
        Texture2D* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        if (texture == nullptr)
            continue;
        texture->Reset();
        texture->AwakeFromLoad(kAwakeModeClone);
        texture->SetHideFlags(kHideFlagsHiddenAndNotSaved);
        texture->SetName(kNames[plane]);
        if (!texture->InitTexture(images[plane]->GetWidth(), images[plane]->GetHeight(), kTexFormatAlpha8, kTexture2DCreateNone, 1, -1, 0))
        {
            MORIX_LOG_ERROR("Video frame queue: could not make texture %s", kNames[plane]);
            Object::Delete(texture);
            continue;
        }
        texture->SetFilterMode(kTexFilterNearest);
        // The ID is stored only after InitTexture succeeded; a failed plane stays 0 and
        // GetPlaneTexture gives null for it.
        m_TextureIDs[plane] = texture->GetInstanceID();
    }
    if (!HasVideoDecodeMaterial())
        m_Error = kErrorNoConversion;
}

Texture2D* VideoMediaMemoryOutput::GetPlaneTexture(int32_t plane) const
{
    if (plane < 0 || plane > 2 || m_TextureIDs[plane] == 0)
        return nullptr;
    // Resolved on each call, because the texture can be destroyed while its ID is still held here.
    Object* object = DereferenceInstanceID(m_TextureIDs[plane]);
    return object != nullptr && object->IsDerivedFrom(Texture2D::GetStaticTypeRecord()) ? static_cast<Texture2D*>(object) : nullptr;
}

namespace
{
bool UploadInto(const ImageBuffer& image, Texture2D& texture)
{
    ImageBuffer view;
    if (!texture.GetWritableImage(view, 0, 0))
        return false;
    ImageBuffer::Blit(image, view, kBlitModeCopy);
    texture.UpdateImageData();
    return true;
}
} // namespace

void VideoMediaMemoryOutput::Close()
{
    // Deletes frames whatever their flags say, so no decode may be filling one, and no pointer
    // from AcquireFrame may be used afterwards.
    MutexLock lock(m_Lock);
    for (VideoMediaFrame* frame : m_Queue)
        MORIX_DELETE(frame, kMemVideo);
    m_Queue.clear();
}

void VideoMediaMemoryOutput::Flush()
{
    MutexLock lock(m_Lock);
    // The frames keep their order and images. audioTaken needs no reset, since DecodeNext clears
    // it before a frame becomes ready again.
    for (VideoMediaFrame* frame : m_Queue)
        frame->ready = frame->inUse = false;
}

int32_t VideoMediaMemoryOutput::GetDecodedFrameCount() const
{
    MutexLock lock(m_Lock);
    int32_t ready = 0;
    for (const VideoMediaFrame* frame : m_Queue)
        ready += frame->ready ? 1 : 0;
    return ready;
}

// A frame still being decoded counts as free here, because only ready ones are subtracted;
// DecodeNext makes the exact test on inUse.
bool VideoMediaMemoryOutput::HasFreeFrame() const { return GetDecodedFrameCount() < GetQueueSize(); }

// Half is rounded down: a queue of 5 is ready from 2 frames on, and a queue of 0 or 1 at once.
bool VideoMediaMemoryOutput::IsReady() const { return GetDecodedFrameCount() >= GetQueueSize() / 2; }

bool VideoMediaMemoryOutput::PeekNextFrameTime(double& time) const
{
    MutexLock lock(m_Lock);
    // The first ready frame from the front is the oldest one; time is left untouched when there is
    // none.
    for (const VideoMediaFrame* frame : m_Queue)
        if (frame->ready)
        {
            time = frame->time;
            return true;
        }
    return false;
}

const dynamic_array<float>* VideoMediaMemoryOutput::GetFrameAudio(const VideoMediaFrame* frame, uint16_t track, uint32_t) const
{
    if (frame == nullptr || track >= frame->audio.size())
        return nullptr;
    return frame->audio[track];
}

// Returns false only when no frame is free. A failed decode still returns true, with index 0, and
// gives its frame back.
bool VideoMediaMemoryOutput::DecodeNext(VideoOutputPlayback& playback, int64_t& index)
{
    VideoMediaFrame* frame = nullptr;
    {
        // The lock covers only the claim. Once inUse is set, the slow decode can run without
        // blocking the main thread's queries.
        MutexLock lock(m_Lock);
        for (VideoMediaFrame* candidate : m_Queue)
            if (!candidate->inUse)
            {
                frame = candidate;
                frame->inUse = true;
                frame->ready = false;
                break;
            }
    }
    if (frame == nullptr)
        return false;

    VideoFrameInfo info;
    const bool decoded = m_Planar ? m_Media->DecodeNextFramePlanes(&frame->main, &frame->u, &frame->v, &info)
                                  : m_Media->DecodeNextFrameRGBA(&frame->main, &info);
    if (!decoded)
    {
        index = 0;
        MutexLock lock(m_Lock);
        frame->inUse = false;
        return true;
    }
    index = info.index;
    frame->index = info.index;
    frame->time = info.time;
    const uint16_t tracks = playback.GetAudioTrackCount();
    // Fits the list to the current track count, which may differ from the one at this frame's last
    // use.
    while (frame->audio.size() > tracks)
    {
        MORIX_DELETE(frame->audio.back(), kMemVideo);
        frame->audio.pop_back();
    }
    while (frame->audio.size() < tracks)
        frame->audio.push_back(nullptr);
    for (uint16_t track = 0; track < tracks; ++track)
    {
        if (!playback.IsAudioTrackEnabled(track))
            continue;
        if (frame->audio[track] == nullptr)
            frame->audio[track] = MORIX_NEW(dynamic_array<float>, kMemVideo, kMemDynamicArray);
        // Drops the samples of the frame's previous use while the buffer itself is kept.
        frame->audio[track]->clear();
        m_Media->TakeAudioSamples(track, *frame->audio[track]);
    }
    // The ready flag comes last and under the lock, so a reader that sees it also sees the
    // finished picture, time and samples.
    MutexLock lock(m_Lock);
    frame->audioTaken = false;
    frame->ready = true;
    return true;
}

bool VideoMediaMemoryOutput::TakeFramesForAudio(dynamic_array<const VideoMediaFrame*>& frames)
{
    frames.clear();
    MutexLock lock(m_Lock);
    // The queue order is the decode order of the ready frames.
    for (VideoMediaFrame* frame : m_Queue)
        if (frame->ready && !frame->audioTaken)
        {
            frame->audioTaken = true;
            frames.push_back(frame);
        }
    return true;
}

VideoMediaFrame* VideoMediaMemoryOutput::FindFrameForTime(double t, double loopLength, double& first, double& last) const
{
    MutexLock lock(m_Lock);
    first = last = -1.0;
    bool any = false;
    for (const VideoMediaFrame* frame : m_Queue)
        if (frame->ready)
        {
            if (!any)
                first = frame->time;
            last = frame->time;
            any = true;
        }
    // An oldest time above the newest means the queue spans the loop end. With a loop of 10 and
    // frames at 9.8, 9.9 and 0.1, the shift is 9.7 and they become 9.5, 9.6 and 9.8, rising again.
    // A time of 0.05 becomes 9.75 and picks the frame at 9.9.
    const double shift = first > last ? first - last : 0.0;
    VideoMediaFrame* best = nullptr;
    double bestDifference = 0.0;
    const double target = std::fmod(t + shift, loopLength);
    for (VideoMediaFrame* frame : m_Queue)
    {
        if (!frame->ready)
            continue;
        const double d = target - std::fmod(frame->time + shift, loopLength);
        // Only frames at or before the target and less than half a loop behind it qualify. With a
        // loop length of 0, fmod gives NaN, each comparison fails and the result is null.
        if (d >= 0.0 && d < loopLength - d && (best == nullptr || d < bestDifference))
        {
            best = frame;
            bestDifference = d;
        }
    }
    return best;
}

double VideoMediaMemoryOutput::Threshold(VideoOutputPlayback& playback, int32_t frames) const
{
    const double descriptionRate = m_Media != nullptr ? m_Media->GetDescription().GetFrameRate() : 0.0;
    const double rate = playback.GetFrameRate();
    // Without a known rate the limits would all be 0 and any lag would jump: count 1/30 s a frame.
    if (descriptionRate <= 0.0 || rate <= 0.0)
        return frames * static_cast<double>(playback.GetPlaybackSpeed()) / 30.0;
    // With equal rates in the media and the playback they cancel out: 5 frames at speed 1 are
    // 5/30, about 0.17 s, at 25 as well as at 60 frames per second.
    return frames * (1.0 / descriptionRate) * playback.GetPlaybackSpeed() * rate / 30.0;
}

bool VideoMediaMemoryOutput::SkipAhead(VideoOutputPlayback& playback, int64_t index, double t) const
{
    // At the last frame there is nothing to jump to. The index -1 passes this test for a clip with
    // at least one frame.
    if (index >= playback.GetFrameCount() - 1)
        return false;
    const double duration = playback.GetDuration();
    // Aims past t so that decoding has a lead when it resumes. In a looping clip of 10 s, t = 9.8
    // plus 0.67 wraps to 0.47; without looping it stops at 10.
    const double ahead = t + Threshold(playback, 20);
    playback.SeekToTimeKeepClock(playback.IsLooping() ? std::fmod(ahead, duration) : std::min(duration, ahead));
    return true;
}

bool VideoMediaMemoryOutput::AcquireFrame(VideoOutputPlayback& playback, VideoMediaFrame*& frame, double t)
{
    const double rate = m_Media != nullptr ? m_Media->GetDescription().GetFrameRate() : 0.0;
    const double frameDuration = rate > 0.0 ? 1.0 / rate : 0.0;
    const double loop = playback.GetDuration();
    double first = -1.0, last = -1.0;
    // The nudge of a hundredth of a frame absorbs rounding: at 25 frames per second it is 0.0004
    // s, so t = 0.9999 still finds the frame at 1.0.
    VideoMediaFrame* best = FindFrameForTime(t + 0.01 * frameDuration, loop, first, last);
    const double late = Threshold(playback, 5), early = Threshold(playback, 20);
    if (best != nullptr)
    {
        // The difference is not wrapped, so a frame taken from before the loop end gives a
        // negative value and causes no jump. When SkipAhead refuses, the late frame is shown after
        // all.
        if (t - best->time > late && SkipAhead(playback, best->index, t))
            return false;
        frame = best;
        return true;
    }
    // Distances go the shorter way round the loop: with a loop of 10, times 9.9 and 0.1 are 0.2
    // apart.
    const double toNewest = std::min(loop - std::fabs(last - t), std::fabs(t - last));
    const double toOldest = std::min(loop - std::fabs(first - t), std::fabs(t - first));
    // If the oldest frame is nearer, the queue lies ahead of t and may do so by up to 20 frames;
    // if the newest is nearer, decoding lags and 5 frames are the limit. With one ready frame or
    // none both distances are equal and nothing jumps.
    if ((toNewest > toOldest && toOldest > early) || (toOldest > toNewest && toNewest > late))
        SkipAhead(playback, -1, t);
    return false;
}

void VideoMediaMemoryOutput::RecycleUpTo(VideoMediaFrame* frame)
{
    MutexLock lock(m_Lock);
    // The loop below ends only on meeting the frame, so a pointer that is not in the queue must be
    // turned away here.
    if (std::find(m_Queue.begin(), m_Queue.end(), frame) == m_Queue.end())
        return;
    for (;;)
    {
        VideoMediaFrame* head = m_Queue.front();
        head->inUse = head->ready = false;
        // Skipped frames go back along with the presented one: A B C D recycled up to B becomes C
        // D A B, which keeps the ready ones in decode order.
        std::rotate(m_Queue.begin(), m_Queue.begin() + 1, m_Queue.end());
        if (head == frame)
            return;
    }
}

void VideoMediaMemoryOutput::Step(VideoOutputPlayback& playback, double time, double limit)
{
    double first = 0.0, last = 0.0;
    VideoMediaFrame* best = FindFrameForTime(time, playback.GetDuration(), first, last);
    // Frees the frame due at this time and those before it without showing them, provided its time
    // lies below the limit.
    if (best != nullptr && limit > best->time)
        RecycleUpTo(best);
}

// Returns true for any frame passed in, even if nothing could be uploaded; index changes only
// after an upload, so the caller can tell the two apart.
bool VideoMediaMemoryOutput::PresentFrame(Texture* target, VideoMediaFrame* frame, VideoOutputPlayback& playback, bool, int64_t& index,
                                          double)
{
    if (frame == nullptr)
        return false;
    if (m_Planar)
    {
        Texture2D* planes[3] = {GetPlaneTexture(0), GetPlaneTexture(1), GetPlaneTexture(2)};
        if (frame->main.IsValid() && frame->u.IsValid() && planes[0] != nullptr && planes[1] != nullptr && planes[2] != nullptr)
        {
            UploadInto(frame->main, *planes[0]);
            UploadInto(frame->u, *planes[1]);
            UploadInto(frame->v, *planes[2]);
            // The GPU conversion into the render texture, through the pass with or without alpha.
            if (target != nullptr && target->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()))
                VideoDecodeBlitPlanes(m_Alpha ? kVideoDecodePlanesWithAlpha : kVideoDecodePlanesOpaque, planes[0], planes[1], planes[2],
                                      static_cast<RenderTexture*>(target));
            index = frame->index;
        }
    }
    else if (frame->main.IsValid() && target != nullptr && target->IsDerivedFrom(Texture2D::GetStaticTypeRecord()))
    {
        if (UploadInto(frame->main, *static_cast<Texture2D*>(target)))
            index = frame->index;
    }
    // While paused the frame stays at its place, so the same picture can be acquired and presented
    // again.
    if (playback.IsPlaying())
        RecycleUpTo(frame);
    return true;
}
} // namespace morix
