#pragma once
// Links of the program's URL scheme "vel://": a pointer to a user's server
// or to one file on it, passed around as plain text or as an HTML anchor.
//
//   server link: vel://|server|<user ID>|/
//   file link:   vel://|file|<user ID>|<folder path>|<file name>|<size>|/
//
// Blanks of the folder path and the file name are written as "*". Texts are
// UTF-8; the user ID is cut to 20 and the folder path and file name to 260
// wire (CP949) bytes, never inside a character.
//
// No state; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velodar {

class CUserServerLink;
class CFileLink;

class CLink {
public:
    virtual ~CLink() = default;
    // 0 for a server link, 1 for a file link.
    virtual int GetType() const = 0;
    virtual CUserServerLink* AsServerLink() { return nullptr; }
    virtual CFileLink* AsFileLink() { return nullptr; }
};

class CUserServerLink : public CLink {
public:
    explicit CUserServerLink(std::string_view userId);
    int GetType() const override { return 0; }
    CUserServerLink* AsServerLink() override { return this; }
    const std::string& GetUserId() const { return m_userId; }

private:
    std::string m_userId;
};

class CFileLink : public CLink {
public:
    static constexpr size_t kMaxUserIdBytes = 20;
    static constexpr size_t kMaxPathBytes = 260;

    // The texts as the link writes them: "*" becomes a blank again.
    CFileLink(std::string_view userId, std::string_view folderPath, std::string_view fileName, int64_t size);
    int GetType() const override { return 1; }
    CFileLink* AsFileLink() override { return this; }

    const std::string& GetUserId() const { return m_userId; }
    const std::string& GetFolderPath() const { return m_folderPath; }
    const std::string& GetFileName() const { return m_fileName; }
    int64_t GetSize() const { return m_size; }

private:
    std::string m_userId;
    std::string m_folderPath;
    std::string m_fileName;
    int64_t m_size;
};

// The parsed link, or nullptr for a text that is no link of the scheme (the
// scheme and kind are compared without regard to letter case). A file link
// whose size is negative or not a decimal number is no link.
std::unique_ptr<CLink> ParseLink(const char* text);
// For a text that would be a file link but for a size of decimal digits
// beyond a 64-bit size: its file name as the link would carry it (so the
// refusal can name it). Nothing for any other text.
std::optional<std::string> OversizedFileLinkName(const char* text);

std::string MakeServerLink(std::string_view userId);
// "<A HREF=...>ID의 서버</A> ": the user ID is escaped for HTML in the text
// and in the target, so it cannot add markup.
std::string MakeServerLinkHtml(std::string_view userId);
std::string MakeFileLink(std::string_view userId, std::string_view folderPath, std::string_view fileName,
                         int64_t size);
// The file link as the anchor's target and the file name (blanks kept) as
// its text, both escaped for HTML.
std::string MakeFileLinkHtml(std::string_view userId, std::string_view folderPath, std::string_view fileName,
                             int64_t size);

// "&", "<", ">", '"' and "'" as character references.
std::string HtmlEscape(std::string_view text);

bool IsHexDigit(char c);
// Every "%" with two hexadecimal digits becomes the byte they give; the rest
// is copied unchanged.
std::string UrlUnescape(std::string_view text);
// What a link from outside (command line, a second instance) goes through
// before ParseLink: UrlUnescape, then every remaining "%7c" becomes "|".
std::string PrepareOutsideLink(std::string_view text);

} // namespace velodar
