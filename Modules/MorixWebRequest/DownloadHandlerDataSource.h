#pragma once
// A download handler presented as the growing bytes an asset reads while they arrive: a movie
// texture reads it as a StreamedDataSource, an audio clip through its AudioStreamSource view.
// The adapter holds a reference to the handler, so the body lives as long as a reader holds
// the adapter; its count starts at 1, owned by its maker.
//
// Threads: any. Lock takes the handler's data lock, which its appends take around a move of the
// storage, so a reader never touches freed bytes while the transfer thread appends.

#include <atomic>
#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/StreamedDataSource.h"
#include "Modules/Audio/Public/AudioStreamSource.h"

namespace morix
{
class DownloadHandler;

class DownloadHandlerDataSource final : public StreamedDataSource
{
public:
    // Null for a null handler.
    static DownloadHandlerDataSource* Create(DownloadHandler* handler);

    void AddRef() override;
    void Release() override;
    bool IsDone() override;
    void Lock() override;
    void Unlock() override;
    int64_t GetTotalSize() override;
    const uint8_t* GetData() override;
    int64_t GetDataSize() override;
    float GetProgress() override;
    double GetEstimatedTimeRemaining() override;

    // The same adapter and count as an audio clip's download; it is ready once every byte came.
    AudioStreamSource* AsAudioStreamSource() { return &m_AudioView; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    class AudioView final : public AudioStreamSource
    {
    public:
        explicit AudioView(DownloadHandlerDataSource& owner) : m_Owner(owner) {}
        void AddRef() override { m_Owner.AddRef(); }
        void Release() override { m_Owner.Release(); }
        bool IsReady(SampleClip*) override { return m_Owner.IsDone(); }
        void Lock() override { m_Owner.Lock(); }
        void Unlock() override { m_Owner.Unlock(); }
        uint64_t GetTotalSize() const override { return static_cast<uint64_t>(m_Owner.GetTotalSize()); }
        const uint8_t* GetData() const override { return m_Owner.GetData(); }
        uint64_t GetAvailableSize() const override { return static_cast<uint64_t>(m_Owner.GetDataSize()); }

    private:
        DownloadHandlerDataSource& m_Owner;
    };

    explicit DownloadHandlerDataSource(DownloadHandler& handler);
    ~DownloadHandlerDataSource() override;

    std::atomic<int32_t> m_RefCount{1};
    DownloadHandler& m_Handler;
    AudioView m_AudioView{*this};
};
} // namespace morix
