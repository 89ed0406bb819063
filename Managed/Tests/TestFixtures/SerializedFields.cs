// The engine writes these fields; the compiler does not see it.
#pragma warning disable 0169, 0414, 0649

// Script classes of the script field serialization's tests: one class per rule or kind, so
// that a test's command list or bytes name exactly the fields it checks.
namespace Morix.Tests.Serialized
{
    // Inside the namespace, so that they win over the fixtures' own classes of the same names.
    using System;
    using System.Collections.Generic;
    using System.Text;
    using MorixEngine;

    // Which fields take part.
    public class FieldRules : MonoBehaviour
    {
        public int publicField;
        [SerializeField] private int privateSerialized;
        private int privatePlain;
        protected int protectedPlain;
        internal int internalPlain;
        public static int staticField;
        public const int constant = 3;
        public readonly int readOnly;
        [NonSerialized] public int nonSerialized;
        public Dictionary<int, int> dictionary;
        public Action callback;
        public event Action happened;
        public Selfish selfish;
        public FieldRules otherRules;
        public IDisposable anInterface;
        public int lastPublic;

        public void Raise()
        {
            if (happened != null)
                happened();
        }
    }

    [SerializePrivateVariables]
    public class PrivateVariables : MonoBehaviour
    {
        private int hidden;
        [NonSerialized] private int skipped;
        private static int shared;
    }

    [Serializable]
    public class Selfish
    {
        public int value;
        public Selfish next;
    }

    public enum ByteEnum : byte { One = 1 }
    public enum IntEnum { One = 1 }
    public enum UShortEnum : ushort { One = 1 }
    public enum LongEnum : long { One = 1 }
    public enum ULongEnum : ulong { One = 1 }

    public class EnumFields : MonoBehaviour
    {
        public ByteEnum byteEnum;
        public IntEnum intEnum;
        public UShortEnum ushortEnum;
        public LongEnum longEnum;
        public ULongEnum ulongEnum;
        public ByteEnum[] byteEnums;
        public int after;
    }

    public class ReferenceFields : MonoBehaviour
    {
        public MorixEngine.Object anything;
        public new GameObject gameObject;
        public new Transform transform;
        public ReferenceFields script;
        public IDisposable notReference;
        public GameObject[] objects;
        public List<Transform> transforms;
    }

    // A script component the reference fields of other scripts point at: its name is long so
    // that the type name of a reference to it is too.
    public class ThisScriptComponentClassHasAVeryLongNameThatKeepsGoingAndGoingSoThatItsReferenceTypeNameRunsFarBeyondAnyFixedBufferAnEngineMightKeepForItsTypeNamesWhenItDescribesTheFieldsOfScriptsInTypeTreesXYZABCDEF : MonoBehaviour
    {
    }

    public class LongReference : MonoBehaviour
    {
        public ThisScriptComponentClassHasAVeryLongNameThatKeepsGoingAndGoingSoThatItsReferenceTypeNameRunsFarBeyondAnyFixedBufferAnEngineMightKeepForItsTypeNamesWhenItDescribesTheFieldsOfScriptsInTypeTreesXYZABCDEF target;
    }

    [Serializable]
    public struct Inner
    {
        public int a;
        public string label;
        public Vector3 position;
    }

    [Serializable]
    public class Nested
    {
        public int number;
        public string name;
        public List<int> values;
    }

    [Serializable]
    public unsafe struct Buffers
    {
        public fixed int ints[4];
        public fixed byte bytes[8];
        public fixed long longs[2];
        public fixed char chars[3];
        public int after;
    }

