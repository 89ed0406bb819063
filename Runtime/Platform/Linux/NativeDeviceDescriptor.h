#pragma once
// The members every SDL device's JSON descriptor starts with, in this order: "interface",
// "type", "product", "manufacturer", "serial", "version". Each device kind transfers these
// first, then its own members, through the JSON writer (which escapes every text).

#include "Foundation/Strings/String.h"

namespace morix
{
struct NativeDeviceDescriptor
{
    String interfaceName;
    String type;
    String product;
    String manufacturer;
    String serial;
    String version;

    template<class TransferFunction>
    void TransferCommon(TransferFunction& transfer)
    {
        transfer.Transfer(interfaceName, "interface");
        transfer.Transfer(type, "type");
        transfer.Transfer(product, "product");
        transfer.Transfer(manufacturer, "manufacturer");
        transfer.Transfer(serial, "serial");
        transfer.Transfer(version, "version");
    }
};
} // namespace morix
