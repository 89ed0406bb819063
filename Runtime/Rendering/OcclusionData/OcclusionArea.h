#pragma once
// OcclusionArea (class 192): a box of the scene the bake uses (for example the volume cameras
// can be in). The player only stores and serializes it; it has no effect on culling.
//
// Threads: main thread only.

#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
class OcclusionArea : public Component
{
public:
    explicit OcclusionArea(MemoryLabel label);
    ~OcclusionArea() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    bool GetIsViewVolume() const { return m_IsViewVolume; }
    void SetIsViewVolume(bool value) { m_IsViewVolume = value; }

private:
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    bool m_IsViewVolume = true;
};

void RegisterClass_OcclusionArea();
} // namespace morix