    // One field of every kind, and arrays and lists of them.
    public class AllKinds : MonoBehaviour
    {
        public int int32Value;
        public uint uint32Value;
        public long int64Value;
        public ulong uint64Value;
        public short int16Value;
        public ushort uint16Value;
        public char charValue;
        public sbyte sbyteValue;
        public byte byteValue;
        public bool boolValue;
        public float singleValue;
        public double doubleValue;
        public string text;
        public Vector2 vector2;
        public Vector3 vector3;
        public Vector4 vector4;
        public Quaternion rotation;
        public Vector2Int vector2Int;
        public Vector3Int vector3Int;
        public Rect rect;
        public RectInt rectInt;
        public Bounds bounds;
        public BoundsInt boundsInt;
        public Matrix4x4 matrix;
        public Color color;
        public Color32 color32;
        public LayerMask layers;
        public PropertyName property;
        public Inner inner;
        public Nested nested;
        public Buffers buffers;
        public int[] ints;
        public List<int> intList;
        public bool[] bools;
        public List<short> shorts;
        public double[] doubles;
        public string[] texts;
        public List<string> textList;
        public Vector3[] vectors;
        public List<Color32> colors;
        public Matrix4x4[] matrices;
        public PropertyName[] properties;
        public Inner[] inners;
        public List<Nested> nestedList;
        public Nested[] nestedArray;
        public GameObject reference;
        public GameObject[] references;
        public int last;

        // Distinct values in every field the engine stores (references excepted).
        public unsafe void Fill(int seed)
        {
            int32Value = -100000 - seed;
            uint32Value = 4000000000u + (uint)seed;
            int64Value = -5000000000L - seed;
            uint64Value = 18000000000000000000UL + (ulong)seed;
            int16Value = (short)(-300 - seed);
            uint16Value = (ushort)(60000 + seed);
            charValue = (char)(0x263A + seed);
            sbyteValue = (sbyte)(-100 + seed);
            byteValue = (byte)(200 + seed);
            boolValue = true;
            singleValue = 1.5f + seed;
            doubleValue = -2.25 + seed;
            text = "héllo " + seed;
            vector2 = new Vector2(1 + seed, 2);
            vector3 = new Vector3(3, 4 + seed, 5);
            vector4.x = 6; vector4.y = 7; vector4.z = 8; vector4.w = 9 + seed;
            rotation.x = 0.1f; rotation.y = 0.2f; rotation.z = 0.3f; rotation.w = 0.4f + seed;
            vector2Int.x = 10 + seed; vector2Int.y = -11;
            vector3Int.x = 12; vector3Int.y = 13 + seed; vector3Int.z = -14;
            rect.x = 15; rect.y = 16; rect.width = 17 + seed; rect.height = 18;
            rectInt.x = 19; rectInt.y = 20 + seed; rectInt.width = 21; rectInt.height = 22;
            bounds.center = new Vector3(23, 24, 25 + seed); bounds.extents = new Vector3(26, 27, 28);
            boundsInt.x = 29 + seed; Vector3Int boundsSize = boundsInt.size; boundsSize.z = 30; boundsInt.size = boundsSize;
            matrix.m00 = 1; matrix.m10 = 2; matrix.m20 = 3; matrix.m30 = 4; matrix.m01 = 5; matrix.m33 = 16 + seed;
            color.r = 0.5f; color.g = 0.25f; color.b = 0.125f; color.a = 1 + seed;
            color32.r = 10; color32.g = 20; color32.b = (byte)(30 + seed); color32.a = 40;
            layers.value = 0x55 + seed;
            property.id = 31 + seed;
            inner.a = 32 + seed; inner.label = "inner"; inner.position = new Vector3(33, 34, 35);
            nested = new Nested();
            nested.number = 36 + seed; nested.name = "nested"; nested.values = new List<int> { 37, 38 + seed };
            fixed (int* ints = buffers.ints) { ints[0] = 39; ints[3] = 40 + seed; }
            fixed (byte* bytes = buffers.bytes) { bytes[7] = (byte)(41 + seed); }
            fixed (long* longs = buffers.longs) { longs[1] = -42 - seed; }
            fixed (char* chars = buffers.chars) { chars[2] = 'z'; }
            buffers.after = 43 + seed;
            ints = new int[] { 44, 45, 46 + seed };
            intList = new List<int> { 47 + seed };
            bools = new bool[] { true, false, true };
            shorts = new List<short> { -48, 49 };
            doubles = new double[] { 50.5 + seed };
            texts = new string[] { "a", "", "ccc" + seed };
            textList = new List<string> { "list", "text" + seed };
            vectors = new Vector3[] { new Vector3(51, 52, 53), new Vector3(54, 55, 56 + seed) };
            colors = new List<Color32>();
            Color32 listed = new Color32(); listed.r = 57; listed.a = (byte)(58 + seed);
            colors.Add(listed);
            matrices = new Matrix4x4[1];
            matrices[0].m01 = 59 + seed; matrices[0].m10 = 60;
            properties = new PropertyName[2];
            properties[1].id = 61 + seed;
            inners = new Inner[2];
            inners[0].label = "";
            inners[1].a = 62 + seed; inners[1].label = "second";
            nestedList = new List<Nested>();
            Nested first = new Nested(); first.number = 63 + seed; first.name = "first"; first.values = new List<int>();
            nestedList.Add(first);
            Nested empty = new Nested(); empty.name = ""; empty.values = new List<int>();
            nestedArray = new Nested[] { first, empty };
            last = 64 + seed;
        }

