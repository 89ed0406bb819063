#pragma once
// A filter property's two calls: the getter reads the field, the setter stores it and updates
// the filter's unit at once (the filter's own setter); no clamping here.

#define MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(klass, property, Name)                                                                          \
    float klass##_get_##property(MonoObject* self) { return This<klass>(self).Get##Name(); }                                               \
    void klass##_set_##property(MonoObject* self, float value) { This<klass>(self).Set##Name(value); }
