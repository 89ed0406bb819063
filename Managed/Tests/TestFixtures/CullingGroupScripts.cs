using System;
using System.Globalization;
using System.Text;
using MorixEngine;

namespace Morix.Tests
{
    // A script's culling group as the tests drive it: one group at a time over a sphere array
    // the script keeps, its events written down as "index:visible before>after band before>after".
    public static class CullingGroupScripts
    {
        static CullingGroup s_Group;
        static BoundingSphere[] s_Spheres;
        static readonly System.Collections.Generic.List<string> s_Events = new System.Collections.Generic.List<string>();
        static bool s_DisposeOnEvent;

        public static string Make(Camera camera, int sphereCount, float[] distances)
        {
            Forget();
            s_Group = new CullingGroup();
            s_Spheres = new BoundingSphere[sphereCount];
            s_Group.targetCamera = camera;
            s_Group.SetBoundingSpheres(s_Spheres);
            s_Group.SetBoundingDistances(distances);
            s_Group.SetDistanceReferencePoint(Vector3.zero);
            s_Group.onStateChanged = OnStateChanged;
            return s_Group.targetCamera == camera ? "returned" : "another camera";
        }

        static void OnStateChanged(CullingGroupEvent e)
        {
            s_Events.Add(string.Format(CultureInfo.InvariantCulture, "{0}:{1}>{2} {3}>{4}", e.index, e.wasVisible ? "v" : "-",
                                       e.isVisible ? "v" : "-", e.previousDistance, e.currentDistance));
            if (s_DisposeOnEvent)
            {
                s_DisposeOnEvent = false;
                s_Group.Dispose();
                s_Events.Add(Outcome.Of(() => s_Group.IsVisible(0)));
            }
        }

        public static void SetSphere(int index, float x, float y, float z, float radius)
        {
            s_Spheres[index] = new BoundingSphere(new Vector3(x, y, z), radius);
        }

        public static void DisposeOnNextEvent() { s_DisposeOnEvent = true; }

        // The events since the last call, then forgotten.
        public static string Events()
        {
            string text = string.Join(", ", s_Events.ToArray());
            s_Events.Clear();
            return text;
        }

        // Each sphere's "v" or "-" and band, as the queries answer.
        public static string States()
        {
            StringBuilder text = new StringBuilder();
            int count = s_Group.QueryIndices(true, null, 0) + s_Group.QueryIndices(false, null, 0);
            for (int i = 0; i < count; ++i)
                text.Append(i == 0 ? "" : " ").Append(s_Group.IsVisible(i) ? "v" : "-").Append(s_Group.GetDistance(i));
            return text.ToString();
        }

        public static string Visible(int band)
        {
            int[] result = new int[8];
            int count = s_Group.QueryIndices(true, band, result, 0);
            string[] names = new string[count];
            for (int i = 0; i < count; ++i)
                names[i] = result[i].ToString(CultureInfo.InvariantCulture);
            return string.Join(",", names);
        }

        // The calls whose outcome the tests compare: refusals log, bad arguments throw.
        public static string Call(string name)
        {
            switch (name)
            {
                case "distances127": return Outcome.Of(() => s_Group.SetBoundingDistances(Ascending(127)));
                case "distances128": return Outcome.Of(() => s_Group.SetBoundingDistances(Ascending(128)));
                case "unsorted": return Outcome.Of(() => s_Group.SetBoundingDistances(new float[] {1, 3, 2}));
                case "equal": return Outcome.Of(() => s_Group.SetBoundingDistances(new float[] {1, 1, 2}));
                case "countAboveArray": return Outcome.Of(() => s_Group.SetBoundingSphereCount(s_Spheres.Length + 1));
                case "eraseOutOfBounds": return Outcome.Of(() => s_Group.EraseSwapBack(s_Spheres.Length));
                case "queryEmpty": return Outcome.Value(() => s_Group.QueryIndices(true, 0, new int[0], 0));
                case "queryNegative": return Outcome.Value(() => s_Group.QueryIndices(true, new int[4], -1));
                case "indexNegative": return Outcome.Value(() => s_Group.IsVisible(-1));
                case "indexPastCount": return Outcome.Value(() => s_Group.GetDistance(s_Spheres.Length));
                case "enabled": return Outcome.Value(() => s_Group.enabled);
                case "disable": return Outcome.Of(() => s_Group.enabled = false);
                case "dispose": return Outcome.Of(() => s_Group.Dispose());
            }
            return "unknown call " + name;
        }

        static float[] Ascending(int count)
        {
            float[] values = new float[count];
            for (int i = 0; i < count; ++i)
                values[i] = i;
            return values;
        }

        // Every call after Dispose, in order, "; "-separated.
        public static string CallsAfterDispose()
        {
            s_Group.Dispose();
            CullingGroup g = s_Group;
            string[] outcomes = {
                Outcome.Of(() => g.Dispose()),
                Outcome.Value(() => g.enabled),
                Outcome.Of(() => g.enabled = true),
                Outcome.Value(() => g.targetCamera),
                Outcome.Of(() => g.targetCamera = null),
                Outcome.Of(() => g.SetBoundingSpheres(null)),
                Outcome.Of(() => g.SetBoundingSphereCount(0)),
                Outcome.Of(() => g.EraseSwapBack(0)),
                Outcome.Value(() => g.QueryIndices(true, null, 0)),
                Outcome.Value(() => g.QueryIndices(true, null, -1)),
                Outcome.Value(() => g.IsVisible(0)),
                Outcome.Value(() => g.GetDistance(-1)),
                Outcome.Of(() => g.SetBoundingDistances(null)),
                Outcome.Of(() => g.SetDistanceReferencePoint(Vector3.zero)),
                Outcome.Of(() => g.SetDistanceReferencePoint((Transform)null)),
            };
            return string.Join("; ", outcomes);
        }

        public static void Forget()
        {
            if (s_Group != null)
                s_Group.Dispose();
            s_Group = null;
            s_Spheres = null;
            s_Events.Clear();
            s_DisposeOnEvent = false;
        }
    }
}
