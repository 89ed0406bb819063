// The internal calls of MorixEngine.WebCamTexture (the managed class and the WebCamDevice struct
// live in the audio module's assembly).
#include <climits>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsAssets/Textures/WebCamTexture.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindingSupport.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Audio/Public/AudioScriptCache.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
namespace
{
// The managed WebCamDevice: its name, then its flags.
struct ManagedWebCamDevice
{
    // The fields have to match the managed struct in order and size, because
    // WebCamTexture_get_devices writes through this type straight into the elements of a managed
    // array.
    MonoString* name;
    int32_t flags;
};

// The pixel calls' two checks, each with its error.
bool CheckWebCamPixels(const WebCamTexture& texture)
{
    // The running test comes first, so a stopped webcam that is also non-readable logs only the
    // first error.
    if (!texture.IsRunning())
    {
        MORIX_LOG_ERROR("Cannot get pixels when webcam is not running");
        return false;
    }
    if (!texture.IsVideoReadable())
    {
        MORIX_LOG_ERROR("Cannot get pixels when webcam is non-readable");
        return false;
    }
    return true;
}

// The buffer may be null even when CheckWebCamPixels has passed, so the callers test the pointer
// before they read from it.
const uint8_t* Pixels(const WebCamTexture& texture) { return reinterpret_cast<const uint8_t*>(texture.GetImageBuffer()); }
} // namespace

void WebCamTexture_Internal_CreateWebCamTexture(MonoObject* self, MonoString* device, int32_t width, int32_t height, int32_t fps)
{
    const String name = ManagedStringToEngineString(device);
    BaseVideoTexture* texture = nullptr;
    // The first virtual camera with this name and a factory wins. If its factory answers null, the
    // search goes on, and at the end the ordinary WebCamTexture below is made instead.
    for (const VirtualWebCam& camera : WebCamTexture::GetVirtualWebCams())
        if (texture == nullptr && camera.factory != nullptr && camera.name == name)
            texture = camera.factory(kMemBaseObject);
    if (texture == nullptr)
        texture = static_cast<WebCamTexture*>(ProduceObject(WebCamTexture::GetStaticTypeRecord(), WebCamTexture::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return;
    texture->Reset();
    BindManagedWrapper(self, texture);
    // The managed wrapper is already bound to the texture when AwakeFromLoad runs; keep the order
    // of reset, bind and awake.
    texture->AwakeFromLoad(kAwakeModeClone);
    // A factory may return another kind of BaseVideoTexture, for which the cast below would be
    // invalid. Such a texture is complete at this point, and the requested size, rate and device
    // name are not applied to it.
    if (texture->GetTypeRecord() != WebCamTexture::GetStaticTypeRecord())
        return;
    WebCamTexture& webcam = static_cast<WebCamTexture&>(*texture);
    webcam.SetRequestedWidth(width);
    webcam.SetRequestedHeight(height);
    webcam.SetRequestedFPS(static_cast<float>(fps));
    // An empty name selects the default device, so the texture is always given a name to open.
    webcam.SetDeviceName(!name.empty() ? name : webcam.GetDefaultDeviceName());
}

void WebCamTexture_INTERNAL_CALL_Play(MonoObject* self) { This<WebCamTexture>(self).Play(); }
void WebCamTexture_INTERNAL_CALL_Pause(MonoObject* self) { This<WebCamTexture>(self).Pause(); }
void WebCamTexture_INTERNAL_CALL_Stop(MonoObject* self) { This<WebCamTexture>(self).Stop(); }
bool WebCamTexture_get_isPlaying(MonoObject* self) { return This<WebCamTexture>(self).IsPlaying(); }
MonoString* WebCamTexture_get_deviceName(MonoObject* self)
{
    return NewManagedString(This<WebCamTexture>(self).GetDefaultDeviceName().c_str());
}
void WebCamTexture_set_deviceName(MonoObject* self, MonoString* name)
{
    This<WebCamTexture>(self).SetDeviceName(ManagedStringToEngineString(name));
}
float WebCamTexture_get_requestedFPS(MonoObject* self) { return This<WebCamTexture>(self).GetRequestedFPS(); }
void WebCamTexture_set_requestedFPS(MonoObject* self, float fps) { This<WebCamTexture>(self).SetRequestedFPS(fps); }
int32_t WebCamTexture_get_requestedWidth(MonoObject* self) { return This<WebCamTexture>(self).GetRequestedWidth(); }
void WebCamTexture_set_requestedWidth(MonoObject* self, int32_t width) { This<WebCamTexture>(self).SetRequestedWidth(width); }
int32_t WebCamTexture_get_requestedHeight(MonoObject* self) { return This<WebCamTexture>(self).GetRequestedHeight(); }
void WebCamTexture_set_requestedHeight(MonoObject* self, int32_t height) { This<WebCamTexture>(self).SetRequestedHeight(height); }

MonoArray* WebCamTexture_get_devices()
{
    std::vector<WebCamDeviceEntry> devices = WebCamTexture::GetDeviceList(true);
    // Virtual cameras are added only under names not yet in the list. With A as a real device and
    // A, B, B as virtual ones, the script sees A and B, and A keeps the flags of the real device.
    for (const VirtualWebCam& camera : WebCamTexture::GetVirtualWebCams())
    {
        bool listed = false;
        for (const WebCamDeviceEntry& device : devices)
            listed = listed || device.name == camera.name;
        if (!listed)
            devices.push_back({camera.name, camera.flag ? 1 : 0});
    }
    const AudioScriptCache* cache = GetAudioScriptCache();
    // Without the cached managed class no array can be typed, so the script gets null and not an
    // empty array.
    if (cache == nullptr || cache->webCamDevice == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(cache->webCamDevice, sizeof(ManagedWebCamDevice), devices.size());
    // The null test sits in the loop condition, so a failed allocation skips the filling and null
    // is returned.
    for (size_t i = 0; array != nullptr && i < devices.size(); ++i)
    {
        auto* element =
            static_cast<ManagedWebCamDevice*>(ManagedArrayElementAddress(array, static_cast<int32_t>(i), sizeof(ManagedWebCamDevice)));
        element->flags = devices[i].flags;
        // The name is a managed reference stored inside a heap array, so it goes through the write
        // barrier. A plain assignment could hide the new string from a generational collector.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&element->name,
                                                          reinterpret_cast<MonoObject*>(NewManagedString(devices[i].name.c_str())));
    }
    return array;
}

void WebCamTexture_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBA* color)
{
    const WebCamTexture& texture = This<WebCamTexture>(self);
    *color = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    // The colour was cleared just above, so each failure leaves the script with transparent black.
    // A null buffer returns without a log entry.
    if (!CheckWebCamPixels(texture) || Pixels(texture) == nullptr)
        return;
    // Each axis has its own wrap mode, and only clamp is told apart: every other mode is passed as
    // false.
    const TextureSettings& settings = texture.GetSettings();
    *color = GetImagePixel(Pixels(texture), texture.GetDataWidth(), texture.GetDataHeight(), texture.GetBufferTextureFormat(),
                           settings.wrapU == kTexWrapClamp, settings.wrapV == kTexWrapClamp, x, y);
}

MonoArray* WebCamTexture_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    const WebCamTexture& texture = This<WebCamTexture>(self);
    int32_t count = 0;
    // The product is checked before it is used as an array length: 65536 * 65536 does not fit in
    // 32 bits and answers null.
    if (__builtin_mul_overflow(blockWidth, blockHeight, &count))
        return nullptr;
    MonoArray* colors = NewEngineValueArray(kEngineClassColor, sizeof(ColorRGBA), count);
    // From here on a failure returns the array as it was created, with the length asked for, and
    // not null.
    if (!CheckWebCamPixels(texture))
        return colors;
    if (colors != nullptr && Pixels(texture) != nullptr && blockWidth > 0 && blockHeight > 0)
        GetImagePixels(Pixels(texture), texture.GetDataWidth(), texture.GetDataHeight(), texture.GetBufferTextureFormat(), x, y, blockWidth,
                       blockHeight, ManagedArrayElements<ColorRGBA>(colors));
    return colors;
}