        static string Join<T>(IEnumerable<T> values)
        {
            if (values == null)
                return "null";
            StringBuilder text = new StringBuilder("[");
            foreach (T value in values)
                text.Append(value).Append(',');
            return text.Append(']').ToString();
        }

        static string Show(Nested value)
        {
            return value == null ? "null" : value.number + "/" + (value.name ?? "null") + "/" + Join(value.values);
        }

        static string Show(Matrix4x4 m)
        {
            return m.m00 + "," + m.m10 + "," + m.m20 + "," + m.m30 + "," + m.m01 + "," + m.m11 + "," + m.m21 + "," + m.m31 + "," +
                   m.m02 + "," + m.m12 + "," + m.m22 + "," + m.m32 + "," + m.m03 + "," + m.m13 + "," + m.m23 + "," + m.m33;
        }

        // Every stored field as text, so that two instances compare as one string.
        public unsafe string Describe()
        {
            StringBuilder text = new StringBuilder();
            text.Append(int32Value).Append('|').Append(uint32Value).Append('|').Append(int64Value).Append('|').Append(uint64Value).Append('|');
            text.Append(int16Value).Append('|').Append((int)uint16Value).Append('|').Append((int)charValue).Append('|').Append(sbyteValue).Append('|');
            text.Append(byteValue).Append('|').Append(boolValue).Append('|').Append(singleValue).Append('|').Append(doubleValue).Append('|');
            text.Append(this.text ?? "null").Append('|');
            text.Append(vector2.x).Append(',').Append(vector2.y).Append('|').Append(vector3.x).Append(',').Append(vector3.y).Append(',').Append(vector3.z).Append('|');
            text.Append(vector4.w).Append(',').Append(rotation.w).Append(',').Append(vector2Int.x).Append(',').Append(vector3Int.y).Append('|');
            text.Append(rect.width).Append(',').Append(rectInt.y).Append(',').Append(bounds.center.z).Append(',').Append(bounds.extents.y).Append('|');
            text.Append(boundsInt.position.x).Append(',').Append(boundsInt.size.z).Append('|').Append(Show(matrix)).Append('|');
            text.Append(color.a).Append(',').Append(color32.r).Append(',').Append(color32.b).Append(',').Append(color32.a).Append('|');
            text.Append(layers.value).Append('|').Append(property.id).Append('|');
            text.Append(inner.a).Append('/').Append(inner.label ?? "null").Append('/').Append(inner.position.z).Append('|').Append(Show(nested)).Append('|');
            fixed (int* ints = buffers.ints) { text.Append(ints[0]).Append(',').Append(ints[3]).Append(','); }
            fixed (byte* bytes = buffers.bytes) { text.Append(bytes[7]).Append(','); }
            fixed (long* longs = buffers.longs) { text.Append(longs[1]).Append(','); }
            fixed (char* chars = buffers.chars) { text.Append((int)chars[2]).Append(','); }
            text.Append(buffers.after).Append('|');
            text.Append(Join(ints)).Append(Join(intList)).Append(Join(bools)).Append(Join(shorts)).Append(Join(doubles)).Append(Join(texts)).Append(Join(textList)).Append('|');
            if (vectors != null)
                foreach (Vector3 v in vectors)
                    text.Append(v.x).Append(',').Append(v.z).Append(';');
            text.Append('|');
            if (colors != null)
                foreach (Color32 c in colors)
                    text.Append(c.r).Append(',').Append(c.a).Append(';');
            text.Append('|');
            if (matrices != null)
                foreach (Matrix4x4 m in matrices)
                    text.Append(Show(m)).Append(';');
            text.Append('|');
            if (properties != null)
                foreach (PropertyName p in properties)
                    text.Append(p.id).Append(';');
            text.Append('|');
            if (inners != null)
                foreach (Inner i in inners)
                    text.Append(i.a).Append('/').Append(i.label ?? "null").Append(';');
            text.Append('|');
            if (nestedList != null)
                foreach (Nested n in nestedList)
                    text.Append(Show(n)).Append(';');
            text.Append('|');
            if (nestedArray != null)
                foreach (Nested n in nestedArray)
                    text.Append(Show(n)).Append(';');
            text.Append('|').Append(last);
            return text.ToString();
        }
    }

