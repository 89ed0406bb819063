#pragma once
// A stored pass (SerializedPass) and its programs. A pass holds six program slots by shader
// stage (0 none, 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain); slots 1 to 5 are stored
// as "progVertex" to "progDomain", and bit s of m_ProgramMask says stage s is present.
//
// Name tables: the sub-programs of a pass name the same parameters and keywords again and
// again, so a stored pass keeps each distinct name once in m_NameIndices and the records refer
// to it by index. BuildNameIndices numbers the names the records hold now (run by the binary
// write before anything is written); ResolveNameIndices turns the indices back into names and
// keyword bits (run at the end of both reads). Both visit only the slots whose bit is set, in
// slot order, and the sub-programs of a slot in list order. Between those moments the names
// count; the indices mean something only in stored data.
//
// Threads: as the shader's parsed form that holds them; the keyword registry the conversions
// call may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedTagMap.h"

namespace morix
{
// m_Type; the runtime form leaves out a pass of any other kind.
enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    // m_UseName names a pass of another shader ("shader name/pass name").
    kSerializedPassUse = 1,
    // m_TextureName names the texture property the grabbed screen is bound under.
    kSerializedPassGrab = 2,
};

struct SerializedProgram
{
    static const char* GetTypeString() { return "SerializedProgram"; }
    static constexpr size_t kMinimumStoredBytes = 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<SerializedSubProgram> m_SubPrograms{kMemShader};
};

class SerializedPass
{
public:
    struct NameLess
    {
        bool operator()(const String& a, const String& b) const { return String::Less(a, b); }
    };
    using NameIndexMap = std::map<String, int32_t, NameLess, LabelledAllocator<std::pair<const String, int32_t>, kMemShader>>;

    static const char* GetTypeString() { return "SerializedPass"; }
    static constexpr size_t kMinimumStoredBytes = 4 + 4 + SerializedShaderState::kMinimumStoredBytes + 4 +
                                                  5 * SerializedProgram::kMinimumStoredBytes + 4 + 3 * 4 +
                                                  SerializedTagMap::kMinimumStoredBytes;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The name's index; a new name gets the number of entries before it.
    int32_t GetOrAddNameIndex(const String& name);
    void BuildNameIndices();
    void ResolveNameIndices();

    bool HasStage(int stage) const { return stage >= 0 && stage < kShaderStageCount && (m_ProgramMask >> stage & 1u) != 0; }

    NameIndexMap m_NameIndices;
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    // By stage; slot 0 is never stored and stays empty.
    SerializedProgram m_Programs[kShaderStageCount];
    bool m_HasInstancingVariant = false;
    String m_UseName{kMemShader};
    String m_Name{kMemShader};
    String m_TextureName{kMemShader};
    SerializedTagMap m_Tags;
};
} // namespace morix
