#include "platform/text/Cp949.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace velodar {

namespace {

// One converter per direction and thread: an iconv_t holds shift state and
// must not be shared between threads, and opening one per call is costly.
class CConverter {
public:
    CConverter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~CConverter() {
        if (Valid())
            iconv_close(m_cd);
    }
    CConverter(const CConverter&) = delete;
    CConverter& operator=(const CConverter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; false on any byte sequence the source
    // encoding rejects or any character the target cannot hold.
    bool Convert(std::string_view in, std::string* out) {
        out->clear();
        if (!Valid())
            return false;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (in.empty())
            return true;
        std::string buf(in.size() * 2 + 8, '\0');
        char* inp = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        size_t used = 0;
        while (inLeft > 0) {
            char* outp = buf.data() + used;
            size_t outLeft = buf.size() - used;
            size_t rc = iconv(m_cd, &inp, &inLeft, &outp, &outLeft);
            used = buf.size() - outLeft;
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno != E2BIG)
                return false; // EILSEQ: bad or unmappable; EINVAL: cut sequence
            buf.resize(buf.size() * 2);
        }
        buf.resize(used);
        *out = std::move(buf);
        return true;
    }

private:
    iconv_t m_cd;
};

CConverter& ToCp949() {
    thread_local CConverter conv("CP949", "UTF-8");
    return conv;
}

CConverter& ToUtf8() {
    thread_local CConverter conv("UTF-8", "CP949");
    return conv;
}

// Bytes of the CP949 character that starts with this byte. Only valid for
// bytes our own encoder produced: ASCII or a lead byte 0x81..0xFE.
size_t Cp949CharBytes(unsigned char lead) {
    return lead >= 0x81 && lead <= 0xFE ? 2 : 1;
}

// Bytes of the UTF-8 sequence announced by this lead byte (1 for a stray
// continuation byte, so a walk always advances; the converter rejects it).
size_t Utf8CharBytes(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

bool Utf8ToCp949(std::string_view utf8, std::string* out) {
    return ToCp949().Convert(utf8, out);
}

bool Cp949ToUtf8(std::string_view cp949, std::string* out) {
    return ToUtf8().Convert(cp949, out);
}

std::string Cp949ToUtf8Replacing(std::string_view cp949) {
    std::string whole;
    if (Cp949ToUtf8(cp949, &whole))
        return whole;
    std::string out;
    std::string piece;
    size_t i = 0;
    while (i < cp949.size()) {
        const auto lead = static_cast<unsigned char>(cp949[i]);
        const size_t step = i + 1 < cp949.size() ? Cp949CharBytes(lead) : 1;
        if (Cp949ToUtf8(cp949.substr(i, step), &piece)) {
            out += piece;
            i += step;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

int PutFixedField(char* field, size_t size, std::string_view utf8) {
    if (size > 0)
        std::memset(field, 0, size);
    std::string cp;
    if (!Utf8ToCp949(utf8, &cp))
        return -1;
    size_t cut = 0;
    while (cut < cp.size()) {
        size_t step = Cp949CharBytes(static_cast<unsigned char>(cp[cut]));
        if (cut + step > size)
            break;
        cut += step;
    }
    if (cut > 0)
        std::memcpy(field, cp.data(), cut);
    return static_cast<int>(cut);
}

bool GetFixedField(const char* field, size_t size, std::string* utf8) {
    if (size == 0) {
        utf8->clear();
        return true;
    }
    const void* zero = std::memchr(field, 0, size);
    size_t len = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
    return Cp949ToUtf8(std::string_view(field, len), utf8);
}

int Cp949Length(std::string_view utf8) {
    std::string cp;
    if (!Utf8ToCp949(utf8, &cp))
        return -1;
    return static_cast<int>(cp.size());
}

std::string TruncateCp949(std::string_view utf8, size_t maxBytes) {
    std::string cp;
    bool whole = Utf8ToCp949(utf8, &cp);
    if (whole && cp.size() <= maxBytes)
        return std::string(utf8);

    // Character by character: ASCII is one CP949 byte and every other
    // character that has a CP949 form is two.
    size_t pos = 0;
    size_t bytes = 0;
    while (pos < utf8.size()) {
        unsigned char lead = static_cast<unsigned char>(utf8[pos]);
        size_t len = Utf8CharBytes(lead);
        if (pos + len > utf8.size())
            break;
        size_t cpLen = 1;
        if (lead >= 0x80) {
            if (whole)
                cpLen = 2;
            else if (Utf8ToCp949(utf8.substr(pos, len), &cp))
                cpLen = cp.size();
            else
                break;
        }
        if (bytes + cpLen > maxBytes)
            break;
        bytes += cpLen;
        pos += len;
    }
    return std::string(utf8.substr(0, pos));
}

} // namespace velodar