    // The engine-backed values, each wrapping a native value of its own.
    public class EngineBacked : MonoBehaviour
    {
        public int before;
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
        public AnimationCurve[] curves;
        public List<RectOffset> offsets;
        public Gradient[] gradients;
        public int after;

        public void Fill(int seed)
        {
            before = 1 + seed;
            curve = new AnimationCurve(new Keyframe(0f, 1f + seed, 0.5f, -0.5f), new Keyframe(2f, 3f, 0.25f, 0f));
            curve.preWrapMode = WrapMode.Loop;
            curve.postWrapMode = WrapMode.PingPong;
            gradient = new Gradient();
            gradient.SetKeys(new GradientColorKey[] { new GradientColorKey(new Color(1f, 0f, 0f), 0f), new GradientColorKey(new Color(0f, 1f, 0f), 0.5f),
                                                      new GradientColorKey(new Color(0f, 0f, 1f), 1f) },
                             new GradientAlphaKey[] { new GradientAlphaKey(0.25f, 0f), new GradientAlphaKey(0.75f, 1f) });
            gradient.mode = GradientMode.Fixed;
            offset = new RectOffset(1, 2 + seed, 3, 4);
            curves = new AnimationCurve[] { new AnimationCurve(new Keyframe(seed, 5f)), new AnimationCurve() };
            offsets = new List<RectOffset> { new RectOffset(5, 6, 7, 8 + seed), new RectOffset() };
            gradients = new Gradient[] { new Gradient() };
            gradients[0].colorKeys = new GradientColorKey[] { new GradientColorKey(new Color(0.5f, 0.5f, 0.5f), 0.25f + seed * 0.01f) };
            after = 9 + seed;
        }

