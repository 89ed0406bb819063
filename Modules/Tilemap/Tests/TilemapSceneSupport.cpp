// The recorder of a tilemap's messages that the scene tests put beside their tilemaps.
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"

#include <sstream>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
// Turns the messages a tilemap sends into lines of text that tests can compare. A file-scope
// object passes RegisterRecorder to the test class registration, the type description carries
// InitializeRecorder, and that callback adds the three message handlers. The handlers are static
// and append to the one gHeard list, so with two tilemaps in a test their lines mix in the order
// sent.
std::vector<std::string> gHeard;

namespace
{
class TilemapMessageRecorder final : public Component
{
public:
    explicit TilemapMessageRecorder(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // The change code travels in the value itself and is written in decimal, so code 4 gives
    // "changed 4".
    static void Changed(Object*, int, const MessageData& data) { gHeard.push_back("changed " + std::to_string(data.value)); }
    static std::string Cell(const char* kind, const MessageData& data)
    {
        // Here the value is a pointer carried as an integer, unlike in Changed; the text is built
        // during the call and the pointer is not kept.
        const TileChangeData& change = *reinterpret_cast<const TileChangeData*>(data.value);
        std::ostringstream text;
        // The switch to hex comes after the coordinates, which stay decimal: cell (1, -2, 3) with
        // mask 65536 reads "1 -2 3 0x10000".
        text << kind << " " << change.cell.x << " " << change.cell.y << " " << change.cell.z << " 0x" << std::hex << change.mask;
        return text.str();
    }
    static void Pre(Object*, int, const MessageData& data) { gHeard.push_back(Cell("pre", data)); }
    static void Post(Object*, int, const MessageData& data) { gHeard.push_back(Cell("post", data)); }
};

void InitializeRecorder()
{
    MessageHandlerTable& handlers = GetMessageHandlerTable();
    handlers.RegisterHandler(&TilemapMessageRecorder::s_TypeRecord, kOnTilemapChangedMessage, &TilemapMessageRecorder::Changed,
                             &kTilemapChangeFlagsTag);
    handlers.RegisterHandler(&TilemapMessageRecorder::s_TypeRecord, kOnTilemapTilePreChangeMessage, &TilemapMessageRecorder::Pre,
                             &kTileChangeDataTag);
    handlers.RegisterHandler(&TilemapMessageRecorder::s_TypeRecord, kOnTilemapTileChangedMessage, &TilemapMessageRecorder::Post,
                             &kTileChangeDataTag);
}

void RegisterRecorder()
{
    TypeRegistrationDesc desc = MakeClassDesc(&TilemapMessageRecorder::s_TypeRecord, &Component::s_TypeRecord, "TilemapMessageRecorder",
                                                    18397301, &ProduceObjectOfClass<TilemapMessageRecorder>, sizeof(TilemapMessageRecorder), false);
    desc.initializeClass = &InitializeRecorder;
    GetTypeRegistry().RegisterType(desc);
}
TestClassRegistration s_Recorder(&RegisterRecorder);

} // namespace

const TypeRecord* TilemapMessageRecorderType() { return TilemapMessageRecorder::GetStaticTypeRecord(); }
} // namespace morix::test
