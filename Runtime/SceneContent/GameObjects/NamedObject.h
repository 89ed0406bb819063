#pragma once
// NamedObject: the base of assets that carry their own name ("m_Name").
//
// Threads: main thread, or the loading thread while the object is being read.

#include "Foundation/Strings/InternedString.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/EditorExtension.h"

namespace morix
{
class NamedObject : public EditorExtension
{
public:
    explicit NamedObject(MemoryLabel label);
    ~NamedObject() override;

    MORIX_DECLARE_TYPE_RECORD();

    const char* GetName() const override;
    // Assigns under the object's own label when the text differs (byte comparison).
    void SetName(const char* name) override;
    const InternedString& GetInternedName() const { return m_Name; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    InternedString m_Name;
};

// Class 130, abstract. Main thread, before type indices are assigned.
void RegisterClass_NamedObject();
} // namespace morix
