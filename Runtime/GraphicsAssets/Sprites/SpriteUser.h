#pragma once
// SpriteUser: what a renderer that shows a Sprite (a SpriteRenderer, a SpriteMask) hears from it.
// The user embeds a SpriteUserNode and links it into the list of the sprite it shows
// (Sprite::AddUser); the sprite tells the users, in the order they joined, when it is about to
// be destroyed and when its render data was replaced from an atlas. Unlinking is the user's:
// a sprite never frees a node, it only clears the links of the nodes left when it goes.
//
// Threads: main thread.

#include "Foundation/Containers/IntrusiveList.h"

namespace morix
{
class Sprite;

class SpriteUser
{
public:
    // The sprite is about to be destroyed; its render data is still valid during the call.
    virtual void OnSpriteDestroyed(Sprite& sprite) = 0;
    // The sprite's textures and packing were replaced (an atlas was registered for it).
    virtual void OnSpriteRenderDataReplaced(Sprite& sprite) = 0;

protected:
    ~SpriteUser() = default;
};

struct SpriteUserNode : IntrusiveListLinks<SpriteUserNode>
{
    explicit SpriteUserNode(SpriteUser* user = nullptr) : owner(user) {}
    SpriteUser* owner = nullptr;
};
} // namespace morix
