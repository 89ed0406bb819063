#pragma once
// The body readers as templates over their handler, for the receive path whose handler is a
// concrete class: the calls per message then inline instead of going through WireBodyHandler.
// Behaviour, checks and log lines are ReadCurrentBody's and ReadLegacyBody's (WireFormat.h), which
// are these over the interface. Handler has AcceptReliableId, NoteAckDue and ProcessMessage as
// WireBodyHandler does.

#include "Modules/MNET/Protocol/WireFormat.h"

namespace morix::mnet
{
// The lines of a malformed body and of a channel beyond the connection's.
void LogMalformedBody();
void LogBodyChannel(int channelId);

template<class Handler>
WireBodyResult ReadCurrentBodyWith(const uint8_t* body, size_t size, uint8_t highestChannelId, Handler& handler)
{
    const uint8_t* cursor = body;
    size_t left = size;
    size_t elementLength = 0;
    for (;;)
    {
        cursor += elementLength;
        left -= elementLength;
        elementLength = 0;
        bool combined = false;
        if (left == 0)
            return kWireBodyOk;
        if (left == 1)
        {
            LogMalformedBody();
            return kWireBodyMalformed;
        }
        if (cursor[0] == kEnvelopeByte)
        {
            cursor += 1;
            left -= 1;
            size_t lengthSize = 1;
            uint16_t envelopeLength = cursor[0];
            if (envelopeLength & 0x80)
            {
                if (left < 2)
                {
                    LogMalformedBody();
                    return kWireBodyMalformed;
                }
                envelopeLength = static_cast<uint16_t>(((cursor[0] & 0x7F) << 8) | cursor[1]);
                lengthSize = 2;
            }
            cursor += lengthSize;
            left -= lengthSize;
            if (envelopeLength < 2 || envelopeLength > left)
            {
                LogMalformedBody();
                return kWireBodyMalformed;
            }
            const bool accepted = handler.AcceptReliableId(ReadU16(cursor));
            handler.NoteAckDue();
            // An accepted envelope's messages follow as ordinary elements; another is skipped whole.
            elementLength = accepted ? 2 : envelopeLength;
            continue;
        }
        if (cursor[0] == kCombinedByte)
        {
            combined = true;
            cursor += 1;
            left -= 1;
        }
        if (left < 2)
        {
            LogMalformedBody();
            return kWireBodyMalformed;
        }
        const uint8_t channelId = cursor[0];
        // Checked after a combined prefix too, so 254 and 255 never reach channel lookup.
        if (channelId > highestChannelId)
        {
            LogBodyChannel(channelId);
            return kWireBodyBadChannel;
        }
        size_t headerSize = 2;
        uint16_t length = cursor[1];
        if (length & 0x80)
        {
            if (left < 3)
            {
                LogMalformedBody();
                return kWireBodyMalformed;
            }
            length = static_cast<uint16_t>(((cursor[1] & 0x7F) << 8) | cursor[2]);
            headerSize = 3;
        }
        if (length > left - headerSize)
        {
            LogMalformedBody();
            return kWireBodyMalformed;
        }
        handler.ProcessMessage(channelId, cursor + headerSize, length, combined);
        elementLength = headerSize + length;
    }
}

template<class Handler>
WireBodyResult ReadLegacyBodyWith(const uint8_t* body, size_t size, uint8_t highestChannelId, Handler& handler)
{
    const uint8_t* cursor = body;
    size_t left = size;
    while (left > 2)
    {
        const uint8_t channelId = cursor[0];
        const uint16_t field = ReadU16(cursor + 1);
        const uint16_t length = field & 0x7FFF;
        const bool combined = (field >> 15) != 0;
        if (channelId > highestChannelId)
        {
            LogBodyChannel(channelId);
            return kWireBodyBadChannel;
        }
        if (length < kLegacyMessageHeaderSize || length > left)
        {
            LogMalformedBody();
            return kWireBodyMalformed;
        }
        handler.ProcessMessage(channelId, cursor + kLegacyMessageHeaderSize, static_cast<uint16_t>(length - kLegacyMessageHeaderSize),
                               combined);
        cursor += length;
        left -= length;
    }
    if (left != 0)
    {
        LogMalformedBody();
        return kWireBodyMalformed;
    }
    return kWireBodyOk;
}
} // namespace morix::mnet
