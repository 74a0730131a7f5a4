/*
 * SetUp starts the service and adds three accounts, and TearDown stops it. Both login helpers
 * connect a RawClient to their server, send a kLogin packet, and skip every packet until a
 * kLoginAnswer with a one-byte payload. That byte is returned as a signed value, and any failure
 * along the way gives 1.
 */
#include "ServiceFixture.h"

#include "service/PasswordCipher.h"
#include "service/ServiceCodes.h"
#include "service/Wire.h"

namespace velodar::testservice {

void ServiceFixture::SetUp() {
    // A fatal failure here makes gtest skip the test body.
    ASSERT_TRUE(service.Start());
    service.AddUser("alice", "secret12", 1000);
    service.AddUser("bob", "pw-bob", 50);
    service.AddUser("carol", "pw-carol", 0);
}

void ServiceFixture::TearDown() {
    service.Stop();
}

int ServiceFixture::ListLogin(RawClient& client, const std::string& id, const std::string& password,
                              uint16_t tcpPort, uint16_t udpPort) {
    if (!client.Connect(service.Ports().list))
        return 1;
    LoginRecord rec;
    rec.version = 1;
    rec.userId = id;
    rec.password = password;
    rec.tcpPort = tcpPort;
    rec.udpPort = udpPort;
    rec.title = "title of " + id;
    if (!client.SendPacket(code::kLogin, BuildLoginRecord(rec, kDefaultPassPhrase)))
        return 1;
    Packet answer;
    if (!client.RecvPacketWithCode(code::kLoginAnswer, &answer) || answer.payload.size() != 1)
        return 1;
    // The int8_t cast turns a byte such as 0xFF into -1.
    return static_cast<int8_t>(answer.payload[0]);
}

int ServiceFixture::CashLogin(RawClient& client, const std::string& id, const std::string& password) {
    if (!client.Connect(service.Ports().cash))
        return 1;
    WireWriter w;
    // The id and password go as fixed-width text fields of 20 and 12 bytes.
    w.Text(id, 20);
    w.Text(password, 12);
    if (!client.SendPacket(code::kLogin, w.Take()))
        return 1;
    Packet answer;
    if (!client.RecvPacketWithCode(code::kLoginAnswer, &answer) || answer.payload.size() != 1)
        return 1;
    return static_cast<int8_t>(answer.payload[0]);
}

// Four bytes in WireWriter's byte order.
std::vector<uint8_t> U32Bytes(uint32_t v) {
    WireWriter w;
    w.U32(v);
    return w.Take();
}

} // namespace velodar::testservice
