using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine.Rendering
{
    // The kind of pass a variant is drawn by: the pass types of the shaders' "LightMode" tags.
    public enum PassType
    {
        Normal = 0,
        Vertex = 1,
        VertexLM = 2,
        VertexLMRGBM = 3,
        ForwardBase = 4,
        ForwardAdd = 5,
        LightPrePassBase = 6,
        LightPrePassFinal = 7,
        ShadowCaster = 8,
        Deferred = 10,
        Meta = 11,
        MotionVectors = 12,
        ScriptableRenderPipeline = 13,
        ScriptableRenderPipelineDefaultUnlit = 14
    }
}

namespace MorixEngine
{
    // The shader variants a game knows it will draw, listed so that WarmUp can have the device
    // prepare their programs ahead of their first draw.
    public sealed class ShaderVariantCollection : Object
    {
        // One variant: a shader, the pass type that draws it and its keywords (spaces and tabs
        // around a name do not count; empty names are none).
        public struct ShaderVariant
        {
            public Shader shader;
            public PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void Internal_CheckVariant(Shader shader, PassType passType, string[] keywords);
        }

        public ShaderVariantCollection() { Internal_Create(this); }

        public extern int shaderCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int variantCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Whether WarmUp ran since the content last changed.
        public extern bool isWarmedUp { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // False when the variant is there already, has no shader or an unknown pass type.
        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant) { return RemoveInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Contains(ShaderVariant variant) { return ContainsInternal(variant.shader, variant.passType, variant.keywords); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void WarmUp();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(ShaderVariantCollection self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool AddInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool RemoveInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool ContainsInternal(Shader shader, PassType passType, string[] keywords);
    }
}
