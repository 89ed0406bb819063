using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum ParticleSystemAnimationMode
    {
        Grid = 0,
        Sprites = 1
    }

    public enum ParticleSystemAnimationType
    {
        WholeSheet = 0,
        SingleRow = 1
    }

    public enum ParticleSystemCustomDataMode
    {
        Disabled = 0,
        Vector = 1,
        Color = 2
    }

    public sealed partial class ParticleSystem
    {
        public ColorOverLifetimeModule colorOverLifetime { get { return new ColorOverLifetimeModule(this); } }
        public ColorBySpeedModule colorBySpeed { get { return new ColorBySpeedModule(this); } }
        public SizeOverLifetimeModule sizeOverLifetime { get { return new SizeOverLifetimeModule(this); } }
        public SizeBySpeedModule sizeBySpeed { get { return new SizeBySpeedModule(this); } }
        public TextureSheetAnimationModule textureSheetAnimation { get { return new TextureSheetAnimationModule(this); } }
        public CustomDataModule customData { get { return new CustomDataModule(this); } }

        // A colour over each particle's life.
        public partial struct ColorOverLifetimeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ColorOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient r = new MinMaxGradient(); GetColor(m_ParticleSystem, ref r); return r; } set { SetColor(m_ParticleSystem, ref value); } }

        }

        // A colour by each particle's speed within a range.
        public partial struct ColorBySpeedModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ColorBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient r = new MinMaxGradient(); GetColor(m_ParticleSystem, ref r); return r; } set { SetColor(m_ParticleSystem, ref value); } }
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }

        }

        // A size over each particle's life.
        public partial struct SizeOverLifetimeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal SizeOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve size { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float sizeMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve r = new MinMaxCurve(); GetY(m_ParticleSystem, ref r); return r; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve r = new MinMaxCurve(); GetZ(m_ParticleSystem, ref r); return r; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }

        }

        // A size by each particle's speed within a range.
        public partial struct SizeBySpeedModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal SizeBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve size { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float sizeMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve r = new MinMaxCurve(); GetY(m_ParticleSystem, ref r); return r; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve r = new MinMaxCurve(); GetZ(m_ParticleSystem, ref r); return r; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }

        }

        // The frames of a texture sheet or a list of sprites over each particle's life.
        public partial struct TextureSheetAnimationModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal TextureSheetAnimationModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemAnimationMode mode { get { return (ParticleSystemAnimationMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public int numTilesX { get { return GetNumTilesX(m_ParticleSystem); } set { SetNumTilesX(m_ParticleSystem, value); } }
            public int numTilesY { get { return GetNumTilesY(m_ParticleSystem); } set { SetNumTilesY(m_ParticleSystem, value); } }
            public ParticleSystemAnimationType animation { get { return (ParticleSystemAnimationType)GetAnimationType(m_ParticleSystem); } set { SetAnimationType(m_ParticleSystem, (int)value); } }
            public bool useRandomRow { get { return GetUseRandomRow(m_ParticleSystem); } set { SetUseRandomRow(m_ParticleSystem, value); } }
            public MinMaxCurve frameOverTime { get { MinMaxCurve r = new MinMaxCurve(); GetFrameOverTime(m_ParticleSystem, ref r); return r; } set { SetFrameOverTime(m_ParticleSystem, ref value); } }
            public float frameOverTimeMultiplier { get { return GetFrameOverTimeMultiplier(m_ParticleSystem); } set { SetFrameOverTimeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startFrame { get { MinMaxCurve r = new MinMaxCurve(); GetStartFrame(m_ParticleSystem, ref r); return r; } set { SetStartFrame(m_ParticleSystem, ref value); } }
            public float startFrameMultiplier { get { return GetStartFrameMultiplier(m_ParticleSystem); } set { SetStartFrameMultiplier(m_ParticleSystem, value); } }
            public int cycleCount { get { return GetCycleCount(m_ParticleSystem); } set { SetCycleCount(m_ParticleSystem, value); } }
            public int rowIndex { get { return GetRowIndex(m_ParticleSystem); } set { SetRowIndex(m_ParticleSystem, value); } }
            public int uvChannelMaskValue { get { return GetUVChannelMask(m_ParticleSystem); } set { SetUVChannelMask(m_ParticleSystem, value); } }
            public float flipU { get { return GetFlipU(m_ParticleSystem); } set { SetFlipU(m_ParticleSystem, value); } }
            public float flipV { get { return GetFlipV(m_ParticleSystem); } set { SetFlipV(m_ParticleSystem, value); } }

            public int spriteCount { get { return GetSpriteCount(m_ParticleSystem); } }
            public void AddSprite(Sprite sprite) { AddSprite(m_ParticleSystem, sprite); }
            public void RemoveSprite(int index) { RemoveSprite(m_ParticleSystem, index); }
            public void SetSprite(int index, Sprite sprite) { SetSprite(m_ParticleSystem, index, sprite); }
            public Sprite GetSprite(int index) { return GetSprite(m_ParticleSystem, index); }

        }

        // The values of the two custom streams, per stream a vector of curves or a colour.
        public partial struct CustomDataModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal CustomDataModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }

            public void SetMode(ParticleSystemCustomData stream, ParticleSystemCustomDataMode mode) { SetMode(m_ParticleSystem, (int)stream, (int)mode); }
            public ParticleSystemCustomDataMode GetMode(ParticleSystemCustomData stream) { return (ParticleSystemCustomDataMode)GetMode(m_ParticleSystem, (int)stream); }
            public void SetVectorComponentCount(ParticleSystemCustomData stream, int count) { SetVectorComponentCount(m_ParticleSystem, (int)stream, count); }
            public int GetVectorComponentCount(ParticleSystemCustomData stream) { return GetVectorComponentCount(m_ParticleSystem, (int)stream); }
            public void SetVector(ParticleSystemCustomData stream, int component, MinMaxCurve curve) { SetVector(m_ParticleSystem, (int)stream, component, ref curve); }
            public MinMaxCurve GetVector(ParticleSystemCustomData stream, int component) { MinMaxCurve r = new MinMaxCurve(); GetVector(m_ParticleSystem, (int)stream, component, ref r); return r; }
            public void SetColor(ParticleSystemCustomData stream, MinMaxGradient gradient) { SetColor(m_ParticleSystem, (int)stream, ref gradient); }
            public MinMaxGradient GetColor(ParticleSystemCustomData stream) { MinMaxGradient r = new MinMaxGradient(); GetColor(m_ParticleSystem, (int)stream, ref r); return r; }

        }
    }
}
