using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public static class ColorUtility
    {
        // "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (hexadecimal digits of either case) or a colour
        // name ("red", "cyan", ...; case ignored). Without success the colour is opaque white.
        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 bytes;
            bool parsed = DoTryParseHtmlColor(htmlString, out bytes);
            color = new Color(bytes.r / 255f, bytes.g / 255f, bytes.b / 255f, bytes.a / 255f);
            return parsed;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool DoTryParseHtmlColor(string htmlString, out Color32 color);
    }
}
