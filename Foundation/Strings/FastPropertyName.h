#pragma once
// Shader property names interned to 32-bit ids. A module keeps one static FastPropertyName
// per property it sets and gives it its name at load; code then sets properties by id:
//
//     static FastPropertyName s_MainTex("_MainTex");
//
// Id layout: -1 is no name ("<noninit>"); 0..0x3FFFFFFF is a plain interned name (0 is the
// empty text, interned first); the two top bits tag the names of the values the graphics
// device feeds itself: 0x40000000 | i is built-in vector i, 0x80000000 | i built-in matrix i,
// 0xC0000000 | i built-in texture i, with i the index into the device's tables
// (BuiltinShaderParamNames.h), so the device reads such a value without a search. -1 has both
// top bits set too: always test it first (the queries below do). Older spellings of a built-in
// name give the same tagged id; it reads back the current name. Plain ids depend on the order
// of interning and are never stable between runs: stored data keeps the text.
//
// Before the name table exists (static initialisation, before the start-up pass) SetName only
// queues {id, name}, leaving the id as it was; the table's start-up entry (order 0) interns the
// empty name first, then every queued name in queue order, writing each final id. From then on
// SetName interns at once; the id's old value plays no part. After a clean-up the load-time
// names are interned again by the next start-up; a name set while no table exists after the
// first start-up stays -1 (its FastPropertyName may not outlive that wait).
//
// Threads: the queue is filled during static initialisation and read by start-up and clean-up
// (main thread, no other thread running); afterwards any thread may intern and read names. The
// name texts of a queued entry must live until the start-up pass (module literals do).

#include <cstdint>

namespace morix
{
class FastPropertyName
{
public:
    static constexpr int32_t kInvalidId = -1;
    static constexpr int kMaxPendingNames = 500;

    static constexpr uint32_t kBuiltinTagMask = 0xC0000000u;
    static constexpr uint32_t kBuiltinVectorTag = 0x40000000u;
    static constexpr uint32_t kBuiltinMatrixTag = 0x80000000u;
    static constexpr uint32_t kBuiltinTextureTag = 0xC0000000u;
    static constexpr uint32_t kIndexMask = 0x3FFFFFFFu;

    // Id queries; none of them counts -1 as built-in.
    static constexpr bool IsBuiltinId(int32_t id) { return id != kInvalidId && (static_cast<uint32_t>(id) & kBuiltinTagMask) != 0; }
    static constexpr bool IsBuiltinVectorId(int32_t id) { return TagOf(id) == kBuiltinVectorTag; }
    static constexpr bool IsBuiltinMatrixId(int32_t id) { return TagOf(id) == kBuiltinMatrixTag; }
    static constexpr bool IsBuiltinTextureId(int32_t id) { return TagOf(id) == kBuiltinTextureTag; }
    // The index into the built-in table of a tagged id, or the plain id itself.
    static constexpr int32_t GetIndexOfId(int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) & kIndexMask); }
    static constexpr int32_t MakeBuiltinVectorId(int32_t index) { return Tagged(kBuiltinVectorTag, index); }
    static constexpr int32_t MakeBuiltinMatrixId(int32_t index) { return Tagged(kBuiltinMatrixTag, index); }
    static constexpr int32_t MakeBuiltinTextureId(int32_t index) { return Tagged(kBuiltinTextureTag, index); }

    constexpr FastPropertyName() = default;
    // The load-time form: -1 first, then SetName.
    explicit FastPropertyName(const char* name) { SetName(name); }
    // The property of an id that SetName gave out (or -1), for code that keeps bare ids.
    static constexpr FastPropertyName FromId(int32_t id)
    {
        FastPropertyName property;
        property.m_Id = id;
        return property;
    }

    // Interns the text and stores its id; null and "<noninit>" give -1.
    void SetName(const char* name);
    // The interned text, "<noninit>" for -1 and for an id no table knows. Never null; the text
    // lives until the table's clean-up. Built-in names are read without a lock.
    const char* GetName() const;
    constexpr int32_t GetId() const { return m_Id; }
    constexpr bool IsValid() const { return m_Id != kInvalidId; }
    constexpr bool IsBuiltin() const { return IsBuiltinId(m_Id); }
    constexpr bool IsBuiltinVector() const { return IsBuiltinVectorId(m_Id); }
    constexpr bool IsBuiltinMatrix() const { return IsBuiltinMatrixId(m_Id); }
    constexpr bool IsBuiltinTexture() const { return IsBuiltinTextureId(m_Id); }
    constexpr int32_t GetIndex() const { return GetIndexOfId(m_Id); }

    // The table's start-up and clean-up (the order-0 entry runs these). The clean-up frees the
    // table and its copies of the names; the next plain id starts at 0 again. Statics keep
    // their ids. Main thread, no other thread using names.
    static void StaticInitialize();
    static void StaticCleanup();
    static bool IsTableCreated();
    // Entries waiting for the table.
    static int GetPendingCount();
    // The plain id the next new name receives (0 without a table).
    static int32_t GetNextPlainIdForTesting();

private:
    static constexpr uint32_t TagOf(int32_t id) { return id == kInvalidId ? 0u : static_cast<uint32_t>(id) & kBuiltinTagMask; }
    static constexpr int32_t Tagged(uint32_t tag, int32_t index)
    {
        return static_cast<int32_t>(tag | (static_cast<uint32_t>(index) & kIndexMask));
    }

    int32_t m_Id = kInvalidId;
};

// The start-up and clean-up of the name table under their registry names.
inline void InitializePropertyNameRegistry() { FastPropertyName::StaticInitialize(); }
inline void CleanupPropertyNameRegistry() { FastPropertyName::StaticCleanup(); }

// A fresh id for the text, through SetName. Any thread after start-up.
int32_t ShaderPropertyNameToID(const char* name);

// The 28-bit hash of a property name: the CRC-32 of its bytes with the top four bits cleared
// ("abc" gives 0x052441C2); 0 for null. Any thread.
uint32_t HashPropertyName(const char* name);
// The id of an interned name with that hash; of several, the last in strcmp order. Built-in
// names count once they were interned. -1 when no interned name has it or no table exists.
// Any thread.
void FindPropertyNameByHash(int32_t& id, uint32_t hash);
} // namespace morix
