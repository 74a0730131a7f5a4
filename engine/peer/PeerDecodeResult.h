#pragma once
// The outcome of decoding one received peer payload: ok, or bad with a
// reason. Decoders never read beyond the payload; a bad result leaves the
// output unspecified, so the caller must not use it.

namespace velodar {

enum class EPeerDecodeError {
    None,
    Truncated, // a field or a declared length reaches beyond the payload
    WrongSize, // a fixed-size message with more or fewer bytes
    TooLong,   // a declared length above its limit
    BadText,   // a text whose bytes are not CP949
    BadValue,  // a field outside the values the message allows
};

class CPeerDecodeResult {
public:
    static CPeerDecodeResult Ok() { return CPeerDecodeResult(EPeerDecodeError::None, ""); }
    static CPeerDecodeResult Bad(EPeerDecodeError error, const char* reason) {
        return CPeerDecodeResult(error, reason);
    }

    bool IsOk() const { return m_error == EPeerDecodeError::None; }
    explicit operator bool() const { return IsOk(); }
    EPeerDecodeError Error() const { return m_error; }
    // A short English reason for the session's own diagnostics.
    const char* Reason() const { return m_reason; }
    // A length over its bound and a length reaching beyond the payload are
    // handled alike by the server (a request it never answers).
    bool IsOverBound() const {
        return m_error == EPeerDecodeError::Truncated || m_error == EPeerDecodeError::TooLong;
    }

private:
    CPeerDecodeResult(EPeerDecodeError error, const char* reason) : m_error(error), m_reason(reason) {}

    EPeerDecodeError m_error;
    const char* m_reason;
};

} // namespace velodar
