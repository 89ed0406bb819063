using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum ParticleSystemShapeType
    {
        Sphere = 0,
        SphereShell = 1,
        Hemisphere = 2,
        HemisphereShell = 3,
        Cone = 4,
        Box = 5,
        Mesh = 6,
        ConeShell = 7,
        ConeVolume = 8,
        ConeVolumeShell = 9,
        Circle = 10,
        CircleEdge = 11,
        SingleSidedEdge = 12,
        MeshRenderer = 13,
        SkinnedMeshRenderer = 14,
        BoxShell = 15,
        BoxEdge = 16,
        Donut = 17
    }

    public enum ParticleSystemShapeMultiModeValue
    {
        Random = 0,
        Loop = 1,
        PingPong = 2,
        BurstSpread = 3
    }

    public enum ParticleSystemMeshShapeType
    {
        Vertex = 0,
        Edge = 1,
        Triangle = 2
    }

    public sealed partial class ParticleSystem
    {
        public ShapeModule shape { get { return new ShapeModule(this); } }
        public LightsModule lights { get { return new LightsModule(this); } }

        // The emission shape's settings.
        public partial struct ShapeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ShapeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemShapeType shapeType { get { return (ParticleSystemShapeType)GetShapeType(m_ParticleSystem); } set { SetShapeType(m_ParticleSystem, (int)value); } }
            public float randomDirectionAmount { get { return GetRandomDirectionAmount(m_ParticleSystem); } set { SetRandomDirectionAmount(m_ParticleSystem, value); } }
            public float sphericalDirectionAmount { get { return GetSphericalDirectionAmount(m_ParticleSystem); } set { SetSphericalDirectionAmount(m_ParticleSystem, value); } }
            public float randomPositionAmount { get { return GetRandomPositionAmount(m_ParticleSystem); } set { SetRandomPositionAmount(m_ParticleSystem, value); } }
            public bool alignToDirection { get { return GetAlignToDirection(m_ParticleSystem); } set { SetAlignToDirection(m_ParticleSystem, value); } }
            public float radius { get { return GetRadius(m_ParticleSystem); } set { SetRadius(m_ParticleSystem, value); } }
            public ParticleSystemShapeMultiModeValue radiusMode { get { return (ParticleSystemShapeMultiModeValue)GetRadiusMode(m_ParticleSystem); } set { SetRadiusMode(m_ParticleSystem, (int)value); } }
            public float radiusSpread { get { return GetRadiusSpread(m_ParticleSystem); } set { SetRadiusSpread(m_ParticleSystem, value); } }
            public MinMaxCurve radiusSpeed { get { MinMaxCurve r = new MinMaxCurve(); GetRadiusSpeed(m_ParticleSystem, ref r); return r; } set { SetRadiusSpeed(m_ParticleSystem, ref value); } }
            public float radiusSpeedMultiplier { get { return GetRadiusSpeedMultiplier(m_ParticleSystem); } set { SetRadiusSpeedMultiplier(m_ParticleSystem, value); } }
            public float radiusThickness { get { return GetRadiusThickness(m_ParticleSystem); } set { SetRadiusThickness(m_ParticleSystem, value); } }
            public float angle { get { return GetAngle(m_ParticleSystem); } set { SetAngle(m_ParticleSystem, value); } }
            public float length { get { return GetLength(m_ParticleSystem); } set { SetLength(m_ParticleSystem, value); } }
            public Vector3 boxThickness { get { Vector3 v; INTERNAL_CALL_GetBoxThickness(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetBoxThickness(m_ParticleSystem, ref value); } }
            public ParticleSystemMeshShapeType meshShapeType { get { return (ParticleSystemMeshShapeType)GetMeshShapeType(m_ParticleSystem); } set { SetMeshShapeType(m_ParticleSystem, (int)value); } }
            public Mesh mesh { get { return GetMesh(m_ParticleSystem); } set { SetMesh(m_ParticleSystem, value); } }
            public MeshRenderer meshRenderer { get { return GetMeshRenderer(m_ParticleSystem); } set { SetMeshRenderer(m_ParticleSystem, value); } }
            public SkinnedMeshRenderer skinnedMeshRenderer { get { return GetSkinnedMeshRenderer(m_ParticleSystem); } set { SetSkinnedMeshRenderer(m_ParticleSystem, value); } }
            public bool useMeshMaterialIndex { get { return GetUseMeshMaterialIndex(m_ParticleSystem); } set { SetUseMeshMaterialIndex(m_ParticleSystem, value); } }
            public int meshMaterialIndex { get { return GetMeshMaterialIndex(m_ParticleSystem); } set { SetMeshMaterialIndex(m_ParticleSystem, value); } }
            public bool useMeshColors { get { return GetUseMeshColors(m_ParticleSystem); } set { SetUseMeshColors(m_ParticleSystem, value); } }
            public float normalOffset { get { return GetNormalOffset(m_ParticleSystem); } set { SetNormalOffset(m_ParticleSystem, value); } }
            public float arc { get { return GetArc(m_ParticleSystem); } set { SetArc(m_ParticleSystem, value); } }
            public ParticleSystemShapeMultiModeValue arcMode { get { return (ParticleSystemShapeMultiModeValue)GetArcMode(m_ParticleSystem); } set { SetArcMode(m_ParticleSystem, (int)value); } }
            public float arcSpread { get { return GetArcSpread(m_ParticleSystem); } set { SetArcSpread(m_ParticleSystem, value); } }
            public MinMaxCurve arcSpeed { get { MinMaxCurve r = new MinMaxCurve(); GetArcSpeed(m_ParticleSystem, ref r); return r; } set { SetArcSpeed(m_ParticleSystem, ref value); } }
            public float arcSpeedMultiplier { get { return GetArcSpeedMultiplier(m_ParticleSystem); } set { SetArcSpeedMultiplier(m_ParticleSystem, value); } }
            public float donutRadius { get { return GetDonutRadius(m_ParticleSystem); } set { SetDonutRadius(m_ParticleSystem, value); } }
            public Vector3 position { get { Vector3 v; INTERNAL_CALL_GetPosition(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetPosition(m_ParticleSystem, ref value); } }
            public Vector3 rotation { get { Vector3 v; INTERNAL_CALL_GetRotation(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRotation(m_ParticleSystem, ref value); } }
            public Vector3 scale { get { Vector3 v; INTERNAL_CALL_GetScale(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetScale(m_ParticleSystem, ref value); } }

        }

        // The share of particles that carry a light, and the lights' settings.
        public partial struct LightsModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal LightsModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            public bool useRandomDistribution { get { return GetUseRandomDistribution(m_ParticleSystem); } set { SetUseRandomDistribution(m_ParticleSystem, value); } }
            public Light light { get { return GetLightPrefab(m_ParticleSystem); } set { SetLightPrefab(m_ParticleSystem, value); } }
            public bool useParticleColor { get { return GetUseParticleColor(m_ParticleSystem); } set { SetUseParticleColor(m_ParticleSystem, value); } }
            public bool sizeAffectsRange { get { return GetSizeAffectsRange(m_ParticleSystem); } set { SetSizeAffectsRange(m_ParticleSystem, value); } }
            public bool alphaAffectsIntensity { get { return GetAlphaAffectsIntensity(m_ParticleSystem); } set { SetAlphaAffectsIntensity(m_ParticleSystem, value); } }
            public MinMaxCurve range { get { MinMaxCurve r = new MinMaxCurve(); GetRange(m_ParticleSystem, ref r); return r; } set { SetRange(m_ParticleSystem, ref value); } }
            public float rangeMultiplier { get { return GetRangeMultiplier(m_ParticleSystem); } set { SetRangeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve intensity { get { MinMaxCurve r = new MinMaxCurve(); GetIntensity(m_ParticleSystem, ref r); return r; } set { SetIntensity(m_ParticleSystem, ref value); } }
            public float intensityMultiplier { get { return GetIntensityMultiplier(m_ParticleSystem); } set { SetIntensityMultiplier(m_ParticleSystem, value); } }
            public int maxLights { get { return GetMaxLights(m_ParticleSystem); } set { SetMaxLights(m_ParticleSystem, value); } }

        }
    }
}
