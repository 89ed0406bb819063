#pragma once
// Halo (class 122): gives its game object a soft glow of a fixed colour and size, drawn by the
// halo list while the component is enabled on an active game object. HaloLayer (class 125)
// is kept for old data and does nothing.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class Halo : public Behaviour
{
public:
    explicit Halo(MemoryLabel label);
    ~Halo() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int32_t GetHaloHandle() const { return m_Handle; }

private:
    // Colour, size and layer into the record.
    void UpdateRecord();

    ColorRGBA32 m_Color{128, 128, 128, 255};
    float m_Size = 5.0f;
    int32_t m_Handle = 0;
};

class HaloLayer : public Behaviour
{
public:
    explicit HaloLayer(MemoryLabel label);
    ~HaloLayer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Main thread, before type indices are assigned.
void RegisterClass_Halo();
void RegisterClass_HaloLayer();
} // namespace morix
