#pragma once
// Little helpers to build and read payloads: little-endian integers, fixed
// text fields zero-filled behind shorter text, bytes copied as they are.
// WireReader keeps a failure flag that stays set once a read ran past the
// end, so a handler checks once after reading all its fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velodar::testservice {

class WireWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I8(int8_t v) { U8(static_cast<uint8_t>(v)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    // `text` cut to `width` bytes (no terminator when full), zero-filled behind.
    void Text(const std::string& text, size_t width);
    void Bytes(const uint8_t* data, size_t size) { m_bytes.insert(m_bytes.end(), data, data + size); }
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }

    const std::vector<uint8_t>& Data() const { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

class WireReader {
public:
    WireReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit WireReader(const std::vector<uint8_t>& bytes) : WireReader(bytes.data(), bytes.size()) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int8_t I8() { return static_cast<int8_t>(U8()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int64_t I64() { return static_cast<int64_t>(U64()); }
    // A fixed field of `width` bytes read up to its first zero byte.
    std::string Text(size_t width);
    std::vector<uint8_t> Bytes(size_t count);

    bool Ok() const { return !m_failed; }
    size_t Remaining() const { return m_failed ? 0 : m_size - m_pos; }

private:
    const uint8_t* Take(size_t count);

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};

} // namespace velodar::testservice
