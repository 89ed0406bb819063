using System.Runtime.InteropServices;

namespace MorixEngine
{
    public enum ParticleSystemCurveMode
    {
        Constant = 0,
        Curve = 1,
        TwoCurves = 2,
        TwoConstants = 3
    }

    public enum ParticleSystemGradientMode
    {
        Color = 0,
        Gradient = 1,
        TwoColors = 2,
        TwoGradients = 3,
        RandomColor = 4
    }

    public enum ParticleSystemStopAction
    {
        None = 0,
        Disable = 1,
        Destroy = 2,
        Callback = 3
    }

    // The curve and colour settings of the modules, nested in the class as scripts name them
    // (ParticleSystem.MinMaxCurve, ParticleSystem.MinMaxGradient).
    public sealed partial class ParticleSystem
    {
        // A particle setting that is a constant, a curve or a random pick between two of either:
        // 32 bytes in the engine's layout.
        [StructLayout(LayoutKind.Explicit, Size = 32)]
        public struct MinMaxCurve
        {
            [FieldOffset(0)] ParticleSystemCurveMode m_Mode;
            [FieldOffset(4)] float m_CurveMultiplier;
            [FieldOffset(8)] AnimationCurve m_CurveMin;
            [FieldOffset(16)] AnimationCurve m_CurveMax;
            [FieldOffset(24)] float m_ConstantMin;
            [FieldOffset(28)] float m_ConstantMax;

            public MinMaxCurve(float constant)
            {
                m_Mode = ParticleSystemCurveMode.Constant;
                m_CurveMultiplier = 0;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = 0;
                m_ConstantMax = constant;
            }

            public MinMaxCurve(float multiplier, AnimationCurve curve)
            {
                m_Mode = ParticleSystemCurveMode.Curve;
                m_CurveMultiplier = multiplier;
                m_CurveMin = null;
                m_CurveMax = curve;
                m_ConstantMin = 0;
                m_ConstantMax = 0;
            }

            public MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max)
            {
                m_Mode = ParticleSystemCurveMode.TwoCurves;
                m_CurveMultiplier = multiplier;
                m_CurveMin = min;
                m_CurveMax = max;
                m_ConstantMin = 0;
                m_ConstantMax = 0;
            }

            public MinMaxCurve(float min, float max)
            {
                m_Mode = ParticleSystemCurveMode.TwoConstants;
                m_CurveMultiplier = 0;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = min;
                m_ConstantMax = max;
            }

            public ParticleSystemCurveMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public float curveMultiplier { get { return m_CurveMultiplier; } set { m_CurveMultiplier = value; } }
            public AnimationCurve curveMax { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public AnimationCurve curveMin { get { return m_CurveMin; } set { m_CurveMin = value; } }
            public float constantMax { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public float constantMin { get { return m_ConstantMin; } set { m_ConstantMin = value; } }
            public float constant { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public AnimationCurve curve { get { return m_CurveMax; } set { m_CurveMax = value; } }

            public static implicit operator MinMaxCurve(float constant) { return new MinMaxCurve(constant); }
        }

        // A particle colour setting: a colour, a gradient or a random pick between two of either, or
        // a random colour of a gradient: 56 bytes in the engine's layout.
        [StructLayout(LayoutKind.Explicit, Size = 56)]
        public struct MinMaxGradient
        {
            [FieldOffset(0)] ParticleSystemGradientMode m_Mode;
            [FieldOffset(8)] Gradient m_GradientMin;
            [FieldOffset(16)] Gradient m_GradientMax;
            [FieldOffset(24)] Color m_ColorMin;
            [FieldOffset(40)] Color m_ColorMax;

            public MinMaxGradient(Color color)
            {
                m_Mode = ParticleSystemGradientMode.Color;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = color;
            }

            public MinMaxGradient(Gradient gradient)
            {
                m_Mode = ParticleSystemGradientMode.Gradient;
                m_GradientMin = null;
                m_GradientMax = gradient;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = new Color(0, 0, 0, 0);
            }

            public MinMaxGradient(Color min, Color max)
            {
                m_Mode = ParticleSystemGradientMode.TwoColors;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = min;
                m_ColorMax = max;
            }

            public MinMaxGradient(Gradient min, Gradient max)
            {
                m_Mode = ParticleSystemGradientMode.TwoGradients;
                m_GradientMin = min;
                m_GradientMax = max;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = new Color(0, 0, 0, 0);
            }

            public ParticleSystemGradientMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public Gradient gradientMax { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Gradient gradientMin { get { return m_GradientMin; } set { m_GradientMin = value; } }
            public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }
            public Color color { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Gradient gradient { get { return m_GradientMax; } set { m_GradientMax = value; } }

            public static implicit operator MinMaxGradient(Color color) { return new MinMaxGradient(color); }
        }
    }
}
