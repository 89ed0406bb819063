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
        public GameObject gameObject;
        public Transform transform;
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
    }

    // The engine-backed values: their bytes are read past and their defaults written.
    public class EngineBacked : MonoBehaviour
    {
        public int before;
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
        public AnimationCurve[] curves;
        public List<RectOffset> offsets;
        public int after;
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
        public Transform target;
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

    // The GUI style class a test's GUI module reports.
    public class TestGUIStyle
    {
    }

    public class StyleHolder : MonoBehaviour
    {
        public TestGUIStyle style;
        public int after;
    }
}