MonoArray* WebCamTexture_GetPixels32(MonoObject* self, MonoArray* colors)
{
    const WebCamTexture& texture = This<WebCamTexture>(self);
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    // The product is taken in 64 bits so that it cannot overflow before it is compared with the
    // array length or with INT32_MAX.
    const int64_t pixels = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    if (colors != nullptr && ManagedArrayLength(colors) != pixels)
    {
        MORIX_LOG_ERROR("Input color array length needs to match width * height, but %d != %d * %d", ManagedArrayLength(colors), width,
                        height);
        return nullptr;
    }
    if (colors == nullptr)
    {
        if (pixels > INT32_MAX)
            return nullptr;
        colors = NewEngineValueArray(kEngineClassColor32, sizeof(ColorRGBA32), pixels);
    }
    if (colors == nullptr || !CheckWebCamPixels(texture) || Pixels(texture) == nullptr)
        return colors;
    // A frame of 0 by 0 ends here: an empty array matches its pixel count of 0, but there is no
    // image to make a view of.
    if (static_cast<int64_t>(ManagedArrayLength(colors)) < pixels || width <= 0 || height <= 0)
    {
        MORIX_LOG_ERROR("Buffer is too small to get image data");
        return colors;
    }
    ImageBuffer source;
    // A row is taken as width * 4 bytes, 2560 for a width of 640, so the buffer's format has to
    // use four bytes a pixel. The const_cast only satisfies the view's parameter; the blit reads
    // from this side.
    source.InitView(width, height, width * 4, texture.GetBufferTextureFormat(), const_cast<uint8_t*>(Pixels(texture)));
    ImageBuffer destination;
    // This view lies directly on the managed array, so the blit converts to RGBA32 and fills the
    // script's array in one step.
    destination.InitView(width, height, width * 4, kTexFormatRGBA32, ManagedArrayElements<ColorRGBA32>(colors));
    ImageBuffer::Blit(source, destination, kBlitModeCopy);
    return colors;
}

int32_t WebCamTexture_get_videoRotationAngle(MonoObject* self) { return This<WebCamTexture>(self).GetVideoRotationAngle(); }
bool WebCamTexture_get_videoVerticallyMirrored(MonoObject* self) { return This<WebCamTexture>(self).IsVideoVerticallyMirrored(); }
bool WebCamTexture_get_didUpdateThisFrame(MonoObject* self) { return This<WebCamTexture>(self).DidUpdateThisFrame(); }
} // namespace morix::audio_bindings
