/*
 * Keeps one pointer to the installed hooks, null until the first read, which then points it at a
 * static built-in object.
 */
#include "Modules/Video/Media/VideoThreadHooks.h"

namespace morix
{
namespace
{
class BuiltinVideoThreadHooks final : public VideoThreadHooks
{
};

constinit BuiltinVideoThreadHooks s_BuiltinHooks;
constinit VideoThreadHooks* s_Hooks = nullptr;
} // namespace

VideoThreadHooks& GetVideoThreadHooks()
{
    if (s_Hooks == nullptr)
        s_Hooks = &s_BuiltinHooks;
    return *s_Hooks;
}

void SetVideoThreadHooks(VideoThreadHooks* hooks) { s_Hooks = hooks; }
} // namespace morix
