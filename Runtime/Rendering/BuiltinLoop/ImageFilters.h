#pragma once
// ImageFilter and ImageFilters: the "OnRenderImage" handlers registered with a camera, kept by
// the camera's render-loop object in two ordered lists: the opaque list (kind 0, run after the
// opaque geometry) and the final list (kinds 1 and 2). Within a list entries go by kind, and
// entries of one kind whose components sit on one game object follow the order of those
// components there; a {component, callback} pair is held at most once across both lists.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
enum ImageFilterKind : int32_t
{
    kImageFilterOpaque = 0,
    kImageFilterDefault = 1,
    kImageFilterAfterScale = 2,
};

// One image filter: the camera calls the callback with its source and destination render
// textures.
using ImageFilterCallback = void (*)(Object* component, Object* source, Object* destination);
struct ImageFilter
{
    Object* component = nullptr;
    ImageFilterCallback callback = nullptr;
    uint8_t transformsToLDR = 0;
    ImageFilterKind kind = kImageFilterDefault;
};

class ImageFilters
{
public:
    // The same component and callback leave both lists first.
    void Add(const ImageFilter& filter);
    void Remove(Object* component, ImageFilterCallback callback);

    const dynamic_array<ImageFilter>& GetOpaque() const { return m_Opaque; }
    const dynamic_array<ImageFilter>& GetFinal() const { return m_Final; }
    bool IsEmpty() const { return m_Opaque.empty() && m_Final.empty(); }

private:
    dynamic_array<ImageFilter> m_Opaque{kMemRenderer};
    dynamic_array<ImageFilter> m_Final{kMemRenderer};
};
} // namespace morix
