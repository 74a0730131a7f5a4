/*
 * Converts between the 115-byte login record and LoginRecord. Fields are read and written in their
 * fixed order through WireReader and WireWriter, except the two ports, which this file handles
 * itself, high byte first.
 */
#include "service/LoginRecord.h"

#include "service/PasswordCipher.h"
#include "service/Wire.h"

namespace velodar::testservice {

namespace {

// High byte first: the bytes 1F 90 give 0x1F90, that is 8080.
uint16_t NetworkOrder16(const std::vector<uint8_t>& two) {
    return static_cast<uint16_t>((two[0] << 8) | two[1]);
}

void PutNetworkOrder16(WireWriter& w, uint16_t v) {
    w.U8(static_cast<uint8_t>(v >> 8));
    w.U8(static_cast<uint8_t>(v));
}

} // namespace

bool ParseLoginRecord(const std::vector<uint8_t>& payload, LoginRecord* out) {
    // An exact size is required, so a record with trailing bytes is refused just as a short one
    // is.
    if (payload.size() != kLoginRecordSize)
        return false;
    WireReader r(payload);
    LoginRecord rec;
    rec.version = r.U32();
    rec.userId = r.Text(20);
    rec.passwordField = r.Bytes(12);
    // The text is cut again from the 12 raw bytes, so both the bytes as sent and the password text
    // stay available for the cipher check.
    rec.password = WireReader(rec.passwordField).Text(12);
    rec.cipherField = r.Bytes(12);
    rec.tcpPort = NetworkOrder16(r.Bytes(2));
    rec.udpPort = NetworkOrder16(r.Bytes(2));
    rec.dataGroup = r.U8();
    rec.title = r.Text(50);
    rec.powerMode = r.U32();
    rec.udpReachable = r.U32();
    rec.udpResponseMs = r.I32();
    if (!r.Ok())
        return false;
    *out = std::move(rec);
    return true;
}

std::vector<uint8_t> BuildLoginRecord(const LoginRecord& rec, const std::string& passPhrase) {
    WireWriter w;
    w.U32(rec.version);
    w.Text(rec.userId, 20);
    WireWriter field;
    field.Text(rec.password, 12);
    w.Bytes(field.Data().data(), 12);
    // A cipherField of exactly 12 bytes is sent as given, so a test can send a field that does not
    // match; any other size is replaced by the password field enciphered with the pass phrase.
    if (rec.cipherField.size() == 12)
        w.Bytes(rec.cipherField.data(), 12);
    else
        w.Bytes(ApplyPasswordCipher(passPhrase, field.Data()).data(), 12);
    PutNetworkOrder16(w, rec.tcpPort);
    PutNetworkOrder16(w, rec.udpPort);
    w.U8(rec.dataGroup);
    w.Text(rec.title, 50);
    w.U32(rec.powerMode);
    w.U32(rec.udpReachable);
    w.I32(rec.udpResponseMs);
    return w.Take();
}

} // namespace velodar::testservice
