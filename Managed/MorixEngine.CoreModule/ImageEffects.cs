using System;

namespace MorixEngine
{
    // An OnRenderImage that runs after the opaque geometry, before the transparent objects.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute
    {
    }

    // An OnRenderImage that runs after the dynamic-resolution upscale.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectAfterScale : Attribute
    {
    }

    // An OnRenderImage whose output is low dynamic range: the textures after it are too.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute
    {
    }
}
