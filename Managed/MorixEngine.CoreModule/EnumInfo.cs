namespace MorixEngine
{
    // A native enumeration as scripts see it.
    public sealed class EnumInfo
    {
        public string[] names;
        public int[] values;
        public string[] annotations;
        public bool isFlags;

        internal static EnumInfo CreateEnumInfoFromNativeEnum(string[] names, int[] values, string[] annotations, bool isFlags)
        {
            EnumInfo info = new EnumInfo();
            info.names = names;
            info.values = values;
            info.annotations = annotations;
            info.isFlags = isFlags;
            return info;
        }
    }
}
