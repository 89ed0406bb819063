/*
 * Moves a shader pass between its in-memory records and its stored form, in which parameter and
 * keyword names are replaced by indices into one table per pass. A binary write first walks the
 * sub-programs to number their names, then stores the table ahead of the programs that refer to
 * it. A read takes the table and the programs in that same order and only then puts names and
 * keyword bits back. Both directions share one walk over the records, so a record list added to
 * that walk is both numbered and resolved.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"

#include "Foundation/Containers/IntHashMap.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
namespace
{
using PassNameIndexPair = TransferPair<String, int32_t>;
using PassIndexToName = IntHashMap<int32_t, const String*>;

template<class Record>
void NumberPassRecordNames(SerializedPass& pass, dynamic_array<Record>& records)
{
    for (Record& record : records)
        record.m_NameIndex = pass.GetOrAddNameIndex(record.m_Name);
}

// The reverse of the numbering step. A record whose index has no entry in the table keeps the name
// it already holds, as does one with index -1.
template<class Record>
void ResolvePassRecordNames(const PassIndexToName& table, dynamic_array<Record>& records)
{
    for (Record& record : records)
    {
        if (record.m_NameIndex == -1)
            continue;
        const PassIndexToName::const_iterator found = table.find(record.m_NameIndex);
        if (found != table.end())
            record.m_Name = *found->value();
    }
}

// The named records of one sub-program in the order names are numbered.
template<class Visitor>
void VisitPassNamedRecords(SerializedSubProgram& subProgram, Visitor&& visit)
{
    // This order decides which index a new name gets, and so the bytes written. Reading does not
    // depend on it, because each record is looked up by its own index.
    visit(subProgram.m_VectorParams);
    visit(subProgram.m_MatrixParams);
    visit(subProgram.m_TextureParams);
    visit(subProgram.m_UAVParams);
    visit(subProgram.m_ConstantBuffers);
    for (ConstantBuffer& buffer : subProgram.m_ConstantBuffers)
    {
        visit(buffer.m_VectorParams);
        visit(buffer.m_MatrixParams);
        visit(buffer.m_StructParams);
        for (StructParameter& structure : buffer.m_StructParams)
        {
            visit(structure.m_VectorMembers);
            visit(structure.m_MatrixMembers);
        }
    }
    visit(subProgram.m_ConstantBufferBindings);
    visit(subProgram.m_BufferParams);
}

// Indexed by stage. Slot 0 has no field name, so loops that use this table must start at the
// vertex stage.
constexpr const char* kPassProgramFieldNames[kShaderStageCount] = {nullptr,        "progVertex", "progFragment",
                                                                   "progGeometry", "progHull",   "progDomain"};
} // namespace

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TransferExactList(transfer, m_SubPrograms, "m_SubPrograms");
}

// The size is taken before the insertion, so indices run from 0 without gaps when the map started
// empty. Asking for "A", "B", "A" in turn gives 0, 1, 0.
int32_t SerializedPass::GetOrAddNameIndex(const String& name)
{
    const NameIndexMap::const_iterator found = m_NameIndices.find(name);
    if (found != m_NameIndices.end())
        return found->second;
    const int32_t index = static_cast<int32_t>(m_NameIndices.size());
    m_NameIndices.emplace(String(name.c_str(), name.length(), kMemShader), index);
    return index;
}

// Starts from an empty table, so names no longer used by a present stage drop out and numbering
// restarts at 0.
void SerializedPass::BuildNameIndices()
{
    m_NameIndices.clear();
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (!HasStage(stage))
            continue;
        for (SerializedSubProgram& subProgram : m_Programs[stage].m_SubPrograms)
        {
            VisitPassNamedRecords(subProgram, [this](auto& records) { NumberPassRecordNames(*this, records); });
            // The index list is derived from the keyword bits. Old entries must go first, or a
            // second write would append to those of the first.
            subProgram.m_KeywordIndices.ReleaseStorage();
            for (int keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
            {
                // Keywords share the table with parameter names. The name is stored rather than
                // the registry number, so the number may differ when the pass is read back.
                if (subProgram.m_KeywordSet.IsEnabled(keyword))
                    subProgram.m_KeywordIndices.push_back(static_cast<uint16_t>(GetOrAddNameIndex(GetShaderKeywordName(keyword))));
            }
        }
    }
}

// Needs the table, the program mask and the programs in place, since stages are skipped by the
// mask.
void SerializedPass::ResolveNameIndices()
{
    // The values point at the keys inside m_NameIndices, so that map must not be changed while
    // this table is in use.
    PassIndexToName table(kMemTempAlloc);
    table.reserve(m_NameIndices.size());
    // In name order: of two names with one index, the first keeps it.
    for (const NameIndexMap::value_type& entry : m_NameIndices)
        table.insert(entry.second, &entry.first);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (!HasStage(stage))
            continue;
        for (SerializedSubProgram& subProgram : m_Programs[stage].m_SubPrograms)
        {
            VisitPassNamedRecords(subProgram, [&table](auto& records) { ResolvePassRecordNames(table, records); });
            // Bits set before the read are dropped, so the set ends up with just the keywords
            // whose indices resolve. An index without an entry sets nothing.
            subProgram.m_KeywordSet.Reset();
            for (uint16_t index : subProgram.m_KeywordIndices)
            {
                const auto found = table.find(static_cast<int32_t>(index));
                if (found != table.end())
                    subProgram.m_KeywordSet.Enable(GetOrCreateShaderKeyword(*found->value()));
            }
        }
    }
}

// The order of the calls below is the order of the fields in the binary form, so moving one
// changes the format.
template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    // Must come before the pairs are collected, because it fills both the table and the indices
    // that the sub-programs write later.
    if constexpr (kIsBinaryWriteKind<TransferFunction>)
        BuildNameIndices();

    dynamic_array<PassNameIndexPair> pairs(kMemTempAlloc);
    if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        pairs.reserve(m_NameIndices.size());
        for (const NameIndexMap::value_type& entry : m_NameIndices)
            pairs.push_back(PassNameIndexPair{entry.first, entry.second});
    }
    TransferUnalignedMap(transfer, pairs, "m_NameIndices");
    if constexpr (kIsShaderRecordReadKind<TransferFunction>)
    {
        // When the field was not read, the map keeps its present entries instead of being emptied.
        if (DidReadShaderField(transfer))
        {
            // The first of two pairs with one name stays.
            m_NameIndices.clear();
            for (PassNameIndexPair& pair : pairs)
                m_NameIndices.emplace(String(pair.first.c_str(), pair.first.length(), kMemShader), pair.second);
        }
    }

    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    // All five stages are transferred whatever the mask says. The names of a stage whose bit is
    // clear are neither numbered nor resolved.
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
        transfer.Transfer(m_Programs[stage], kPassProgramFieldNames[stage]);
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");

    // Has to stay last, after the mask and the programs have been read.
    if constexpr (kIsShaderRecordReadKind<TransferFunction>)
        ResolveNameIndices();
}

// The Transfer templates are defined in this source file, so other files depend on these
// instantiations for their code.
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedProgram);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedPass);
} // namespace morix
