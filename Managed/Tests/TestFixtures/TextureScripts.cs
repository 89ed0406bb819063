using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts making textures and reading and changing their pixels, for the texture binding
    // tests. Colours are written as text with "R" floats so the tests compare them exactly.
    public static class TextureScripts
    {
        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }
        static string C(Color color) { return F(color.r) + "," + F(color.g) + "," + F(color.b) + "," + F(color.a); }
        static string C(Color32 color) { return color.r + "," + color.g + "," + color.b + "," + color.a; }

        static string Join(Color[] colors)
        {
            if (colors == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (Color color in colors)
                text.Append(text.Length > 0 ? " " : "").Append(C(color));
            return text.ToString();
        }

        static string Join(Color32[] colors)
        {
            if (colors == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (Color32 color in colors)
                text.Append(text.Length > 0 ? " " : "").Append(C(color));
            return text.ToString();
        }

        public static object Create(int width, int height, int format, bool mipChain, bool linear)
        {
            return new Texture2D(width, height, (TextureFormat)format, mipChain, linear);
        }

        public static object CreateDefault(int width, int height) { return new Texture2D(width, height); }

        public static string CreateOutcome(int width, int height, int format)
        {
            return Outcome.Value(() => new Texture2D(width, height, (TextureFormat)format, false));
        }

        // width, height, format, mip count and wrap modes as scripts read them.
        public static string Describe(Texture2D texture)
        {
            return texture.width + "x" + texture.height + " " + texture.format + " " + texture.mipmapCount + " " + texture.wrapMode + " " +
                   texture.wrapModeU + " " + texture.wrapModeV + " " + texture.wrapModeW;
        }

        public static void SetWrap(Texture2D texture, int u, int v)
        {
            texture.wrapModeU = (TextureWrapMode)u;
            texture.wrapModeV = (TextureWrapMode)v;
        }

        public static void SetWrapAll(Texture2D texture, int mode) { texture.wrapMode = (TextureWrapMode)mode; }

        public static void SetPixel(Texture2D texture, int x, int y, float r, float g, float b, float a)
        {
            texture.SetPixel(x, y, new Color(r, g, b, a));
        }

        public static string GetPixel(Texture2D texture, int x, int y) { return C(texture.GetPixel(x, y)); }
        public static string GetPixelBilinear(Texture2D texture, float u, float v) { return C(texture.GetPixelBilinear(u, v)); }

        // A block whose colour i is (i / 100, 0.5, 1 - i / 100, 1).
        public static void SetBlock(Texture2D texture, int x, int y, int width, int height, int count, int miplevel)
        {
            Color[] colors = new Color[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color(i / 100f, 0.5f, 1f - i / 100f, 1f);
            texture.SetPixels(x, y, width, height, colors, miplevel);
        }

        public static string GetBlock(Texture2D texture, int x, int y, int width, int height, int miplevel)
        {
            return Join(texture.GetPixels(x, y, width, height, miplevel));
        }

        public static string GetMip(Texture2D texture, int miplevel) { return Join(texture.GetPixels(miplevel)); }

        // count colours whose colour i is (i, 2i, 3i, 255 - i) bytes.
        static Color32[] Colors32(int count)
        {
            Color32[] colors = new Color32[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color32((byte)i, (byte)(2 * i), (byte)(3 * i), (byte)(255 - i));
            return colors;
        }

        public static void SetAll32(Texture2D texture, int count, int miplevel) { texture.SetPixels32(Colors32(count), miplevel); }

        public static void SetBlock32(Texture2D texture, int x, int y, int width, int height, int count, int miplevel)
        {
            texture.SetPixels32(x, y, width, height, Colors32(count), miplevel);
        }

        public static string GetAll32(Texture2D texture, int miplevel) { return Join(texture.GetPixels32(miplevel)); }

        public static string Count32(Texture2D texture, int miplevel)
        {
            Color32[] colors = texture.GetPixels32(miplevel);
            return colors == null ? "null" : colors.Length.ToString();
        }

        public static string CountBlock(Texture2D texture, int width, int height)
        {
            Color[] colors = texture.GetPixels(0, 0, width, height, 0);
            return colors == null ? "null" : colors.Length.ToString();
        }

        public static string Apply(Texture2D texture, bool updateMipmaps, bool makeNoLongerReadable)
        {
            return Outcome.Of(() => texture.Apply(updateMipmaps, makeNoLongerReadable));
        }

        public static string Resize(Texture2D texture, int width, int height)
        {
            return Outcome.Value(() => texture.Resize(width, height));
        }

        public static string ResizeTo(Texture2D texture, int width, int height, int format, bool mipmaps)
        {
            return Outcome.Value(() => texture.Resize(width, height, (TextureFormat)format, mipmaps));
        }

        public static string ReadPixels(Texture2D texture, float x, float y, float width, float height, int destX, int destY, bool mips)
        {
            return Outcome.Of(() => texture.ReadPixels(new Rect(x, y, width, height), destX, destY, mips));
        }

        // count bytes whose byte i is (i * 7 + 3) & 255, through the array or a pinned pointer.
        public static string LoadRaw(Texture2D texture, int count, bool throughPointer)
        {
            byte[] bytes = count < 0 ? null : new byte[count];
            for (int i = 0; i < count; ++i)
                bytes[i] = (byte)(i * 7 + 3);
            if (!throughPointer)
                return Outcome.Of(() => texture.LoadRawTextureData(bytes));
            GCHandle pinned = GCHandle.Alloc(bytes ?? new byte[0], GCHandleType.Pinned);
            try
            {
                IntPtr address = bytes == null ? IntPtr.Zero : pinned.AddrOfPinnedObject();
                return Outcome.Of(() => texture.LoadRawTextureData(address, count < 0 ? 0 : count));
            }
            finally
            {
                pinned.Free();
            }
        }

        public static string RawBytes(Texture2D texture)
        {
            byte[] bytes = texture.GetRawTextureData();
            return bytes == null ? "null" : bytes.Length + ":" + BitConverter.ToString(bytes);
        }

        public static string Compress(Texture2D texture, bool highQuality) { return Outcome.Of(() => texture.Compress(highQuality)); }

        // One pixel call by name, for the tables of refused textures; "returned" or the exception.
        public static string Call(Texture2D texture, string name)
        {
            Color[] colors = new Color[4];
            Color32[] colors32 = new Color32[4];
            switch (name)
            {
                case "SetPixel": return Outcome.Of(() => texture.SetPixel(0, 0, Color32ToColor(255)));
                case "GetPixel": return Outcome.Of(() => texture.GetPixel(0, 0));
                case "GetPixelBilinear": return Outcome.Of(() => texture.GetPixelBilinear(0.5f, 0.5f));
                case "SetPixels": return Outcome.Of(() => texture.SetPixels(0, 0, 2, 2, colors, 0));
                case "GetPixels": return Outcome.Of(() => texture.GetPixels(0, 0, 2, 2, 0));
                case "SetPixels32": return Outcome.Of(() => texture.SetPixels32(colors32, 0));
                case "SetPixels32Block": return Outcome.Of(() => texture.SetPixels32(0, 0, 2, 2, colors32, 0));
                case "GetPixels32": return Outcome.Of(() => texture.GetPixels32(0));
                case "Apply": return Outcome.Of(() => texture.Apply(false, false));
                case "ResizeWH": return Outcome.Of(() => texture.Resize(2, 2));
                case "Resize": return Outcome.Of(() => texture.Resize(2, 2, TextureFormat.RGBA32, false));
                case "ReadPixels": return Outcome.Of(() => texture.ReadPixels(new Rect(0, 0, 2, 2), 0, 0, false));
                case "LoadRawArray": return LoadRaw(texture, 16, false);
                case "LoadRawPointer": return LoadRaw(texture, 16, true);
                case "GetRawTextureData": return Outcome.Of(() => texture.GetRawTextureData());
                case "Compress": return Outcome.Of(() => texture.Compress(false));
                case "width": return Outcome.Value(() => texture.width);
                case "format": return Outcome.Value(() => texture.format);
                case "mipmapCount": return Outcome.Value(() => texture.mipmapCount);
                case "wrapMode": return Outcome.Of(() => texture.wrapMode = TextureWrapMode.Clamp);
            }
            return "unknown call " + name;
        }

        static Color Color32ToColor(byte value) { return new Color(value / 255f, 0f, 0f, 1f); }
    }

    // Scripts on the base texture class, the other texture kinds and the atlas packer.
    public static class TextureKindScripts
    {
        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        // The sampler settings, dimension and texel size after setting them from a script.
        public static string Sampler(Texture texture, int filterMode, int anisoLevel, float mipMapBias)
        {
            texture.filterMode = (FilterMode)filterMode;
            texture.anisoLevel = anisoLevel;
            texture.mipMapBias = mipMapBias;
            Vector2 texel = texture.texelSize;
            return texture.filterMode + " " + texture.anisoLevel + " " + F(texture.mipMapBias) + " " + texture.dimension + " " + F(texel.x) + "," + F(texel.y);
        }

        public static string NativePointers(Texture texture)
        {
#pragma warning disable 618
            return texture.GetNativeTexturePtr().ToInt64() + " " + texture.GetNativeTextureID();
#pragma warning restore 618
        }

        public static string ProjectSettings(int limit, int aniso)
        {
            Texture.masterTextureLimit = limit;
            Texture.anisotropicFiltering = (AnisotropicFiltering)aniso;
            return Texture.masterTextureLimit + " " + Texture.anisotropicFiltering;
        }

        public static void AnisoLimits(int minimum, int maximum) { Texture.SetGlobalAnisotropicFilteringLimits(minimum, maximum); }

        public static object White() { return Texture2D.whiteTexture; }
        public static object Black() { return Texture2D.blackTexture; }
        public static void UpdateExternal(Texture2D texture, long pointer) { texture.UpdateExternalTexture(new IntPtr(pointer)); }

        // kind: 0 Cubemap, 1 Texture3D, 2 Texture2DArray, 3 CubemapArray, 4 SparseTexture.
        public static object Create(int kind, int size, int count, int format, bool mipmap, bool linear)
        {
            switch (kind)
            {
                case 0: return new Cubemap(size, (TextureFormat)format, mipmap);
                case 1: return new Texture3D(size, size, count, (TextureFormat)format, mipmap);
                case 2: return new Texture2DArray(size, size, count, (TextureFormat)format, mipmap, linear);
                case 3: return new CubemapArray(size, count, (TextureFormat)format, mipmap, linear);
                case 4: return new SparseTexture(size, size, (TextureFormat)format, count, linear);
            }
            return null;
        }

        public static string CreateOutcome(int kind, int size, int count, int format)
        {
            return Outcome.Value(() => Create(kind, size, count, format, false, false));
        }

        public static string Describe(Texture texture)
        {
            string text = texture.GetType().Name + " " + texture.width + "x" + texture.height + " " + texture.dimension;
            if (texture is Cubemap)
                text += " " + ((Cubemap)texture).format + " " + ((Cubemap)texture).mipmapCount;
            if (texture is Texture3D)
                text += " " + ((Texture3D)texture).depth + " " + ((Texture3D)texture).format;
            if (texture is Texture2DArray)
                text += " " + ((Texture2DArray)texture).depth + " " + ((Texture2DArray)texture).format;
            if (texture is CubemapArray)
                text += " " + ((CubemapArray)texture).cubemapCount + " " + ((CubemapArray)texture).format;
            if (texture is SparseTexture)
            {
                SparseTexture sparse = (SparseTexture)texture;
                text += " " + sparse.tileWidth + "x" + sparse.tileHeight + " " + sparse.isCreated;
            }
            return text;
        }

        static Color[] Colors(int count, float offset)
        {
            Color[] colors = new Color[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color(i / 64f + offset, 0.5f, 1f - i / 64f, 1f);
            return colors;
        }

        static Color32[] Colors32(int count, int offset)
        {
            Color32[] colors = new Color32[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color32((byte)(i + offset), (byte)(2 * i), (byte)(255 - i), 200);
            return colors;
        }

        static string Join(Color[] colors)
        {
            if (colors == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (Color c in colors)
                text.Append(text.Length > 0 ? " " : "").Append(F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a));
            return text.ToString();
        }

        static string Join(Color32[] colors)
        {
            if (colors == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (Color32 c in colors)
                text.Append(text.Length > 0 ? " " : "").Append(c.r + "," + c.g + "," + c.b + "," + c.a);
            return text.ToString();
        }

        // Sets count colours (or 32-bit colours) at (face, element, mip), then reads the same
        // place back; the two texts are "set" and "read", separated by "|".
        public static string RoundTrip(Texture texture, int face, int element, int mip, int count, bool thirtyTwo)
        {
            Color[] colors = Colors(count, 0.25f);
            Color32[] colors32 = Colors32(count, 3);
            string read = "";
            if (texture is Cubemap)
            {
                Cubemap cube = (Cubemap)texture;
                cube.SetPixels(colors, (CubemapFace)face, mip);
                read = Join(cube.GetPixels((CubemapFace)face, mip));
            }
            else if (texture is Texture3D)
            {
                Texture3D volume = (Texture3D)texture;
                if (thirtyTwo)
                    volume.SetPixels32(colors32, mip);
                else
                    volume.SetPixels(colors, mip);
                read = thirtyTwo ? Join(volume.GetPixels32(mip)) : Join(volume.GetPixels(mip));
            }
            else if (texture is Texture2DArray)
            {
                Texture2DArray array = (Texture2DArray)texture;
                if (thirtyTwo)
                    array.SetPixels32(colors32, element, mip);
                else
                    array.SetPixels(colors, element, mip);
                read = thirtyTwo ? Join(array.GetPixels32(element, mip)) : Join(array.GetPixels(element, mip));
            }
            else if (texture is CubemapArray)
            {
                CubemapArray array = (CubemapArray)texture;
                if (thirtyTwo)
                    array.SetPixels32(colors32, (CubemapFace)face, element, mip);
                else
                    array.SetPixels(colors, (CubemapFace)face, element, mip);
                read = thirtyTwo ? Join(array.GetPixels32((CubemapFace)face, element, mip)) : Join(array.GetPixels((CubemapFace)face, element, mip));
            }
            return (thirtyTwo ? Join(colors32) : Join(colors)) + "|" + read;
        }

        public static string CubePixel(Cubemap cube, int face, int x, int y, float r)
        {
            cube.SetPixel((CubemapFace)face, x, y, new Color(r, 0.5f, 0.25f, 1f));
            Color c = cube.GetPixel((CubemapFace)face, x, y);
            return F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a);
        }

        public static string Apply(Texture texture, bool updateMipmaps, bool makeNoLongerReadable)
        {
            return Outcome.Of(() => {
                if (texture is Cubemap)
                    ((Cubemap)texture).Apply(updateMipmaps, makeNoLongerReadable);
                else if (texture is Texture3D)
                    ((Texture3D)texture).Apply(updateMipmaps, makeNoLongerReadable);
                else if (texture is Texture2DArray)
                    ((Texture2DArray)texture).Apply(updateMipmaps, makeNoLongerReadable);
                else if (texture is CubemapArray)
                    ((CubemapArray)texture).Apply(updateMipmaps, makeNoLongerReadable);
            });
        }

        public static string Smooth(Cubemap cube, int width) { return Outcome.Of(() => cube.SmoothEdges(width)); }

        public static string Tiles(SparseTexture sparse, int x, int y, int mip, int count, bool raw, bool unload)
        {
            return Outcome.Of(() => {
                if (unload)
                    sparse.UnloadTile(x, y, mip);
                else if (raw)
                    sparse.UpdateTileRaw(x, y, mip, count < 0 ? null : new byte[count]);
                else
                    sparse.UpdateTile(x, y, mip, count < 0 ? null : Colors32(count, 0));
            });
        }

        // One call by name with arguments that would themselves be refused (a mip of 99), so
        // that the readability check shows first.
        public static string Call(Texture texture, string name)
        {
            Color[] colors = new Color[4];
            Color32[] colors32 = new Color32[4];
            Cubemap cube = texture as Cubemap;
            Texture3D volume = texture as Texture3D;
            Texture2DArray array = texture as Texture2DArray;
            CubemapArray cubes = texture as CubemapArray;
            SparseTexture sparse = texture as SparseTexture;
            switch (name)
            {
                case "filterMode": return Outcome.Value(() => texture.filterMode);
                case "anisoLevel": return Outcome.Of(() => texture.anisoLevel = 3);
                case "mipMapBias": return Outcome.Value(() => texture.mipMapBias);
                case "dimension": return Outcome.Value(() => texture.dimension);
                case "texelSize": return Outcome.Value(() => texture.texelSize);
                case "nativePtr": return Outcome.Value(() => texture.GetNativeTexturePtr());
                case "cube.SetPixel": return Outcome.Of(() => cube.SetPixel(CubemapFace.PositiveX, 0, 0, new Color(1f, 1f, 1f, 1f)));
                case "cube.GetPixel": return Outcome.Value(() => cube.GetPixel(CubemapFace.PositiveX, 0, 0));
                case "cube.GetPixels": return Outcome.Value(() => cube.GetPixels(CubemapFace.PositiveX, 99));
                case "cube.SetPixels": return Outcome.Of(() => cube.SetPixels(colors, CubemapFace.PositiveX, 99));
                case "cube.Apply": return Outcome.Of(() => cube.Apply(false, false));
                case "cube.format": return Outcome.Value(() => cube.format);
                case "cube.SmoothEdges": return Outcome.Of(() => cube.SmoothEdges(1));
                case "volume.GetPixels": return Outcome.Value(() => volume.GetPixels(99));
                case "volume.GetPixels32": return Outcome.Value(() => volume.GetPixels32(99));
                case "volume.SetPixels": return Outcome.Of(() => volume.SetPixels(colors, 99));
                case "volume.SetPixels32": return Outcome.Of(() => volume.SetPixels32(colors32, 99));
                case "volume.Apply": return Outcome.Of(() => volume.Apply(false, false));
                case "volume.depth": return Outcome.Value(() => volume.depth);
                case "array.GetPixels": return Outcome.Value(() => array.GetPixels(0, 99));
                case "array.GetPixels32": return Outcome.Value(() => array.GetPixels32(0, 99));
                case "array.SetPixels": return Outcome.Of(() => array.SetPixels(colors, 0, 99));
                case "array.SetPixels32": return Outcome.Of(() => array.SetPixels32(colors32, 0, 99));
                case "array.Apply": return Outcome.Of(() => array.Apply(false, false));
                case "array.format": return Outcome.Value(() => array.format);
                case "cubes.GetPixels": return Outcome.Value(() => cubes.GetPixels(CubemapFace.PositiveX, 0, 99));
                case "cubes.GetPixels32": return Outcome.Value(() => cubes.GetPixels32(CubemapFace.PositiveX, 0, 99));
                case "cubes.SetPixels": return Outcome.Of(() => cubes.SetPixels(colors, CubemapFace.PositiveX, 0, 99));
                case "cubes.SetPixels32": return Outcome.Of(() => cubes.SetPixels32(colors32, CubemapFace.PositiveX, 0, 99));
                case "cubes.Apply": return Outcome.Of(() => cubes.Apply(false, false));
                case "cubes.cubemapCount": return Outcome.Value(() => cubes.cubemapCount);
                case "sparse.tileWidth": return Outcome.Value(() => sparse.tileWidth);
                case "sparse.isCreated": return Outcome.Value(() => sparse.isCreated);
                case "sparse.UpdateTile": return Outcome.Of(() => sparse.UpdateTile(0, 0, 0, colors32));
                case "sparse.UpdateTileRaw": return Outcome.Of(() => sparse.UpdateTileRaw(0, 0, 0, new byte[4]));
                case "sparse.UnloadTile": return Outcome.Of(() => sparse.UnloadTile(0, 0, 0));
            }
            return "unknown call " + name;
        }

        static string R(Rect r) { return F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height); }

        // Packs the inputs into atlas; the rectangles joined by spaces, or "null".
        public static string Pack(Texture2D atlas, Texture2D[] inputs, int padding, int maximumAtlasSize, bool makeNoLongerReadable)
        {
            Rect[] rects = atlas.PackTextures(inputs, padding, maximumAtlasSize, makeNoLongerReadable);
            if (rects == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (Rect r in rects)
                text.Append(text.Length > 0 ? " " : "").Append(R(r));
            return text.ToString();
        }

        public static Texture2D[] Inputs(Texture2D a, Texture2D b, Texture2D c) { return new Texture2D[] { a, b, c }; }
    }

    // Scripts on render textures.
    public static class RenderTextureScripts
    {
        public static object Create(int width, int height, int depth) { return new RenderTexture(width, height, depth); }

        // From a descriptor whose fields are all set from the arguments.
        public static object CreateFrom(int width, int height, int samples, int volumeDepth, int format, int depthBits, int dimension, bool mips,
                                        bool sRGB, bool randomWrite, int memoryless)
        {
            RenderTextureDescriptor desc = new RenderTextureDescriptor(width, height, (RenderTextureFormat)format, depthBits);
            desc.msaaSamples = samples;
            desc.volumeDepth = volumeDepth;
            desc.dimension = (TextureDimension)dimension;
            desc.useMipMap = mips;
            desc.sRGB = sRGB;
            desc.enableRandomWrite = randomWrite;
            desc.memoryless = (RenderTextureMemoryless)memoryless;
            return new RenderTexture(desc);
        }

        public static string Describe(RenderTexture rt)
        {
            RenderTextureDescriptor d = rt.descriptor;
            return rt.width + "x" + rt.height + " aa" + rt.antiAliasing + " vd" + rt.volumeDepth + " " + rt.format + " d" + rt.depth + " " + rt.dimension +
                   " mip" + rt.useMipMap + " gen" + rt.autoGenerateMips + " srgb" + rt.sRGB + " rw" + rt.enableRandomWrite + " ml" + (int)rt.memorylessMode +
                   " cube" + rt.isCubemap + " vol" + rt.isVolume + " ms" + rt.bindTextureMS + " pot" + rt.isPowerOfTwo + " vr" + (int)rt.vrUsage +
                   " | " + d.width + "x" + d.height + " " + d.msaaSamples + " " + d.volumeDepth + " " + d.colorFormat + " " + d.depthBufferBits + " " +
                   d.dimension + " " + d.useMipMap + " " + d.sRGB;
        }

        public static string SetDepth(RenderTexture rt, int bits)
        {
            rt.depth = bits;
            return rt.depth.ToString();
        }

        public static string SetSize(RenderTexture rt, int width, int height)
        {
            rt.width = width;
            rt.height = height;
            return rt.width + "x" + rt.height + " " + rt.isPowerOfTwo;
        }

        // Sets isCubemap (volume false) or isVolume.
        public static string Shape(RenderTexture rt, bool volume, bool value)
        {
            if (volume)
                rt.isVolume = value;
            else
                rt.isCubemap = value;
            return rt.dimension + " " + rt.isCubemap + " " + rt.isVolume;
        }

        public static string DynamicScale(RenderTexture rt, bool value)
        {
            rt.useDynamicScale = value;
            return rt.useDynamicScale.ToString();
        }

        public static string Flags(RenderTexture rt)
        {
            rt.useMipMap = true;
            rt.autoGenerateMips = false;
            rt.enableRandomWrite = true;
            rt.bindTextureMS = true;
            rt.antiAliasing = 2;
            rt.volumeDepth = 3;
            rt.format = RenderTextureFormat.ARGBHalf;
            rt.memorylessMode = RenderTextureMemoryless.Depth;
            rt.vrUsage = VRTextureUsage.TwoEyes;
            rt.SetDimension(TextureDimension.Tex2DArray);
            return Describe(rt);
        }

        // enabled and isPowerOfTwo accept any value and change nothing.
        public static string Inert(RenderTexture rt)
        {
#pragma warning disable 618
            string before = rt.enabled + " " + rt.isPowerOfTwo;
            rt.enabled = false;
            rt.isPowerOfTwo = !rt.isPowerOfTwo;
            return before + " " + rt.enabled + " " + rt.isPowerOfTwo;
#pragma warning restore 618
        }

        static int InstanceID(RenderBuffer buffer)
        {
            FieldInfo field = typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", BindingFlags.NonPublic | BindingFlags.Instance);
            return (int)field.GetValue(buffer);
        }

        public static string Buffers(RenderTexture rt)
        {
            RenderBuffer color = rt.colorBuffer;
            RenderBuffer depth = rt.depthBuffer;
            return InstanceID(color) + " " + (color.GetNativeRenderBufferPtr() != IntPtr.Zero) + " " + InstanceID(depth) + " " +
                   (depth.GetNativeRenderBufferPtr() != IntPtr.Zero);
        }

        public static string Lifecycle(RenderTexture rt)
        {
            string text = rt.IsCreated() + " " + rt.Create() + " " + rt.IsCreated();
            rt.DiscardContents();
            rt.DiscardContents(true, false);
            rt.MarkRestoreExpected();
            rt.GenerateMips();
            rt.ResolveAntiAliasedSurface();
            rt.ResolveAntiAliasedSurface(rt);
            rt.GetNativeDepthBufferPtr();
            rt.SetGlobalShaderProperty("_ScriptGlobal");
            rt.Release();
            return text + " " + rt.IsCreated();
        }

        public static object Temporary(int width, int height, int depthBits) { return RenderTexture.GetTemporary(width, height, depthBits, RenderTextureFormat.ARGB32); }
        public static void ReleaseTemporary(RenderTexture rt) { RenderTexture.ReleaseTemporary(rt); }
        public static void SetActive(RenderTexture rt) { RenderTexture.active = rt; }
        public static object Active() { return RenderTexture.active; }
        public static string Stencil(RenderTexture rt) { return RenderTexture.SupportsStencil(rt).ToString(); }
        public static string ActiveVRUsage() { return ((int)RenderTexture.GetActiveVRUsage()).ToString(); }

        public static string Call(RenderTexture rt, string name)
        {
            switch (name)
            {
                case "width": return Outcome.Value(() => rt.width);
                case "set_width": return Outcome.Of(() => rt.width = 8);
                case "descriptor": return Outcome.Value(() => rt.descriptor);
                case "set_descriptor": return Outcome.Of(() => rt.descriptor = new RenderTextureDescriptor(8, 8));
                case "Create": return Outcome.Value(() => rt.Create());
                case "Release": return Outcome.Of(() => rt.Release());
                case "IsCreated": return Outcome.Value(() => rt.IsCreated());
                case "depth": return Outcome.Value(() => rt.depth);
                case "set_depth": return Outcome.Of(() => rt.depth = 16);
                case "format": return Outcome.Value(() => rt.format);
                case "sRGB": return Outcome.Value(() => rt.sRGB);
                case "isPowerOfTwo": return Outcome.Value(() => rt.isPowerOfTwo);
                case "dimension": return Outcome.Value(() => rt.dimension);
                case "GenerateMips": return Outcome.Of(() => rt.GenerateMips());
                case "SetGlobalShaderProperty": return Outcome.Of(() => rt.SetGlobalShaderProperty("_X"));
                case "ResolveAntiAliasedSurface": return Outcome.Of(() => rt.ResolveAntiAliasedSurface(null));
                case "colorBuffer": return Outcome.Value(() => Buffers(rt));
#pragma warning disable 618
                case "enabled": return Outcome.Value(() => rt.enabled);
#pragma warning restore 618
                case "SupportsStencil": return Outcome.Value(() => RenderTexture.SupportsStencil(rt));
                case "ReleaseTemporary": return Outcome.Of(() => RenderTexture.ReleaseTemporary(rt));
                case "set_active": return Outcome.Of(() => RenderTexture.active = rt);
            }
            return "unknown call " + name;
        }
    }
    // Scripts making custom render textures, setting and reading their properties and zones and
    // asking for their initialisation and updates.
    public static class CustomRenderTextureScripts
    {
        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
        static string Name(MorixEngine.Object o) { return o == null ? "null" : o.name; }

        public static object Create(int width, int height, int format, int readWrite)
        {
            return new CustomRenderTexture(width, height, (RenderTextureFormat)format, (RenderTextureReadWrite)readWrite);
        }

        public static object CreateSized(int width, int height) { return new CustomRenderTexture(width, height); }

        public static string Describe(CustomRenderTexture t)
        {
            Color c = t.initializationColor;
            return t.width + "x" + t.height + " " + t.format + " srgb" + t.sRGB + " d" + t.depth + " " + t.updateMode + " " + t.initializationMode +
                   " " + t.initializationSource + " " + t.updateZoneSpace + " pass" + t.shaderPass + " faces0x" + t.cubemapFaceMask.ToString("x") +
                   " double" + t.doubleBuffered + " wrap" + t.wrapUpdateZones + " colour" + F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a) +
                   " material " + Name(t.material) + " init " + Name(t.initializationMaterial) + " texture " + Name(t.initializationTexture);
        }

        // Every property but the initialisation material set to a value other than its default.
        public static string Configure(CustomRenderTexture t, Material material, Texture texture)
        {
            // The pass first: a material without that pass would turn it into 0.
            t.shaderPass = 3;
            t.material = material;
            t.initializationTexture = texture;
            t.updateMode = CustomRenderTextureUpdateMode.EveryFrame;
            t.initializationMode = CustomRenderTextureUpdateMode.Once;
            t.initializationSource = CustomRenderTextureInitializationSource.FromMaterial;
            t.cubemapFaceMask = 0x15;
            t.doubleBuffered = true;
            t.wrapUpdateZones = true;
            t.initializationColor = new Color(0.25f, 0.5f, 0.75f, 0.125f);
            return Describe(t);
        }

        public static string SetInitializationMaterial(CustomRenderTexture t, Material material)
        {
            t.initializationMaterial = material;
            return Describe(t);
        }

        public static string SetShaderPass(CustomRenderTexture t, int pass)
        {
            t.shaderPass = pass;
            return t.shaderPass.ToString();
        }

        public static string SetZoneSpace(CustomRenderTexture t, int space)
        {
            t.updateZoneSpace = (CustomRenderTextureUpdateZoneSpace)space;
            return ReadZones(t, 0);
        }

        static CustomRenderTextureUpdateZone Zone(float x, float y, float z, float w, float h, float d, float rotation, int pass, bool swap)
        {
            CustomRenderTextureUpdateZone zone = new CustomRenderTextureUpdateZone();
            zone.updateZoneCenter = new Vector3(x, y, z);
            zone.updateZoneSize = new Vector3(w, h, d);
            zone.rotation = rotation;
            zone.passIndex = pass;
            zone.needSwap = swap;
            return zone;
        }

        // Two zones whose every field differs from the defaults and from each other.
        public static void SetZones(CustomRenderTexture t)
        {
            t.SetUpdateZones(new CustomRenderTextureUpdateZone[] {
                Zone(0.25f, 0.75f, 0.5f, 0.125f, 0.375f, 1.5f, 30.0f, 2, true),
                Zone(0.625f, 0.0625f, 0.875f, 2.0f, 0.5f, 0.25f, -45.5f, -1, false),
            });
        }

        public static void SetNoZones(CustomRenderTexture t) { t.SetUpdateZones(null); }
        public static void ClearZones(CustomRenderTexture t) { t.ClearUpdateZones(); }

        static object ListField(System.Collections.Generic.List<CustomRenderTextureUpdateZone> list, string name)
        {
            return typeof(System.Collections.Generic.List<CustomRenderTextureUpdateZone>).GetField(name, BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        // The zones read into a list of the given capacity holding one zone already: the count,
        // whether its item array was kept, how much its version moved, then each zone.
        public static string ReadZones(CustomRenderTexture t, int capacity)
        {
            System.Collections.Generic.List<CustomRenderTextureUpdateZone> list = new System.Collections.Generic.List<CustomRenderTextureUpdateZone>(capacity);
            list.Add(Zone(9, 9, 9, 9, 9, 9, 9, 9, true));
            object items = ListField(list, "_items");
            int version = (int)ListField(list, "_version");
            t.GetUpdateZones(list);
            StringBuilder text = new StringBuilder();
            text.Append(list.Count + (object.ReferenceEquals(items, ListField(list, "_items")) ? " kept" : " replaced") + " v+" +
                        ((int)ListField(list, "_version") - version));
            foreach (CustomRenderTextureUpdateZone zone in list)
                text.Append(" | " + V(zone.updateZoneCenter) + " " + V(zone.updateZoneSize) + " " + F(zone.rotation) + " " + zone.passIndex + " " +
                            zone.needSwap);
            return text.ToString();
        }

        public static void Request(CustomRenderTexture t, string what)
        {
            switch (what)
            {
                case "Initialize": t.Initialize(); break;
                case "Update": t.Update(); break;
                case "Update3": t.Update(3); break;
                case "Update0": t.Update(0); break;
                case "OnRequest":
                    t.updateMode = CustomRenderTextureUpdateMode.OnRequest;
                    t.initializationMode = CustomRenderTextureUpdateMode.OnRequest;
                    break;
                case "EveryFrame":
                    t.updateMode = CustomRenderTextureUpdateMode.EveryFrame;
                    t.initializationMode = CustomRenderTextureUpdateMode.EveryFrame;
                    break;
            }
        }

        public static string Call(CustomRenderTexture t, string name)
        {
            switch (name)
            {
                case "material": return Outcome.Value(() => t.material);
                case "set_material": return Outcome.Of(() => t.material = null);
                case "initializationTexture": return Outcome.Value(() => t.initializationTexture);
                case "updateMode": return Outcome.Value(() => t.updateMode);
                case "set_updateMode": return Outcome.Of(() => t.updateMode = CustomRenderTextureUpdateMode.OnRequest);
                case "shaderPass": return Outcome.Value(() => t.shaderPass);
                case "cubemapFaceMask": return Outcome.Value(() => t.cubemapFaceMask);
                case "doubleBuffered": return Outcome.Value(() => t.doubleBuffered);
                case "set_wrapUpdateZones": return Outcome.Of(() => t.wrapUpdateZones = true);
                case "initializationColor": return Outcome.Value(() => t.initializationColor);
                case "set_initializationColor": return Outcome.Of(() => t.initializationColor = new Color(0, 0, 0, 1));
                case "Initialize": return Outcome.Of(() => t.Initialize());
                case "Update": return Outcome.Of(() => t.Update(2));
                case "ClearUpdateZones": return Outcome.Of(() => t.ClearUpdateZones());
                case "SetUpdateZones": return Outcome.Of(() => t.SetUpdateZones(new CustomRenderTextureUpdateZone[1]));
                case "GetUpdateZones": return Outcome.Of(() => t.GetUpdateZones(new System.Collections.Generic.List<CustomRenderTextureUpdateZone>()));
                case "GetUpdateZonesNull": return Outcome.Of(() => t.GetUpdateZones(null));
            }
            return "unknown call " + name;
        }
    }
}
