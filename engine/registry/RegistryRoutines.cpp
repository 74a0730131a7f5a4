/*
 * Wraps the process's CRegistry singleton in one-call routines. Each routine opens or creates the
 * key, performs one value operation and turns the registry's result code into 1 or 0. The writes
 * share SetValue. The DWORD reads share ReadDWORD, which sorts the outcome into a value, no DWORD,
 * or a failure of the store. That lets RegGetDWORDDefault write its default only when the value
 * itself is missing or of the wrong kind.
 */
#include "engine/registry/RegistryRoutines.h"

#include <cstring>

namespace velodar {

// HKEY is only an int alias here, and the roots are passed straight to CRegistry. These asserts
// keep the two numberings equal.
static_assert(HKEY_LOCAL_MACHINE == CRegistry::kLocalMachine);
static_assert(HKEY_CURRENT_USER == CRegistry::kCurrentUser);

namespace {

constexpr uint32_t kExistsBufferSize = 1024;

bool OpenOrCreate(HKEY root, const char* subKey, CRegKey* key) {
    return CRegistry::Instance().CreateKey(root, subKey, key) == REG_OK;
}

int SetValue(HKEY root, const char* subKey, const char* name, uint32_t type, const void* data,
             uint32_t length) {
    CRegKey key;
    if (!OpenOrCreate(root, subKey, &key))
        return 0;
    return CRegistry::Instance().SetValue(key, name, type, data, length) == REG_OK ? 1 : 0;
}

} // namespace

int RegSetDWORD(HKEY root, const char* subKey, const char* name, uint32_t value) {
    // The bytes are laid out low first: 0x12345678 is stored as 78 56 34 12, the order ReadDWORD
    // reassembles.
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 24)};
    return SetValue(root, subKey, name, REG_DWORD, bytes, sizeof bytes);
}

int RegSetString(HKEY root, const char* subKey, const char* name, const char* text) {
    if (!text)
        return 0;
    // strlen leaves out the terminator. The check guards the narrowing to the registry's 32-bit
    // length.
    size_t length = std::strlen(text);
    if (length > UINT32_MAX)
        return 0;
    return SetValue(root, subKey, name, REG_SZ, text, static_cast<uint32_t>(length));
}

int RegSetBinary(HKEY root, const char* subKey, const char* name, const void* data,
                 uint32_t length) {
    return SetValue(root, subKey, name, REG_BINARY, data, length);
}

int RegQueryData(HKEY root, const char* subKey, const char* name, void* buffer, uint32_t* length) {
    if (!length)
        return 0;
    CRegKey key;
    if (!OpenOrCreate(root, subKey, &key))
        return 0;
    return CRegistry::Instance().QueryValue(key, name, nullptr, buffer, length) == REG_OK ? 1 : 0;
}

namespace {

// What a DWORD read found: the value, nothing that is a DWORD (missing, of
// another type or length), or a failure of the file itself (held by
// another process, unreadable), which tells nothing about the value.
enum class EDwordRead { Value, NoDword, Failed };

EDwordRead ReadDWORD(HKEY root, const char* subKey, const char* name, uint32_t* out) {
    CRegKey key;
    if (!OpenOrCreate(root, subKey, &key))
        return EDwordRead::Failed;
    unsigned char bytes[4] = {};
    uint32_t type = 0;
    uint32_t length = sizeof bytes;
    // REG_MORE_DATA means the stored value is longer than four bytes, so it is treated like a
    // missing value, not like a failure of the store.
    const long result = CRegistry::Instance().QueryValue(key, name, &type, bytes, &length);
    if (result == REG_NOT_FOUND || result == REG_MORE_DATA)
        return EDwordRead::NoDword;
    if (result != REG_OK)
        return EDwordRead::Failed;
    // A shorter value would leave the upper bytes to chance, a longer one
    // cannot be read at all: either way it is no DWORD.
    if (type != REG_DWORD || length != sizeof bytes)
        return EDwordRead::NoDword;
    *out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return EDwordRead::Value;
}

} // namespace

int RegGetDWORD(HKEY root, const char* subKey, const char* name, uint32_t* out) {
    if (!out)
        return 0;
    return ReadDWORD(root, subKey, name, out) == EDwordRead::Value ? 1 : 0;
}

int RegGetDWORDDefault(HKEY root, const char* subKey, const char* name, uint32_t* out,
                       uint32_t defaultValue) {
    if (!out)
        return 0;
    switch (ReadDWORD(root, subKey, name, out)) {
    case EDwordRead::Value:
        return 1;
    case EDwordRead::Failed:
        // The file failed, not the value: writing the default now (the file
        // may be let go between the two) would replace a stored choice.
        return 0;
    case EDwordRead::NoDword:
        break;
    }
    // The value is read back after the write rather than copied from defaultValue, so *out holds
    // what the registry now stores.
    if (!RegSetDWORD(root, subKey, name, defaultValue))
        return 0;
    return RegGetDWORD(root, subKey, name, out);
}

bool RegValueExists(HKEY root, const char* subKey, const char* name) {
    // The buffer only receives the bytes; its size is what makes larger values count as absent.
    unsigned char buffer[kExistsBufferSize];
    uint32_t length = sizeof buffer;
    return RegQueryData(root, subKey, name, buffer, &length) == 1;
}

int RegDeleteValue(HKEY root, const char* subKey, const char* name) {
    CRegKey key;
    if (!OpenOrCreate(root, subKey, &key))
        return 0;
    return CRegistry::Instance().DeleteValue(key, name) == REG_OK ? 1 : 0;
}

int RegEnumValueNames(HKEY root, const char* subKey, std::vector<std::string>* names) {
    if (!names)
        return 0;
    // The list is cleared before the key is opened, so a failure leaves it empty rather than
    // holding the caller's old names.
    names->clear();
    CRegKey key;
    if (!OpenOrCreate(root, subKey, &key))
        return 0;
    return CRegistry::Instance().EnumValueNames(key, names) == REG_OK ? 1 : 0;
}

int RegQueryType(HKEY root, const char* subKey, const char* name, uint32_t* type) {
    if (!type)
        return 0;
    CRegKey key;
    if (!OpenOrCreate(root, subKey, &key))
        return 0;
    // No buffer is passed, so only the type and size are asked for. length starts at zero as the
    // size of the absent buffer.
    uint32_t found = 0;
    uint32_t length = 0;
    if (CRegistry::Instance().QueryValue(key, name, &found, nullptr, &length) != REG_OK)
        return 0;
    *type = found;
    return 1;
}

} // namespace velodar
