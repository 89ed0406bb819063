using System.Globalization;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts reading and setting occlusion areas and portals the tests made.
    public static class OcclusionComponentScripts
    {
        public static void SetArea(OcclusionArea area, float x, float y, float z)
        {
            area.center = new Vector3(x, y, z);
            area.size = new Vector3(z, y, x);
        }

        public static string DescribeArea(OcclusionArea area)
        {
            Vector3 c = area.center;
            Vector3 s = area.size;
            return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} / {3} {4} {5}", c.x, c.y, c.z, s.x, s.y, s.z);
        }

        public static void SetOpen(OcclusionPortal portal, int open) { portal.open = open != 0; }
        public static string Open(OcclusionPortal portal) { return portal.open ? "open" : "closed"; }

        // The outcome of one call on a component: "returned", the value read or the exception.
        public static string Call(Component component, string name)
        {
            OcclusionArea area = component as OcclusionArea;
            OcclusionPortal portal = component as OcclusionPortal;
            switch (name)
            {
                case "get_center": return Outcome.Value(() => area.center);
                case "set_center": return Outcome.Of(() => area.center = Vector3.zero);
                case "get_size": return Outcome.Value(() => area.size);
                case "set_size": return Outcome.Of(() => area.size = Vector3.zero);
                case "get_open": return Outcome.Value(() => portal.open);
                case "set_open": return Outcome.Of(() => portal.open = false);
            }
            return "unknown call " + name;
        }
    }
}
