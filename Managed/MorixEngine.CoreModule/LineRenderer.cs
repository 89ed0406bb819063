using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A line through a list of points, with its width along the line and its colour from a
    // gradient. Reading colorGradient or widthCurve gives a copy; set it back to change it.
    public sealed class LineRenderer : Renderer
    {
        // Sets the first points from the array, as many as the line holds (the count stays).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPositions(Vector3[] positions);
        // Copies as many points as fit into the array; returns how many it copied.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetPositions(Vector3[] positions);

        public extern Gradient colorGradient
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern AnimationCurve widthCurve
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // A trail of the points its game object passed through, with the width and colour of a
    // line.
    public sealed class TrailRenderer : Renderer
    {
        // Copies as many recorded points (oldest first) as fit; returns how many it copied.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetPositions(Vector3[] positions);

        public extern Gradient colorGradient
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern AnimationCurve widthCurve
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