        static string Show(AnimationCurve value)
        {
            if (value == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (Keyframe key in value.keys)
                text.Append(key.time).Append('/').Append(key.value).Append('/').Append(key.inTangent).Append('/').Append(key.outTangent).Append(' ');
            return text.Append(value.preWrapMode).Append(',').Append(value.postWrapMode).ToString();
        }

        static string Show(Gradient value)
        {
            if (value == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (GradientColorKey key in value.colorKeys)
                text.Append(key.color.r).Append(',').Append(key.color.g).Append(',').Append(key.color.b).Append('@').Append(key.time).Append(' ');
            foreach (GradientAlphaKey key in value.alphaKeys)
                text.Append(key.alpha).Append('@').Append(key.time).Append(' ');
            return text.Append(value.mode).ToString();
        }

        static string Show(RectOffset value) { return value == null ? "null" : value.ToString(); }

        public object FirstOffset() { return offsets[0]; }
        public object MiddleOffset() { return offsets[1]; }
        public object LastOffset() { return offsets[2]; }
        public void DropMiddleOffset() { offsets[1] = null; }
        public object TwoNullOffsets() { return new List<RectOffset> { null, null }; }

        public string Describe()
        {
            StringBuilder text = new StringBuilder();
            text.Append(before).Append('|').Append(Show(curve)).Append('|').Append(Show(gradient)).Append('|').Append(Show(offset)).Append('|');
            if (curves != null)
                foreach (AnimationCurve c in curves)
                    text.Append(Show(c)).Append(';');
            text.Append('|');
            if (offsets != null)
                foreach (RectOffset o in offsets)
                    text.Append(Show(o)).Append(';');
            text.Append('|');
            if (gradients != null)
                foreach (Gradient g in gradients)
                    text.Append(Show(g)).Append(';');
            return text.Append('|').Append(after).ToString();
        }
    }

    // GUI style fields, while a test's GUI module reports TestGUIStyle.
    public class StyleFields : MonoBehaviour
    {
        public int before;
        public TestGUIStyle style;
        public TestGUIStyle[] styles;
        public List<TestGUIStyle> styleList;
        public int after;
    }

    // A script as a scene stored it, and the same script once it changed: fields reordered,
    // widened, narrowed, retyped, renamed ("oldName" is now "title"), removed and added.
    public class ToleranceV1 : MonoBehaviour
    {
        public int count = 123456;
        public short small = -2;
        public float ratio = 2.5f;
        public string oldName = "renamed";
        public int removed = 99;
        public int single = 41;
        public int[] numbers = new int[] { 70000, -1, 3 };
        public Color tint = new Color(0.5f, 0.25f, 1f, 1f);
        public Vector3 position = new Vector3(1f, 2f, 3f);
        public Nested nested;
        public GameObject target;
        public Color32 packed;
        public int last = 7;
    }

    public class ToleranceV2 : MonoBehaviour
    {
        public Vector3 position;
        public GameObject target;
        public long count;
        public int small;
        public int ratio = 77;
        public string title;
        public int[] single = new int[] { 1, 2 };
        public short[] numbers;
        public Color32 tint;
        public Nested nested;
        public Color packed = new Color(9f, 9f, 9f, 9f);
        public int added = 5;
        public int last;
    }

    // Numbers stored under one type and read under another, field by field.
    public class StoredNumbers : MonoBehaviour
    {
        public int a = 0x12345;
        public short b = -1;
        public ushort c = 65535;
        public int d = 2;
        public int e = 256;
        public float f = 1.5f;
        public long g = 5;
        public double h = 0.1;
        public int i = 16777217;
        public int k = 3;
        public string l = "";
        public float m = 0.5f;
        public sbyte n = -3;
    }

    public class ReadNumbers : MonoBehaviour
    {
        public short a;
        public int b;
        public int c;
        public bool d;
        public bool e = true;
        public int f = 9;
        public int g = 9;
        public float h;
        public float i;
        public string k = "kept";
        public string l = "x";
        public double m;
        public long n;
    }

    // Fixed buffers as a stored array: the same names as Buffers, with arrays in their place.
    [Serializable]
    public struct BufferArrays
    {
        public int[] ints;
    }

    public class BufferArraysHolder : MonoBehaviour
    {
        public BufferArrays buffers;
        public int after;
    }

    [Serializable]
    public class HoldsReferenceClass
    {
        public GameObject target;
    }

    // References as the remap walks them.
    public class RemapFields : MonoBehaviour
    {
        public GameObject single;
        public GameObject[] array;
        public List<GameObject> list;
        public HoldsReferenceClass holder;
        public TestGUIStyle style;
        public int number;
    }

    // A cloned script component's references, into its own game object and outside it.
    public class CloneFields : MonoBehaviour
    {
        public GameObject self;
        public Transform ownTransform;
        public GameObject outside;
        public GameObject[] both;
        public CloneFields me;
        public int number;
    }

    public static class CallbackLog
    {
        static StringBuilder s_Text = new StringBuilder();

        public static void Add(string entry) { s_Text.Append(entry).Append(';'); }

        public static string Take()
        {
            string text = s_Text.ToString();
            s_Text.Length = 0;
            return text;
        }
    }

    public class CallbackScript : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int value;
        public CallbackNested nested;
        public CallbackPoint point;

        public void OnBeforeSerialize() { CallbackLog.Add("before " + value); }
        public void OnAfterDeserialize() { CallbackLog.Add("after " + value); }
    }

