using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum LineAlignment { View = 0, TransformZ = 1 }

    public enum LineTextureMode { Stretch = 0, Tile = 1, DistributePerSegment = 2, RepeatPerSegment = 3 }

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

        public extern float startWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float endWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float widthMultiplier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int numCornerVertices { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int numCapVertices { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool generateLightingData { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern LineTextureMode textureMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern LineAlignment alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Colours keep 8 bits a channel, clamped to 0..1.
        public Color startColor
        {
            get { Color value; get_startColor_Injected(out value); return value; }
            set { set_startColor_Injected(ref value); }
        }

        public Color endColor
        {
            get { Color value; get_endColor_Injected(out value); return value; }
            set { set_endColor_Injected(ref value); }
        }

        public Vector3 GetPosition(int index)
        {
            Vector3 value;
            GetPosition_Injected(index, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_startColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_startColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_endColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_endColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetPosition_Injected(int index, out Vector3 ret);

        public extern bool useWorldSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool loop { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // A negative count logs an error and leaves no points; new points are (0, 0, 0).
        public extern int positionCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // An index outside 0..positionCount - 1 logs an error and changes nothing.
        public void SetPosition(int index, Vector3 position) { SetPosition_Injected(index, ref position); }

        // Keeps the points the line needs to stay within tolerance of its path.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Simplify(float tolerance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetPosition_Injected(int index, ref Vector3 position);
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

        public extern float startWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float endWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float widthMultiplier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int numCornerVertices { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int numCapVertices { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool generateLightingData { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern LineTextureMode textureMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern LineAlignment alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Colours keep 8 bits a channel, clamped to 0..1.
        public Color startColor
        {
            get { Color value; get_startColor_Injected(out value); return value; }
            set { set_startColor_Injected(ref value); }
        }

        public Color endColor
        {
            get { Color value; get_endColor_Injected(out value); return value; }
            set { set_endColor_Injected(ref value); }
        }

        public Vector3 GetPosition(int index)
        {
            Vector3 value;
            GetPosition_Injected(index, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_startColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_startColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_endColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_endColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetPosition_Injected(int index, out Vector3 ret);

        // Seconds a point lives.
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float minVertexDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Destroys the game object once the trail has had points and has none left.
        public extern bool autodestruct { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int positionCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Forgets every point.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
    }
}
