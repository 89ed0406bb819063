namespace MorixEngine
{
    // The muscle limits of a human bone, in degrees; the defaults of the human body unless
    // useDefaultValues is cleared.
    public struct HumanLimit
    {
        Vector3 m_Min;
        Vector3 m_Max;
        Vector3 m_Center;
        float m_AxisLength;
        bool m_UseDefaultValues;

        public bool useDefaultValues { get { return m_UseDefaultValues; } set { m_UseDefaultValues = value; } }
        public Vector3 min { get { return m_Min; } set { m_Min = value; } }
        public Vector3 max { get { return m_Max; } set { m_Max = value; } }
        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public float axisLength { get { return m_AxisLength; } set { m_AxisLength = value; } }
    }

    // How a transform hierarchy maps onto the human body, as the avatar builder reads it: the
    // human bones, the rest pose of the skeleton's transforms and the tuning values.
    public struct HumanDescription
    {
        public HumanBone[] human;
        public SkeletonBone[] skeleton;
        internal float m_ArmTwist;
        internal float m_ForeArmTwist;
        internal float m_UpperLegTwist;
        internal float m_LegTwist;
        internal float m_ArmStretch;
        internal float m_LegStretch;
        internal float m_FeetSpacing;
        internal bool m_HasTranslationDoF;

        public float upperArmTwist { get { return m_ArmTwist; } set { m_ArmTwist = value; } }
        public float lowerArmTwist { get { return m_ForeArmTwist; } set { m_ForeArmTwist = value; } }
        public float upperLegTwist { get { return m_UpperLegTwist; } set { m_UpperLegTwist = value; } }
        public float lowerLegTwist { get { return m_LegTwist; } set { m_LegTwist = value; } }
        public float armStretch { get { return m_ArmStretch; } set { m_ArmStretch = value; } }
        public float legStretch { get { return m_LegStretch; } set { m_LegStretch = value; } }
        public float feetSpacing { get { return m_FeetSpacing; } set { m_FeetSpacing = value; } }
        public bool hasTranslationDoF { get { return m_HasTranslationDoF; } set { m_HasTranslationDoF = value; } }
    }
}