    public class CallbackDerived : CallbackScript
    {
        public int more;
    }

    [Serializable]
    public class CallbackNested : ISerializationCallbackReceiver
    {
        public int inner;

        public void OnBeforeSerialize() { CallbackLog.Add("nested before " + inner); }
        public void OnAfterDeserialize() { CallbackLog.Add("nested after " + inner); }
    }

    // Its callback runs on the value in place: what it stores stays in the owner.
    [Serializable]
    public struct CallbackPoint : ISerializationCallbackReceiver
    {
        public int x;
        [NonSerialized] public int seen;

        public void OnBeforeSerialize() { CallbackLog.Add("point before " + x); }
        public void OnAfterDeserialize() { seen = x + 1000; CallbackLog.Add("point after " + x); }
    }

    public class ThrowingCallbacks : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int first;
        public int second;

        public void OnBeforeSerialize() { throw new InvalidOperationException("before"); }
        public void OnAfterDeserialize() { throw new InvalidOperationException("after"); }
    }

    public class BaseScript : MonoBehaviour
    {
        public int baseValue;
    }

    public class DerivedScript : BaseScript
    {
        public int ownValue;
    }

    public class DictionaryDerived : Dictionary<int, int>
    {
        public int own;
    }

    public class Unserializable
    {
        public int x;
    }

    [Serializable]
    public abstract class AbstractData
    {
        public int x;
    }

    public class Exclusions : MonoBehaviour
    {
        public int[][] jagged;
        public List<List<int>> nestedLists;
        public int[,] grid;
        public Version coreSerializable;
        public System.CodeDom.CodeObject outside;
        public AbstractData abstractData;
        public Unserializable plain;
        public List<IDisposable> interfaces;
        public List<Dictionary<int, int>> dictionaries;
        public int kept;
    }

    // The references-only lists of the remapping kind.
    public class NumbersOnly : MonoBehaviour
    {
        public int a;
        public float b;
        public string c;
        public Nested nested;
    }

    [Serializable]
    public struct HoldsReference
    {
        public int n;
        public GameObject target;
    }

    public class RemapShape : MonoBehaviour
    {
        public int a;
        public HoldsReference held;
        public Nested noReferences;
        public GameObject[] objects;
        public List<int> numbers;
        public HoldsReference[] helds;
    }

    public class CallbackNumbers : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int a;
        public string s;

