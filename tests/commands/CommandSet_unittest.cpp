#include "commands/CodeNames.h"
#include "commands/CommandSet.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace commands;

TEST(CommandSet, a_record_reads_back_little_endian_from_its_bytes)
{
    // The wire is little-endian; so is every machine this builds for, and the
    // packed structs are read straight from the decompressed bytes.
    const unsigned char bytes[12] = { 12, 0, 0, 0, 0x04, 0x02, 0, 0, 0x39, 0x30, 0, 0 };
    CmdHeader header;
    std::memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.dwSize, 12u);
    EXPECT_EQ(header.wCmd, CMD_SRV_GO_BACK);
    EXPECT_EQ(header.wFlags, 0u);
    EXPECT_EQ(header.dwObjID, 12345u);
}

TEST(CommandSet, every_code_has_its_own_name)
{
    EXPECT_EQ(CodeName(CMD_SRV_CREATE), "CMD_SRV_CREATE");
    EXPECT_EQ(CodeName(CMD_CLIENT_JS_SEASONGAME), "CMD_CLIENT_JS_SEASONGAME");
    EXPECT_EQ(CodeName(999), "unknown");
}
