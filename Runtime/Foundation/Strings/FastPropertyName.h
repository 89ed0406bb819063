#pragma once
// Shader property names interned to 32-bit ids. A module keeps one static FastPropertyName
// per property it sets and gives it its name at load; code then sets properties by id:
//
//     static FastPropertyName s_MainTex("_MainTex");
//
// Before the name table exists (static initialisation, before the start-up pass) SetName only
// queues {id, name}; the table's start-up entry (order 0) interns the empty name first, then
// every queued name in queue order, writing each final id. From then on SetName interns at
// once. A name met before gets its id again, any other the next id; "<noninit>" is -1. The id
// of a name not yet interned reads -1 and prints as "<noninit>". After a clean-up the load-time
// names are interned again by the next start-up; a name set while no table exists after the
// first start-up stays -1.
//
// Threads: the queue is filled during static initialisation (one thread); afterwards any
// thread may intern, under the table's lock. The name texts of a queued entry must live until
// the start-up pass (module literals do).

#include <cstdint>

namespace morix
{
class FastPropertyName
{
public:
    static constexpr int32_t kInvalidId = -1;
    static constexpr int kMaxPendingNames = 500;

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

    void SetName(const char* name);
    // The interned text, "<noninit>" for -1 and for an id the table does not know.
    const char* GetName() const;
    int32_t GetId() const { return m_Id; }
    bool IsValid() const { return m_Id != kInvalidId; }

    // The table's start-up and clean-up (the order-0 entry): the clean-up frees the table and
    // its copies of the names; the next id starts at 0 again. Statics keep their ids.
    static void StaticInitialize();
    static void StaticCleanup();
    static bool IsTableCreated();
    // Entries waiting for the table.
    static int GetPendingCount();

private:
    int32_t m_Id = kInvalidId;
};

// The 28-bit hash of a property name: the CRC-32 of its bytes with the top four bits cleared
// ("abc" gives 0x052441C2); 0 for null. Any thread.
uint32_t HashPropertyName(const char* name);
// The id of an interned name with that hash; of several, the last in strcmp order. -1 when no
// interned name has it or no table exists. Any thread.
void FindPropertyNameByHash(int32_t& id, uint32_t hash);
} // namespace morix
