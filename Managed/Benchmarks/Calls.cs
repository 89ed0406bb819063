using System.Runtime.CompilerServices;
using MorixEngine;

namespace Morix.Benchmarks
{
    public static class Calls
    {
        public static void Empty()
        {
        }

        public static string Text(int length)
        {
            return new string('m', length);
        }

        // An internal call that does nothing, the peer of the engine's calls from scripts.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyInternalCall();

        public static void EmptyInternalCalls(int count)
        {
            for (int i = 0; i < count; ++i)
                EmptyInternalCall();
        }

        // An internal call that does nothing with Material.SetFloat's arguments.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyMaterialFloatCall(Material material, int nameID, float value);

        public static void EmptyMaterialFloatCalls(Material material, int count)
        {
            int id = Shader.PropertyToID("_Glossiness");
            for (int i = 0; i < count; ++i)
                EmptyMaterialFloatCall(material, id, i);
        }

        public static void SetFloats(Material material, int count)
        {
            int id = Shader.PropertyToID("_Glossiness");
            for (int i = 0; i < count; ++i)
                material.SetFloat(id, i);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float EmptyCameraFloatCall(Camera camera);

        public static float EmptyCameraFloatCalls(Camera camera, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += EmptyCameraFloatCall(camera);
            return sum;
        }

        public static void SetLightIntensities(Light light, int count)
        {
            for (int i = 0; i < count; ++i)
                light.intensity = i * 0.001f;
        }

        public static float FieldOfViews(Camera camera, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += camera.fieldOfView;
            return sum;
        }

        public static int MainCameras(int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if ((object)Camera.main != null)
                    ++found;
            return found;
        }

        public static int TextureWidths(Texture texture, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += texture.width;
            return sum;
        }

        public static int GetPixels32s(Texture2D texture, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += texture.GetPixels32().Length;
            return sum;
        }

        public static int PropertyToIDs(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += Shader.PropertyToID("_Color");
            return sum;
        }

        public static float QuaternionSlerps(int count)
        {
            Quaternion a = new Quaternion(0.1f, 0.2f, 0.3f, 0.927f);
            Quaternion b = new Quaternion(-0.5f, 0.5f, 0.5f, 0.5f);
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += Quaternion.Slerp(a, b, 0.35f).w;
            return sum;
        }

        public static float RotateTowards(int count)
        {
            Vector3 current = new Vector3(1f, 0.5f, 0.25f);
            Vector3 target = new Vector3(-0.25f, 2f, 1f);
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += Vector3.RotateTowards(current, target, 0.1f, 0.5f).y;
            return sum;
        }

        // The same math written in C#, the peers of the two loops above: what a script that
        // computed it itself would spend.
        static Quaternion ManagedSlerp(Quaternion a, Quaternion b, float t)
        {
            t = t < 0f ? 0f : (t > 1f ? 1f : t);
            float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
            if (d < 0f)
            {
                b = new Quaternion(-b.x, -b.y, -b.z, -b.w);
                d = -d;
            }
            if (d < 0.95f)
            {
                float angle = (float)System.Math.Acos(d);
                float sinAngle = (float)System.Math.Sin(angle);
                float weightA = (float)System.Math.Sin((1f - t) * angle);
                float weightB = (float)System.Math.Sin(t * angle);
                return new Quaternion((a.x * weightA + b.x * weightB) / sinAngle, (a.y * weightA + b.y * weightB) / sinAngle,
                                      (a.z * weightA + b.z * weightB) / sinAngle, (a.w * weightA + b.w * weightB) / sinAngle);
            }
            Quaternion lerped = new Quaternion(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
            float length = (float)System.Math.Sqrt(lerped.x * lerped.x + lerped.y * lerped.y + lerped.z * lerped.z + lerped.w * lerped.w);
            return new Quaternion(lerped.x / length, lerped.y / length, lerped.z / length, lerped.w / length);
        }

        public static float ManagedQuaternionSlerps(int count)
        {
            Quaternion a = new Quaternion(0.1f, 0.2f, 0.3f, 0.927f);
            Quaternion b = new Quaternion(-0.5f, 0.5f, 0.5f, 0.5f);
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += ManagedSlerp(a, b, 0.35f).w;
            return sum;
        }

        static Vector3 ManagedMoveTowards(Vector3 current, Vector3 target, float maxDelta)
        {
            float x = target.x - current.x, y = target.y - current.y, z = target.z - current.z;
            float squared = x * x + y * y + z * z;
            if (squared <= maxDelta * maxDelta)
                return target;
            float length = (float)System.Math.Sqrt(squared);
            if (length <= 1e-5f)
                return current;
            return new Vector3(current.x + x / length * maxDelta, current.y + y / length * maxDelta, current.z + z / length * maxDelta);
        }

        static Vector3 ManagedRotateTowards(Vector3 current, Vector3 target, float maxAngle, float maxDelta)
        {
            float currentLength = (float)System.Math.Sqrt(current.x * current.x + current.y * current.y + current.z * current.z);
            float targetLength = (float)System.Math.Sqrt(target.x * target.x + target.y * target.y + target.z * target.z);
            if (currentLength <= 1e-5f || targetLength <= 1e-5f)
                return ManagedMoveTowards(current, target, maxDelta);
            float cx = current.x / currentLength, cy = current.y / currentLength, cz = current.z / currentLength;
            float dx = target.x / targetLength, dy = target.y / targetLength, dz = target.z / targetLength;
            float dot = cx * dx + cy * dy + cz * dz;
            if (dot > 0.99999f)
                return ManagedMoveTowards(current, target, maxDelta);
            float ax, ay, az, angle;
            if (dot < -0.99999f)
            {
                // Any axis square to the direction will do for the benchmark's inputs, which never get here.
                ax = 0f; ay = -cz; az = cy;
                angle = maxAngle;
            }
            else
            {
                ax = cy * dz - cz * dy; ay = cz * dx - cx * dz; az = cx * dy - cy * dx;
                angle = System.Math.Min((float)System.Math.Acos(dot), maxAngle);
            }
            float axisLength = (float)System.Math.Sqrt(ax * ax + ay * ay + az * az);
            ax /= axisLength; ay /= axisLength; az /= axisLength;
            float length = targetLength > currentLength ? currentLength + System.Math.Min(maxDelta, targetLength - currentLength)
                                                        : currentLength - System.Math.Min(maxDelta, currentLength - targetLength);
            // Rodrigues' rotation of the unit direction about the axis.
            float cos = (float)System.Math.Cos(angle), sin = (float)System.Math.Sin(angle);
            float along = (ax * cx + ay * cy + az * cz) * (1f - cos);
            float rx = cx * cos + (ay * cz - az * cy) * sin + ax * along;
            float ry = cy * cos + (az * cx - ax * cz) * sin + ay * along;
            float rz = cz * cos + (ax * cy - ay * cx) * sin + az * along;
            return new Vector3(rx * length, ry * length, rz * length);
        }

        public static float ManagedRotateTowardsLoop(int count)
        {
            Vector3 current = new Vector3(1f, 0.5f, 0.25f);
            Vector3 target = new Vector3(-0.25f, 2f, 1f);
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += ManagedRotateTowards(current, target, 0.1f, 0.5f).y;
            return sum;
        }

        public static float GetPositions(Transform transform, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += transform.position.x;
            return sum;
        }

        public static int GetTransformComponents(GameObject gameObject, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (!ReferenceEquals(gameObject.GetComponent<Transform>(), null))
                    ++found;
            return found;
        }

        public static int GetTransforms(Component component, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (!ReferenceEquals(component.transform, null))
                    ++found;
            return found;
        }

        public static void SetPositions(Transform transform, int count)
        {
            Vector3 position = new Vector3(1f, 2f, 3f);
            for (int i = 0; i < count; ++i)
            {
                position.x = i;
                transform.position = position;
            }
        }
    }
}
