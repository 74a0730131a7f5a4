#pragma once
// A running test service with three accounts, and helpers that log raw
// clients in.

#include "RawClient.h"
#include "service/TestService.h"

#include <gtest/gtest.h>

namespace velodar::testservice {

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects `client` to the list server and sends a login record for
    // `id`/`password` (TCP port `tcpPort`, UDP `udpPort`); returns the status
    // byte of the answer, or 1 when no answer came.
    int ListLogin(RawClient& client, const std::string& id, const std::string& password, uint16_t tcpPort = 4001,
                  uint16_t udpPort = 4002);
    // The same against the cash server.
    int CashLogin(RawClient& client, const std::string& id, const std::string& password);

    TestService service;
};

std::vector<uint8_t> U32Bytes(uint32_t v);

} // namespace velodar::testservice
