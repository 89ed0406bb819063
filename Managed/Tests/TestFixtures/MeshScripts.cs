using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts that build meshes through the managed Mesh class and report what they read back.
    // Reports are short texts the binding tests compare: lists of mismatches ("" when every
    // value read back equals what was written), or outcomes (Outcome.cs) of calls that refuse.
    public static class MeshScripts
    {
        const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

        public static Mesh NewMesh() { return new Mesh(); }

        public static Vector3[] QuadVertices()
        {
            return new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0), new Vector3(0, 1, 0) };
        }

        public static Mesh Quad()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = QuadVertices();
            mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            return mesh;
        }

        static void Expect<T>(StringBuilder report, string what, T[] written, T[] read)
        {
            if (read == null || read.Length != written.Length)
            {
                report.Append(what + ":length " + (read == null ? "null" : read.Length.ToString()) + ";");
                return;
            }
            for (int i = 0; i < written.Length; ++i)
                if (!written[i].Equals(read[i]))
                {
                    report.Append(what + "[" + i + "] " + read[i] + ";");
                    return;
                }
        }

        // Every channel, index form, skin and bounds written, then read back and compared.
        public static string WriteAndReadBack()
        {
            StringBuilder report = new StringBuilder();
            Mesh mesh = new Mesh();
            Vector3[] vertices = QuadVertices();
            Vector3[] normals = { new Vector3(0, 0, -1), new Vector3(0, 0.6f, -0.8f), new Vector3(0, 0, 1), new Vector3(1, 0, 0) };
            Vector4[] tangents = { new Vector4(1, 0, 0, 1), new Vector4(0, 1, 0, -1), new Vector4(0.5f, 0.5f, 0, 1), new Vector4(0, 0, 1, 1) };
            Color[] colors = { new Color(0.25f, 0.5f, 0.75f, 1), new Color(1, 0, 0, 0.5f), new Color(0, 1, 0, 0), new Color(0.1f, 0.2f, 0.3f, 0.4f) };
            Vector2[] uv = { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            Vector3[] uv2 = { new Vector3(1, 2, 3), new Vector3(4, 5, 6), new Vector3(7, 8, 9), new Vector3(-1, -2, -3) };
            Vector4[] uv3 = { new Vector4(1, 2, 3, 4), new Vector4(5, 6, 7, 8), new Vector4(-1, 0.5f, 0, 2), new Vector4(0, 0, 0, 1) };
            Vector2[] uv4 = { new Vector2(0.5f, 0.25f), new Vector2(2, 3), new Vector2(-4, 5), new Vector2(6, -7) };
            mesh.vertices = vertices;
            mesh.normals = normals;
            mesh.tangents = tangents;
            mesh.colors = colors;
            mesh.SetUVs(0, uv);
            mesh.SetUVs(1, uv2);
            mesh.SetUVs(2, uv3);
            mesh.SetUVs(3, uv4);
            Expect(report, "vertices", vertices, mesh.vertices);
            Expect(report, "normals", normals, mesh.normals);
            Expect(report, "tangents", tangents, mesh.tangents);
            Expect(report, "colors", colors, mesh.colors);
            Expect(report, "uv", uv, mesh.uv);
            Vector3[] uv2Read = new Vector3[4];
            mesh.GetUVs(1, uv2Read);
            Expect(report, "uv2", uv2, uv2Read);
            Vector4[] uv3Read = new Vector4[4];
            mesh.GetUVs(2, uv3Read);
            Expect(report, "uv3", uv3, uv3Read);
            Expect(report, "uv4", uv4, mesh.uv4);
            Vector3[] verticesInto = new Vector3[4];
            mesh.GetVertices(verticesInto);
            Expect(report, "GetVertices", vertices, verticesInto);

            // Two sub-meshes, 32-bit then 16-bit indices.
            mesh.subMeshCount = 2;
            mesh.SetTriangles(new int[] { 0, 1, 2 }, 0);
            mesh.SetIndices(new int[] { 0, 2, 3, 1 }, MeshTopology.Lines, 1, true, 0);
            Expect(report, "sub-mesh 0", new int[] { 0, 1, 2 }, mesh.GetTriangles(0));
            Expect(report, "sub-mesh 1", new int[] { 0, 2, 3, 1 }, mesh.GetIndices(1));
            Expect(report, "all triangles", new int[] { 0, 1, 2 }, mesh.triangles);
            report.Append(mesh.GetTopology(1) == MeshTopology.Lines ? "" : "topology;");
            report.Append(mesh.GetIndexStart(1) == 3 && mesh.GetIndexCount(1) == 4 ? "" : "start/count " + mesh.GetIndexStart(1) + "/" + mesh.GetIndexCount(1) + ";");
            mesh.indexFormat = IndexFormat.UInt32;
            mesh.subMeshCount = 2;
            mesh.SetTriangles(new int[] { 1, 2, 3 }, 0);
            mesh.SetIndices(new ushort[] { 3, 2, 1, 0, 2, 3 }, MeshTopology.Triangles, 1, true, 0);
            report.Append(mesh.indexFormat == IndexFormat.UInt32 ? "" : "format;");
            Expect(report, "32-bit all", new int[] { 1, 2, 3, 3, 2, 1, 0, 2, 3 }, mesh.triangles);
            report.Append(mesh.GetIndexStart(1) == 3 ? "" : "32-bit start " + mesh.GetIndexStart(1) + ";");
            int[] into = new int[6];
            mesh.GetTriangles(into, 1);
            Expect(report, "triangles into", new int[] { 3, 2, 1, 0, 2, 3 }, into);
            mesh.SetTriangles(new int[] { 0, 1, 2 }, 1, true, 1);
            report.Append(mesh.GetBaseVertex(1) == 1 ? "" : "base vertex;");
            Expect(report, "base applied", new int[] { 1, 2, 3 }, mesh.GetTriangles(1));
            Expect(report, "base not applied", new int[] { 0, 1, 2 }, mesh.GetTriangles(1, false));

            BoneWeight[] weights = new BoneWeight[4];
            for (int i = 0; i < 4; ++i)
            {
                weights[i].weight0 = 0.75f;
                weights[i].weight1 = 0.25f;
                weights[i].boneIndex0 = i % 2;
                weights[i].boneIndex1 = 1 - i % 2;
            }
            Matrix4x4[] poses = { Matrix4x4.identity, Matrix4x4.identity };
            poses[1].m03 = 2;
            poses[1].m21 = 0.5f;
            mesh.boneWeights = weights;
            mesh.bindposes = poses;
            Expect(report, "boneWeights", weights, mesh.boneWeights);
            Expect(report, "bindposes", poses, mesh.bindposes);
            BoneWeight[] weightsInto = new BoneWeight[4];
            mesh.GetBoneWeights(weightsInto);
            Expect(report, "GetBoneWeights", weights, weightsInto);
            Matrix4x4[] posesInto = new Matrix4x4[2];
            mesh.GetBindposes(posesInto);
            Expect(report, "GetBindposes", poses, posesInto);

            Bounds box = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 6, 8));
            mesh.bounds = box;
            report.Append(mesh.bounds.center == box.center && mesh.bounds.extents == box.extents ? "" : "bounds;");
            mesh.RecalculateBounds();
            report.Append(mesh.bounds.center == new Vector3(0.5f, 0.5f, 0) && mesh.bounds.extents == new Vector3(0.5f, 0.5f, 0) ? "" : "recalculated bounds " + V(mesh.bounds.center) + ";");
            report.Append(mesh.vertexCount == 4 ? "" : "vertexCount;");
            return report.ToString();
        }

        // Colours through the other element: Color32 read as Color (byte / 255) and Color read
        // as Color32 (clamped, times 255, plus 0.5, truncated).
        public static string ColorConversions(Mesh mesh, Color32[] bytes, Color[] floats)
        {
            mesh.colors32 = bytes;
            Color[] asFloats = mesh.colors;
            mesh.colors = floats;
            Color32[] asBytes = mesh.colors32;
            StringBuilder text = new StringBuilder();
            foreach (Color c in asFloats)
                text.Append(F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a) + " ");
            text.Append("|");
            foreach (Color32 c in asBytes)
                text.Append(" " + c.r + "," + c.g + "," + c.b + "," + c.a);
            return text.ToString();
        }

        // Texcoord 0 set with two components and read with three: the third comes from the
        // converter.
        public static string Uv0AsVector3(Mesh mesh)
        {
            mesh.uv = new Vector2[] { new Vector2(0.5f, 2), new Vector2(3, 4), new Vector2(5, 6), new Vector2(7, 8) };
            Vector3[] read = (Vector3[])Private(mesh, "GetAllocArrayFromChannelImpl", 3, 0, 3);
            StringBuilder text = new StringBuilder();
            foreach (Vector3 v in read)
                text.Append(V(v) + " ");
            return text.ToString().TrimEnd();
        }

        // A private member of Mesh called as scripts' own properties call it.
        public static object Private(object target, string name, params object[] arguments)
        {
            MethodInfo method = typeof(Mesh).GetMethod(name, kAll);
            try
            {
                return method.Invoke(target, arguments);
            }
            catch (TargetInvocationException wrapped)
            {
                throw wrapped.InnerException;
            }
        }

        // The outcome of a private member's call.
        public static string PrivateOutcome(Mesh mesh, string name, object[] arguments)
        {
            return Outcome.Value(() => Private(mesh, name, arguments));
        }

        // The edge rows of the surface, one outcome each, separated by " / ".
        public static string EdgeRows(Mesh mesh)
        {
            System.Collections.Generic.List<string> rows = new System.Collections.Generic.List<string>();
            rows.Add(Outcome.Value(() => Private(mesh, "HasChannel", -1)));
            rows.Add(Outcome.Value(() => Private(mesh, "HasChannel", 1)));
            mesh.subMeshCount = 3;
            mesh.SetTriangles(new int[] { 0, 1, 2 }, 0);
            mesh.SetTriangles(new int[] { 0, 2, 3 }, 1);
            mesh.SetTriangles(new int[] { 2, 1, 0 }, 2);
            rows.Add(string.Join(",", Array.ConvertAll(mesh.triangles, i => i.ToString())));
            mesh.SetIndices(new int[] { 3, 2, 1 }, MeshTopology.Triangles, -1);
            rows.Add(mesh.subMeshCount + ":" + string.Join(",", Array.ConvertAll(mesh.GetIndices(0), i => i.ToString())));
            mesh.subMeshCount = -1;
            rows.Add(mesh.subMeshCount.ToString());
            rows.Add(Outcome.Value(() => mesh.GetNativeVertexBufferPtr(mesh.vertexBufferCount)));
            rows.Add(Outcome.Value(() => Private(null, "FromInstanceID", 0)));
            rows.Add((Private(null, "FromInstanceID", mesh.GetInstanceID()) == (object)mesh).ToString());
            rows.Add(mesh.isReadable + "," + Private(mesh, "get_canAccess"));
            // The sub-mesh queries around the managed checks: 0 and an error.
            rows.Add(Outcome.Value(() => Private(mesh, "GetIndexCountImpl", 5)) + "," + Outcome.Value(() => Private(mesh, "GetIndexStartImpl", -2)));
            return string.Join(" / ", rows.ToArray());
        }

        // Every InternalCall method declared by Mesh and StaticBatchingHelper, as registered names.
        public static string InternalCallNames()
        {
            System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
            foreach (Type type in new Type[] { typeof(Mesh), typeof(StaticBatchingHelper) })
                foreach (MethodInfo method in type.GetMethods(kAll))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add("MorixEngine." + type.Name + "::" + method.Name);
            return string.Join("\n", names.ToArray());
        }

        static object DefaultOf(Type type)
        {
            if (type.IsByRef)
                type = type.GetElementType();
            return type.IsValueType ? Activator.CreateInstance(type) : null;
        }

        // Every instance internal call on the mesh with default arguments: "name=outcome" for
        // each call whose outcome is not a NullReferenceException without a message.
        public static string CallsOnDeadMesh(Mesh dead)
        {
            System.Collections.Generic.List<string> odd = new System.Collections.Generic.List<string>();
            foreach (MethodInfo method in typeof(Mesh).GetMethods(kAll))
            {
                if (method.IsStatic || (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                    arguments[i] = DefaultOf(parameters[i].ParameterType);
                string outcome = Outcome.Of(() => method.Invoke(dead, arguments));
                if (outcome != "System.NullReferenceException|")
                    odd.Add(method.Name + "=" + outcome);
            }
            return string.Join(";", odd.ToArray());
        }

        // Two quads combined, the second moved up by 2, merged or one sub-mesh each.
        public static Mesh CombineTwoQuads(bool merge)
        {
            CombineInstance[] sources = new CombineInstance[2];
            sources[0].mesh = Quad();
            sources[0].transform = Matrix4x4.identity;
            sources[1].mesh = Quad();
            Matrix4x4 up = Matrix4x4.identity;
            up.m13 = 2;
            sources[1].transform = up;
            Mesh combined = new Mesh();
            combined.CombineMeshes(sources, merge);
            return combined;
        }

        public static string Describe(Mesh mesh)
        {
            StringBuilder text = new StringBuilder();
            text.Append(mesh.vertexCount + " vertices, " + mesh.subMeshCount + " sub-meshes:");
            for (int s = 0; s < mesh.subMeshCount; ++s)
                text.Append(" [" + string.Join(",", Array.ConvertAll(mesh.GetIndices(s), i => i.ToString())) + "]");
            if (mesh.isReadable)
                foreach (Vector3 v in mesh.vertices)
                    text.Append(" " + V(v));
            return text.ToString();
        }

        // Two quads batched statically, the second moved right by 3.
        public static Mesh StaticBatch(string name)
        {
            Matrix4x4 right = Matrix4x4.identity;
            right.m03 = 3;
            return StaticBatchingHelper.Combine(new Mesh[] { Quad(), Quad() }, new Matrix4x4[] { Matrix4x4.identity, right }, name);
        }

        // The first step alone: the two quads' vertices placed into a new mesh (readable, no indices yet).
        public static Mesh StaticBatchVertices(string name)
        {
            Matrix4x4 right = Matrix4x4.identity;
            right.m03 = 3;
            StaticBatchingHelper.MeshInstance[] sources = new StaticBatchingHelper.MeshInstance[2];
            sources[0].meshInstanceID = Quad().GetInstanceID();
            sources[0].transform = Matrix4x4.identity;
            sources[1].meshInstanceID = Quad().GetInstanceID();
            sources[1].transform = right;
            for (int i = 0; i < 2; ++i)
            {
                sources[i].lightmapScaleOffset = new Vector4(1, 1, 0, 0);
                sources[i].realtimeLightmapScaleOffset = new Vector4(1, 1, 0, 0);
            }
            MethodInfo combine = typeof(StaticBatchingHelper).GetMethod("InternalCombineVertices", kAll);
            return (Mesh)combine.Invoke(null, new object[] { sources, name });
        }

        // ---- Blend shapes.

        public static void AddFrame(Mesh mesh, string name, float weight, Vector3[] vertices, Vector3[] normals, Vector3[] tangents)
        {
            mesh.AddBlendShapeFrame(name, weight, vertices, normals, tangents);
        }

        public static string BlendShapeOutcome(Mesh mesh, string call, string name, float weight, int shape, int frame, int length)
        {
            Vector3[] deltas = new Vector3[length];
            for (int i = 0; i < length; ++i)
                deltas[i] = new Vector3(i + 1, 0, 0);
            switch (call)
            {
                case "Add": return Outcome.Of(() => mesh.AddBlendShapeFrame(name, weight, deltas, null, null));
                case "AddWithShortNormals": return Outcome.Of(() => mesh.AddBlendShapeFrame(name, weight, new Vector3[mesh.vertexCount], new Vector3[length], null));
                case "Name": return Outcome.Value(() => mesh.GetBlendShapeName(shape));
                case "Index": return Outcome.Value(() => mesh.GetBlendShapeIndex(name));
                case "FrameCount": return Outcome.Value(() => mesh.GetBlendShapeFrameCount(shape));
                case "Weight": return Outcome.Value(() => F(mesh.GetBlendShapeFrameWeight(shape, frame)));
                case "Vertices": return Outcome.Of(() => mesh.GetBlendShapeFrameVertices(shape, frame, deltas, null, null));
                case "VerticesWithShortTangents": return Outcome.Of(() => mesh.GetBlendShapeFrameVertices(shape, frame, new Vector3[mesh.vertexCount], null, new Vector3[length]));
                case "Clear": return Outcome.Of(() => mesh.ClearBlendShapes());
            }
            return "unknown call " + call;
        }

        // The frame's deltas as the script reads them: vertices, normals and tangents, each
        // "x,y,z" per vertex, "|" between the three.
        public static string FrameDeltas(Mesh mesh, int shape, int frame)
        {
            int n = mesh.vertexCount;
            Vector3[] v = new Vector3[n], no = new Vector3[n], t = new Vector3[n];
            mesh.GetBlendShapeFrameVertices(shape, frame, v, no, t);
            StringBuilder text = new StringBuilder();
            foreach (Vector3[] part in new Vector3[][] { v, no, t })
            {
                foreach (Vector3 d in part)
                    text.Append(V(d) + " ");
                text.Append("|");
            }
            return text.ToString();
        }

        // Reads of the mesh's channels after it stopped being readable: the arrays' lengths.
        public static string ReadUnreadable(Mesh mesh)
        {
            return mesh.vertices.Length + "," + mesh.normals.Length + "," + mesh.colors.Length + "," + mesh.uv2.Length + "," + mesh.tangents.Length;
        }

        // The vertex and index buffer handles of a mesh: "vertexBufferCount handle0 ... index".
        public static string NativeBuffers(Mesh mesh)
        {
            StringBuilder text = new StringBuilder(mesh.vertexBufferCount.ToString());
            for (int i = 0; i < mesh.vertexBufferCount; ++i)
                text.Append(" " + mesh.GetNativeVertexBufferPtr(i).ToInt64());
            text.Append(" " + mesh.GetNativeIndexBufferPtr().ToInt64());
            return text.ToString();
        }
    }
}
