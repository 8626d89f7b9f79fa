// The virtual slots of IVDPC and IVDPCCallBack keep their order: code built
// elsewhere calls through them by position. Under the Itanium C++ ABI a
// pointer to a virtual member function holds 1 + the slot's byte offset.
#include "channel/IVDPC.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace vanduProcClient;

namespace {

template <typename Member> std::ptrdiff_t SlotOf(Member pMember)
{
    static_assert(sizeof pMember == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &pMember, sizeof words);
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

} // namespace

TEST(InterfaceLayout, the_endpoint_operations_sit_in_their_fixed_slots)
{
    EXPECT_EQ(SlotOf(&IVDPC::Init), 0);
    EXPECT_EQ(SlotOf(&IVDPC::SendData), 1);
    EXPECT_EQ(SlotOf(&IVDPC::Release), 2);
    EXPECT_EQ(SlotOf(&IVDPC::SetUserData), 3);
    EXPECT_EQ(SlotOf(&IVDPC::SetTimeouts), 4);
    EXPECT_EQ(SlotOf(&IVDPC::SetKeepOnLoss), 5);
    EXPECT_EQ(SlotOf(&IVDPCCallBack::OnRecv), 0);
}
