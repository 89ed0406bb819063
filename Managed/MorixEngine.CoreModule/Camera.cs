using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum CameraClearFlags { Skybox = 1, Color = 2, SolidColor = 2, Depth = 3, Nothing = 4 }
    public enum RenderingPath { UsePlayerSettings = -1, VertexLit = 0, Forward = 1, DeferredLighting = 2, DeferredShading = 3 }
    [System.Flags]
    public enum DepthTextureMode { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 }
    public enum TransparencySortMode { Default = 0, Perspective = 1, Orthographic = 2, CustomAxis = 3 }
    [System.Flags]
    public enum CameraType { Game = 1, SceneView = 2, Preview = 4, VR = 8, Reflection = 16 }

    public enum StereoscopicEye { Left = 0, Right = 1 }
    public enum MonoOrStereoscopicEye { Left = 0, Right = 1, Mono = 2 }
    [System.Flags]
    public enum StereoTargetEyeMask { None = 0, Left = 1, Right = 2, Both = 3 }

    // The engine's camera component: its settings, rectangles and matrices, the main and listed
    // cameras, and the static render events the engine raises per camera; its render-texture
    // side is in CameraRenderTextures.cs, rendering into cube textures in CameraCubemap.cs.
    public sealed partial class Camera : Behaviour
    {
        public extern float fieldOfView { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float nearClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float farClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderingPath renderingPath { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderingPath actualRenderingPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool allowHDR { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool hdr { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool forceIntoRenderTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool allowMSAA { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool allowDynamicResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float orthographicSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool orthographic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int opaqueSortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TransparencySortMode transparencySortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 transparencySortAxis
        {
            get { Vector3 value; INTERNAL_get_transparencySortAxis(out value); return value; }
            set { INTERNAL_set_transparencySortAxis(ref value); }
        }
        public extern float depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float aspect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cullingMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern int PreviewCullingLayer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int eventMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(out value); return value; }
            set { INTERNAL_set_rect(ref value); }
        }
        public Rect pixelRect
        {
            get { Rect value; INTERNAL_get_pixelRect(out value); return value; }
            set { INTERNAL_set_pixelRect(ref value); }
        }
        public extern int pixelWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int pixelHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int scaledPixelWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int scaledPixelHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Matrix4x4 projectionMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_projectionMatrix(out value); return value; }
            set { INTERNAL_set_projectionMatrix(ref value); }
        }
        public extern CameraClearFlags clearFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CameraType cameraType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stereoMirrorMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int targetDisplay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern Camera main { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Camera current { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Camera[] allCameras { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int allCamerasCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool useOcclusionCulling { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float[] layerCullDistances { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool layerCullSpherical { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern DepthTextureMode depthTextureMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(this); }
        public void ResetAspect() { INTERNAL_CALL_ResetAspect(this); }
        public void ResetFieldOfView() { INTERNAL_CALL_ResetFieldOfView(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetTransparencySortSettings();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAllCameras(Camera[] cameras);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyFrom(Camera other);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsFiltered(GameObject go);
        public Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane)
        {
            Matrix4x4 result;
            INTERNAL_CALL_CalculateObliqueMatrix(this, ref clipPlane, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_transparencySortAxis(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_transparencySortAxis(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rect(ref Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pixelRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pixelRect(ref Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_projectionMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_projectionMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetProjectionMatrix(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetAspect(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetFieldOfView(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CalculateObliqueMatrix(Camera self, ref Vector4 clipPlane, out Matrix4x4 value);

        public MorixEngine.SceneManagement.Scene scene
        {
            get { MorixEngine.SceneManagement.Scene value; INTERNAL_get_scene(out value); return value; }
            set { INTERNAL_set_scene(ref value); }
        }
        public Matrix4x4 cameraToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_cameraToWorldMatrix(out value); return value; }
        }
        public Matrix4x4 worldToCameraMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToCameraMatrix(out value); return value; }
            set { INTERNAL_set_worldToCameraMatrix(ref value); }
        }
        public Matrix4x4 nonJitteredProjectionMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_nonJitteredProjectionMatrix(out value); return value; }
            set { INTERNAL_set_nonJitteredProjectionMatrix(ref value); }
        }
        public extern bool useJitteredProjectionMatrixForTransparentRendering { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Matrix4x4 previousViewProjectionMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_previousViewProjectionMatrix(out value); return value; }
        }
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
        }
        public extern bool stereoEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float stereoSeparation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float stereoConvergence { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern StereoTargetEyeMask stereoTargetEye { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern MonoOrStereoscopicEye stereoActiveEye { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool areVRStereoViewMatricesWithinSingleCullTolerance { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Matrix4x4 cullingMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_cullingMatrix(out value); return value; }
            set { INTERNAL_set_cullingMatrix(ref value); }
        }
        public extern bool clearStencilAfterLightingPass { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetCameraBufferWarnings();
        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersImpl(colorBuffer, depthBuffer); }
        public void SetTargetBuffers(RenderBuffer[] colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersMRTImpl(colorBuffer, depthBuffer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTargetBuffersImpl(RenderBuffer color, RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTargetBuffersMRTImpl(RenderBuffer[] color, RenderBuffer depth);
        public void ResetWorldToCameraMatrix() { INTERNAL_CALL_ResetWorldToCameraMatrix(this); }
        public void ResetCullingMatrix() { INTERNAL_CALL_ResetCullingMatrix(this); }
        public void ResetReplacementShader() { INTERNAL_CALL_ResetReplacementShader(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Matrix4x4[] GetStereoViewMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Matrix4x4[] GetStereoProjectionMatrices();
        public Matrix4x4 GetStereoViewMatrix(StereoscopicEye eye) { Matrix4x4 m; INTERNAL_CALL_GetStereoViewMatrix(this, eye, out m); return m; }
        public Matrix4x4 GetStereoProjectionMatrix(StereoscopicEye eye) { Matrix4x4 m; INTERNAL_CALL_GetStereoProjectionMatrix(this, eye, out m); return m; }
        public void SetStereoViewMatrix(StereoscopicEye eye, Matrix4x4 matrix) { INTERNAL_CALL_SetStereoViewMatrix(this, eye, ref matrix); }
        public void SetStereoProjectionMatrix(StereoscopicEye eye, Matrix4x4 matrix) { INTERNAL_CALL_SetStereoProjectionMatrix(this, eye, ref matrix); }
        public void SetStereoViewMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix) { INTERNAL_CALL_SetStereoViewMatrices(this, ref leftMatrix, ref rightMatrix); }
        public void SetStereoProjectionMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix) { INTERNAL_CALL_SetStereoProjectionMatrices(this, ref leftMatrix, ref rightMatrix); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetStereoViewMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetStereoProjectionMatrices();
        public Matrix4x4 GetStereoNonJitteredProjectionMatrix(StereoscopicEye eye) { Matrix4x4 m; GetStereoNonJitteredProjectionMatrix_Injected(eye, out m); return m; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetStereoNonJitteredProjectionMatrix_Injected(StereoscopicEye eye, out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyStereoDeviceProjectionMatrixToNonJittered(StereoscopicEye eye);
        public void CalculateFrustumCorners(Rect viewport, float z, MonoOrStereoscopicEye eye, Vector3[] outCorners)
        {
            INTERNAL_CALL_CalculateFrustumCornersInternal(this, ref viewport, z, eye, outCorners);
        }
        public Vector3 WorldToScreenPoint(Vector3 position) { Vector3 r; INTERNAL_CALL_WorldToScreenPoint(this, ref position, out r); return r; }
        public Vector3 WorldToViewportPoint(Vector3 position) { Vector3 r; INTERNAL_CALL_WorldToViewportPoint(this, ref position, out r); return r; }
        public Vector3 ViewportToWorldPoint(Vector3 position) { Vector3 r; INTERNAL_CALL_ViewportToWorldPoint(this, ref position, out r); return r; }
        public Vector3 ScreenToWorldPoint(Vector3 position) { Vector3 r; INTERNAL_CALL_ScreenToWorldPoint(this, ref position, out r); return r; }
        public Vector3 ScreenToViewportPoint(Vector3 position) { Vector3 r; INTERNAL_CALL_ScreenToViewportPoint(this, ref position, out r); return r; }
        public Vector3 ViewportToScreenPoint(Vector3 position) { Vector3 r; INTERNAL_CALL_ViewportToScreenPoint(this, ref position, out r); return r; }
        public Ray ViewportPointToRay(Vector3 position) { Ray r; INTERNAL_CALL_ViewportPointToRay(this, ref position, out r); return r; }
        public Ray ScreenPointToRay(Vector3 position) { Ray r; INTERNAL_CALL_ScreenPointToRay(this, ref position, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Render();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderWithShader(Shader shader, string replacementTag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderDontRestore();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetReplacementShader(Shader shader, string replacementTag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetupCurrent(Camera cur);
        internal GameObject RaycastTry(Ray ray, float distance) { return INTERNAL_CALL_RaycastTry(this, ref ray, distance); }
        internal GameObject RaycastTry2D(Ray ray, float distance) { return INTERNAL_CALL_RaycastTry2D(this, ref ray, distance); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_scene(out MorixEngine.SceneManagement.Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_scene(ref MorixEngine.SceneManagement.Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_cameraToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldToCameraMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_nonJitteredProjectionMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_previousViewProjectionMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_cullingMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_worldToCameraMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_nonJitteredProjectionMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_cullingMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetWorldToCameraMatrix(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetCullingMatrix(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetReplacementShader(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetStereoViewMatrix(Camera self, StereoscopicEye eye, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetStereoProjectionMatrix(Camera self, StereoscopicEye eye, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetStereoViewMatrix(Camera self, StereoscopicEye eye, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetStereoProjectionMatrix(Camera self, StereoscopicEye eye, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetStereoViewMatrices(Camera self, ref Matrix4x4 leftMatrix, ref Matrix4x4 rightMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetStereoProjectionMatrices(Camera self, ref Matrix4x4 leftMatrix, ref Matrix4x4 rightMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CalculateFrustumCornersInternal(Camera self, ref Rect viewport, float z, MonoOrStereoscopicEye eye, Vector3[] outCorners);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_WorldToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_WorldToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ViewportToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ScreenToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ScreenToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ViewportToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ViewportPointToRay(Camera self, ref Vector3 position, out Ray value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ScreenPointToRay(Camera self, ref Vector3 position, out Ray value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GameObject INTERNAL_CALL_RaycastTry(Camera self, ref Ray ray, float distance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GameObject INTERNAL_CALL_RaycastTry2D(Camera self, ref Ray ray, float distance);

        public delegate void CameraCallback(Camera cam);

        public static CameraCallback onPreCull;
        public static CameraCallback onPreRender;
        public static CameraCallback onPostRender;

        private static void FireOnPreCull(Camera cam)
        {
            if (onPreCull != null)
                onPreCull(cam);
        }

        private static void FireOnPreRender(Camera cam)
        {
            if (onPreRender != null)
                onPreRender(cam);
        }

        private static void FireOnPostRender(Camera cam)
        {
            if (onPostRender != null)
                onPostRender(cam);
        }
    }
}