        public void OnBeforeSerialize() { CallbackLog.Add("numbers before"); }
        public void OnAfterDeserialize() { CallbackLog.Add("numbers after"); }
    }

    public class Exposed : MonoBehaviour
    {
        public ExposedReference<GameObject> exposed;
    }

    // An indirect cycle: the depth limit ends it.
    [Serializable]
    public class CycleA
    {
        public int depthValue;
        public string depthText;
        public CycleB b;
    }

    [Serializable]
    public class CycleB
    {
        public int depthValue;
        public CycleA a;
    }

    public class CycleHolder : MonoBehaviour
    {
        public CycleA root;
    }

    // Base fields come without an enclosing field: the hierarchy of a refused field stops at
    // the nested class's base.
    [Serializable]
    public class NestedCycleBase
    {
        public CycleA inherited;
    }

    [Serializable]
    public class NestedCycleDerived : NestedCycleBase
    {
    }

    public class InheritedCycleHolder : MonoBehaviour
    {
        public NestedCycleDerived held;
    }

    // Small shapes for hand-written bytes.
    public class FlagThenNumber : MonoBehaviour
    {
        public bool flag;
        public int number;
    }

    public class NumberList : MonoBehaviour
    {
        public List<int> numbers;
        public int after;

        public void MakeList(int count, int capacity)
        {
            numbers = new List<int>(capacity);
            for (int i = 0; i < count; ++i)
                numbers.Add(100 + i);
        }

        public int ListCount() { return numbers == null ? -1 : numbers.Count; }
        public int ListCapacity() { return numbers == null ? -1 : numbers.Capacity; }
        public int Item(int index) { return numbers[index]; }
        public int Sum()
        {
            int sum = 0;
            foreach (int value in numbers)
                sum += value;
            return sum;
        }
    }

    public class MatrixAndColors : MonoBehaviour
    {
        public Matrix4x4 matrix;
        public Color32 color32;
        public Color color;
    }

    public class NestedArrayHolder : MonoBehaviour
    {
        public Nested[] items;
        public Inner[] inners;
    }

    public class NumberArray : MonoBehaviour
    {
        public int[] numbers;
        public int after;
    }

    public class TextFields : MonoBehaviour
    {
        public string first;
        public string second;
        public string[] many;
    }

    public class OneReference : MonoBehaviour
    {
        public GameObject target;
        public int after;
    }

    public class BufferHolder : MonoBehaviour
    {
        public Buffers buffers;
        public int after;
    }

    public class NestedFields : MonoBehaviour
    {
        public Nested nested;
        public Inner inner;
        public Nested[] nestedArray;
        public int after;
    }

    // The stress test's script: strings and references in arrays and a list.
    public class StressScript : MonoBehaviour
    {
        public string[] names;
        public GameObject[] targets;
        public List<string> tags;
        public Nested nested;
    }

    // A script component of a writer-made scene, and the same script once its fields changed:
    // reordered, one retyped, one added with a default of its own.
    public class SceneFields : MonoBehaviour
    {
        public int count;
        public string label;
        public GameObject target;
        public Vector3[] points;
        public Nested nested;
    }

    public class SceneFieldsChanged : MonoBehaviour
    {
        public string label;
        public long count;
        public GameObject target;
        public int added = 5;
    }

    // The GUI style class a test's GUI module reports: like the module's own, it holds its
    // native style right after its header, made by its "Init" (a test binding) and freed by its
    // "Cleanup"; the reads call InternalOnAfterDeserialize after they stored a style.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public class TestGUIStyle
    {
        internal IntPtr m_Ptr;
        public static StringBuilder afterDeserialize = new StringBuilder();

        public TestGUIStyle()
        {
            Init();
        }

        ~TestGUIStyle()
        {
            Cleanup();
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void Init();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void Cleanup();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public extern string GetName();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public extern void SetName(string name);

        void InternalOnAfterDeserialize()
        {
            afterDeserialize.Append(GetName()).Append(';');
        }

        public static string TakeAfterDeserialize()
        {
            string text = afterDeserialize.ToString();
            afterDeserialize.Length = 0;
            return text;
        }
    }

    public class StyleHolder : MonoBehaviour
    {
        public TestGUIStyle style;
        public int after;
    }
}
