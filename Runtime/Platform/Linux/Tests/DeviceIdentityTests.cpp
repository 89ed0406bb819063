#include "Runtime/Platform/Linux/DeviceIdentity.h"

#include <gtest/gtest.h>
#include <systemd/sd-id128.h>

#include <cstring>
#include <fstream>
#include <string>

#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/String.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Hex(const sd_id128_t& id)
{
    char text[SD_ID128_STRING_MAX];
    return sd_id128_to_string(id, text);
}

sd_id128_t ApplicationID()
{
    sd_id128_t id;
    std::memcpy(id.bytes, kPlayerApplicationID, sizeof id.bytes);
    return id;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// libsystemd derives the same app-specific form from the machine's ID. A root without
// "/etc/machine-id" (a bare container) takes the second file, else the interface digest.
TEST(DeviceIdentity, IdentifierIsSystemdsAppSpecificMachineID)
{
    sd_id128_t machine;
    if (sd_id128_get_machine(&machine) != 0)
    {
        String fromSecondFile;
        const char* second = "/var/lib/dbus/machine-id";
        if (DeviceIdentifierFromMachineIDFiles(second, second, fromSecondFile))
            EXPECT_STREQ(GetDeviceUniqueIdentifier(), fromSecondFile.c_str());
        else
            EXPECT_STREQ(GetDeviceUniqueIdentifier(), GetInterfaceAddressDigest());
        return;
    }
    sd_id128_t expected;
    ASSERT_EQ(sd_id128_get_machine_app_specific(ApplicationID(), &expected), 0);
    const std::string identifier = GetDeviceUniqueIdentifier();
    EXPECT_EQ(identifier, Hex(expected));
    EXPECT_EQ(identifier.size(), 32u);
    // The confidential machine ID itself never comes out.
    EXPECT_NE(identifier, Hex(machine));
    EXPECT_EQ(GetDeviceUniqueIdentifier(), GetDeviceUniqueIdentifier());
}

// Expected values written out with Python's hmac module: HMAC-SHA-256 over the application ID,
// keyed with the ID's 16 bytes (32 hex digits, either case) or with any other text's own bytes,
// the first 16 bytes with the version-4 bits.
TEST(DeviceIdentity, MachineIDTextsOfEveryForm)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"3d1219c7c4c5404aa6d2a48fadfda4a4\n", "048f988382f04053b54975f1fdc0ef16"},
        {" \t3D1219C7C4C5404AA6D2A48FADFDA4A4\r\n", "048f988382f04053b54975f1fdc0ef16"},
        {"not a machine id\n", "24b98e83d71848dcbbe2c8b97409029e"},
        {"3d1219c7c4c5404aa6d2a48fadfda4a", "a2d5b2b74a7949ff8e3cca61010a9015"}, // 31 digits: a text
        {"", ""},
        {" \t\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(DeviceIdentifierFromMachineIDText(String(c.text)).c_str(), c.expected) << c.text;
}

TEST(DeviceIdentity, SecondFileIsReadWhenTheFirstIsMissing)
{
    test::TempFolder folder;
    const std::string first = folder.Join("machine-id");
    const std::string second = folder.Join("dbus-machine-id");
    Write(second, "3d1219c7c4c5404aa6d2a48fadfda4a4\n");
    String identifier("untouched");
    ASSERT_TRUE(DeviceIdentifierFromMachineIDFiles(first.c_str(), second.c_str(), identifier));
    EXPECT_EQ(identifier, DeviceIdentifierFromMachineIDText(String("3d1219c7c4c5404aa6d2a48fadfda4a4")));
    Write(first, "\n");
    ASSERT_TRUE(DeviceIdentifierFromMachineIDFiles(first.c_str(), second.c_str(), identifier));
    EXPECT_TRUE(identifier.empty());

    String unchanged("untouched");
    EXPECT_FALSE(DeviceIdentifierFromMachineIDFiles(folder.Join("a").c_str(), folder.Join("b").c_str(), unchanged));
    EXPECT_EQ(unchanged, "untouched");
}

TEST(DeviceIdentity, DigestsMatchTheirStandardVectors)
{
    uint8_t md5[16];
    ComputeMD5("", 0, md5);
    EXPECT_EQ(std::string(BytesToHex(md5, 16).c_str()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(std::string(ComputeSHA1Hex("", 0).c_str()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(std::string(ComputeSHA1Hex("abc", 3).c_str()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// An independent walk of the same kernel queries (Python's ioctl) gives the same MD5.
TEST(DeviceIdentity, InterfaceDigestCoversTheHardwareRecordsInTheKernelsOrder)
{
    const char* script = "/usr/bin/python3 -c '"
                         "import socket,fcntl,struct,array,hashlib\n"
                         "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                         "b=array.array(\"B\",bytes(40*8192))\n"
                         "n=struct.unpack(\"iL\",fcntl.ioctl(s.fileno(),0x8912,struct.pack(\"iL\",len(b),b.buffer_info()[0])))[0]\n"
                         "m=hashlib.md5()\n"
                         "for i in range(0,n,40):\n"
                         " r=bytes(b[i:i+40])\n"
                         " f=struct.unpack(\"H\",fcntl.ioctl(s.fileno(),0x8913,r)[16:18])[0]\n"
                         " if f & ~8 == 0: continue\n"
                         " m.update(fcntl.ioctl(s.fileno(),0x8927,r)[16:32])\n"
                         "print(m.hexdigest(),end=\"\")'";
    FILE* pipe = popen(script, "r");
    ASSERT_NE(pipe, nullptr);
    char expected[64] = {};
    const size_t read = std::fread(expected, 1, sizeof expected - 1, pipe);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(read, 32u);
    String digest;
    ASSERT_TRUE(ComputeInterfaceAddressDigest(digest));
    EXPECT_STREQ(digest.c_str(), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
