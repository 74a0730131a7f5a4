// The funnel: a request made while another runs (as a click inside a
// question's event loop would) waits and runs after it, in order.

#include "ui/main/TransferFunnel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velodar;

TEST(TransferFunnelTest, RequestsMadeDuringARequestRunAfterItInOrder) {
    CTransferFunnel funnel;
    std::vector<std::string> order;
    funnel.Submit([&] {
        order.push_back("first starts");
        EXPECT_TRUE(funnel.Busy());
        funnel.Submit([&] {
            order.push_back("second");
            funnel.Submit([&] { order.push_back("fourth"); });
        });
        funnel.Submit([&] { order.push_back("third"); });
        EXPECT_EQ(funnel.Waiting(), 2u);
        order.push_back("first ends");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"first starts", "first ends", "second", "third", "fourth"}));
    EXPECT_FALSE(funnel.Busy());
    EXPECT_EQ(funnel.Waiting(), 0u);
    // Idle again: the next request runs at once.
    funnel.Submit([&] { order.push_back("fifth"); });
    EXPECT_EQ(order.back(), "fifth");
}
