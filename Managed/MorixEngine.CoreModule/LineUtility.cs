using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Line simplification: keeps the points a line needs so that every dropped point lies
    // within the tolerance of the simplified line. The output list is filled with the kept
    // indices (ascending) or copies of the kept points; first and last are always kept.
    public static class LineUtility
    {
        public static void Simplify(List<Vector3> points, float tolerance, List<int> pointsToKeep)
        {
            GeneratePointsToKeep3D(points, pointsToKeep, tolerance);
        }

        public static void Simplify(List<Vector3> points, float tolerance, List<Vector3> simplifiedPoints)
        {
            GenerateSimplifiedPoints3D(points, simplifiedPoints, tolerance);
        }

        public static void Simplify(List<Vector2> points, float tolerance, List<int> pointsToKeep)
        {
            GeneratePointsToKeep2D(points, pointsToKeep, tolerance);
        }

        public static void Simplify(List<Vector2> points, float tolerance, List<Vector2> simplifiedPoints)
        {
            GenerateSimplifiedPoints2D(points, simplifiedPoints, tolerance);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GeneratePointsToKeep3D(List<Vector3> points, List<int> pointsToKeep, float tolerance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GeneratePointsToKeep2D(List<Vector2> points, List<int> pointsToKeep, float tolerance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GenerateSimplifiedPoints3D(List<Vector3> points, List<Vector3> simplifiedPoints, float tolerance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GenerateSimplifiedPoints2D(List<Vector2> points, List<Vector2> simplifiedPoints, float tolerance);
    }
}
