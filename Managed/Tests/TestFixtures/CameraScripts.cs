using System.Reflection;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts driving cameras the test made: settings, the main and listed cameras, the argument
    // checks, picking, and rendering into cube textures (the call's outcome and answer).
    public static class CameraScripts
    {
        public static string RenderToRenderTexture(Camera camera, RenderTexture texture)
        {
            bool rendered = false;
            string outcome = Outcome.Of(() => rendered = camera.RenderToCubemap(texture));
            return outcome + " " + rendered;
        }

        public static string RenderToCubemap(Camera camera, Cubemap cubemap, int faceMask)
        {
            bool rendered = false;
            string outcome = Outcome.Of(() => rendered = camera.RenderToCubemap(cubemap, faceMask));
            return outcome + " " + rendered;
        }

        static string Caught(System.Exception e) { return e.GetType().Name + " '" + e.Message + "'"; }

        public static string Settings(Camera camera, float fov, int mask, int path)
        {
            camera.fieldOfView = fov;
            camera.cullingMask = mask;
            camera.renderingPath = (RenderingPath)path;
            camera.rect = new Rect(0.5f, 0.0f, 0.5f, 1.0f);
            Rect r = camera.rect;
            return camera.fieldOfView + " " + camera.cullingMask + " " + (int)camera.renderingPath + " " + r.x + " " + r.width;
        }

        public static float[] SortAxis(Camera camera, float x, float y, float z)
        {
            camera.transparencySortAxis = new Vector3(x, y, z);
            Vector3 a = camera.transparencySortAxis;
            return new float[] { a.x, a.y, a.z };
        }

        public static bool MainIs(Camera expected) { return Camera.main == expected; }

        public static string Listed()
        {
            Camera[] all = Camera.allCameras;
            string text = Camera.allCamerasCount + ":";
            foreach (Camera c in all)
                text += ((object)c == null ? " null" : " " + c.name);
            return text;
        }

        public static string FillAll(int extra)
        {
            try
            {
                Camera[] given = new Camera[Camera.allCamerasCount + extra];
                return Camera.GetAllCameras(given).ToString();
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static string FillNull()
        {
            try
            {
                return Camera.GetAllCameras(null).ToString();
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static string CullDistances(Camera camera, int count)
        {
            try
            {
                float[] given = count < 0 ? null : new float[count];
                if (given != null && count > 3)
                    given[3] = 7.0f;
                camera.layerCullDistances = given;
                return "set " + camera.layerCullDistances.Length + " " + camera.layerCullDistances[3];
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static string FieldOfView(Camera camera)
        {
            try
            {
                return camera.fieldOfView.ToString();
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static string MirrorAndStatics(Camera camera)
        {
            camera.stereoMirrorMode = true;
            const BindingFlags hidden = BindingFlags.NonPublic | BindingFlags.Static;
            object layer = typeof(Camera).GetProperty("PreviewCullingLayer", hidden).GetValue(null, null);
            object filtered = typeof(Camera).GetMethod("IsFiltered", hidden).Invoke(null, new object[] { null });
            return camera.stereoMirrorMode + " " + layer + " " + filtered;
        }

        public static string CopyFrom(Camera camera, Camera other)
        {
            try
            {
                camera.CopyFrom(other);
                return "copied";
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static int ScaledWidth(Camera camera) { return camera.scaledPixelWidth; }

        public static float[] Oblique(Camera camera, float x, float y, float z, float w)
        {
            Matrix4x4 m = camera.CalculateObliqueMatrix(new Vector4(x, y, z, w));
            float[] result = new float[16];
            for (int i = 0; i < 16; ++i)
                result[i] = m[i];
            return result;
        }
    
        public static string Pick(Camera camera, float ox, float oy, float oz, float dx, float dy, float dz, float distance, bool twoD)
        {
            try
            {
                Ray ray = new Ray(new Vector3(ox, oy, oz), Vector3.zero);
                // The constructor normalises; the picking entry must see the raw direction.
                System.Reflection.FieldInfo direction = typeof(Ray).GetField("m_Direction", BindingFlags.NonPublic | BindingFlags.Instance);
                object boxed = ray;
                direction.SetValue(boxed, new Vector3(dx, dy, dz));
                ray = (Ray)boxed;
                MethodInfo pick = typeof(Camera).GetMethod(twoD ? "RaycastTry2D" : "RaycastTry", BindingFlags.NonPublic | BindingFlags.Instance);
                GameObject hit = (GameObject)pick.Invoke(camera, new object[] { ray, distance });
                return (object)hit == null ? "null" : hit.name;
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static string TargetBuffers(Camera camera, int count, bool nullArray)
        {
            try
            {
                camera.SetTargetBuffers(nullArray ? null : new RenderBuffer[count], new RenderBuffer());
                return "set";
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static string FrustumCorners(Camera camera, int length, int eye)
        {
            try
            {
                Vector3[] corners = length < 0 ? null : new Vector3[length];
                camera.CalculateFrustumCorners(new Rect(0, 0, 1, 1), 2.0f, (MonoOrStereoscopicEye)eye, corners);
                return corners[0].z + " " + corners[3].z;
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static string EyeMatrix(Camera camera, int eye)
        {
            try
            {
                camera.SetStereoViewMatrix((StereoscopicEye)eye, Matrix4x4.identity);
                return camera.GetStereoViewMatrix((StereoscopicEye)eye).m00.ToString();
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static string NonJittered(Camera camera)
        {
            try
            {
                return camera.GetStereoNonJitteredProjectionMatrix(StereoscopicEye.Left).m00.ToString();
            }
            catch (System.Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return Caught(e);
            }
        }

        public static void SetupNone() { Camera.SetupCurrent(null); }

        public static int SceneHandleOf(Camera camera) { return camera.scene.handle; }

        // Gives the camera the other's scene, as the script sees it.
        public static string TakeSceneOf(Camera camera, Camera other) { return Outcome.Of(() => camera.scene = other.scene); }

        // Every InternalCall method declared by Camera, as registered names.
        public static string InternalCallNames()
        {
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
            System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
            foreach (MethodInfo method in typeof(Camera).GetMethods(all))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    names.Add("MorixEngine.Camera::" + method.Name);
            return string.Join("\n", names.ToArray());
        }
    }
}
