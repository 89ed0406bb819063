#pragma once
// TextAsset (class 49): an opaque run of bytes from the data files, text or binary, that
// scripts read. Its content keeps its explicit length (NUL bytes included) and is always
// NUL-terminated after its last byte. It is also the base of the script asset (MonoScript),
// whose stored form leaves the content out.
//
// Threads: made and read on the loading thread or the main thread; used on the main thread.

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
class TextAsset : public NamedObject
{
public:
    explicit TextAsset(MemoryLabel label);
    ~TextAsset() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Loading does nothing further.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    // Assigning the content its own string does nothing.
    void SetScript(const String& content);
    const String& GetScript() const { return m_Script; }

protected:
    String m_Script{kMemString};
};

// Class 49, concrete. Main thread, before type indices are assigned.
void RegisterClass_TextAsset();
} // namespace morix
