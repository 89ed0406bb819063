#pragma once
// BillboardAsset (class 226): the flat mesh, atlas rectangles and material of a billboard that
// stands in for a distant object. Its geometry lives in a reference-counted BillboardData block
// shared with the render nodes built from it; every write goes through UnshareData, so a node
// built this frame keeps what it was given.
//
// Renderers that use the asset link a listener node into its list: the asset tells them when it
// changes size (or loads) and when it goes away.
//
// Threads: main thread, except AcquireData/ReleaseBillboardData, which any thread may call.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
// Whether the geometry can be drawn: bad data (an index past the vertices, a partial triangle,
// no vertices under indices or more than a 16-bit index reaches) draws nothing.
enum class BillboardGeometryState : uint8_t
{
    kEmpty = 0,
    kDrawable = 1,
    kInvalid = 2,
};

struct BillboardData
{
    explicit BillboardData(MemoryLabel label);

    AABB GetLocalBounds() const;
    BillboardGeometryState ComputeGeometryState() const;

    MemoryLabel label;
    std::atomic<int32_t> referenceCount{1};
    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f;
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    // Recomputed by the asset whenever the arrays change.
    BillboardGeometryState geometryState = BillboardGeometryState::kEmpty;
};

// Drops one reference; the last frees the arrays and the block under the block's label. Any thread.
void ReleaseBillboardData(BillboardData* data);

class BillboardAssetListener
{
public:
    virtual void OnBillboardAssetDestroyed() = 0;
    virtual void OnBillboardAssetChanged() = 0;

protected:
    ~BillboardAssetListener() = default;
};

struct BillboardListenerNode : IntrusiveListLinks<BillboardListenerNode>
{
    BillboardAssetListener* listener = nullptr;
};

class BillboardAsset : public NamedObject
{
public:
    static constexpr int32_t kClassVersion = 2;

    explicit BillboardAsset(MemoryLabel label);
    ~BillboardAsset() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CleanupBeforeDestroy() override;

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    // A value equal to the stored one changes nothing and tells nobody.
    void SetWidth(float width);
    void SetHeight(float height);
    void SetBottom(float bottom);

    size_t GetImageCount() const { return m_Data->imageTexCoords.size(); }
    size_t GetVertexCount() const { return m_Data->vertices.size(); }
    size_t GetIndexCount() const { return m_Data->indices.size(); }
    const dynamic_array<Vector4f>& GetImageTexCoords() const { return m_Data->imageTexCoords; }
    const dynamic_array<Vector2f>& GetVertices() const { return m_Data->vertices; }
    const dynamic_array<uint16_t>& GetIndices() const { return m_Data->indices; }
    // The arrays change without telling the listeners.
    void SetImageTexCoords(const Vector4f* elements, size_t count);
    void SetVertices(const Vector2f* elements, size_t count);
    void SetIndices(const uint16_t* elements, size_t count);

    InstanceID GetMaterial() const { return m_Material; }
    void SetMaterial(InstanceID material);

    // One more reference to the current block; the caller releases it with ReleaseBillboardData.
    BillboardData* AcquireData();
    const BillboardData& GetData() const { return *m_Data; }
    // Gives the asset a private copy of its block when someone else holds it too.
    void UnshareData();

    void AddListener(BillboardListenerNode& node) { m_Listeners.PushFront(node); }
    size_t GetListenerCount() const { return m_Listeners.CountEntries(); }

private:
    // Stores one of width, height and bottom, then tells the listeners; an equal value does nothing.
    void SetSizeField(float BillboardData::*field, float value);
    void NotifyChanged();
    // Recomputes the drawable state after the arrays changed; bad data is reported once per change.
    void UpdateGeometryState();

    BillboardData* m_Data = nullptr;
    InstanceID m_Material = 0;
    IntrusiveList<BillboardListenerNode> m_Listeners;
};

// Main thread, before type indices are assigned.
void RegisterClass_BillboardAsset();
} // namespace morix
