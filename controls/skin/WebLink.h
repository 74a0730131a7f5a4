#pragma once
// Following the links of the labels. Only http and https addresses with a
// host are handed to the desktop's browser (QDesktopServices, xdg-open): a
// label's text may come from a server, and any other scheme (file:, a
// program's own handler, a bare command) could start something on this
// machine. Results keep the old convention: above 32 success, else an
// error code whose text HyperlinkErrorText gives.

#include <QString>
#include <QUrl>
#include <functional>

namespace velodar {

constexpr int kLinkOpened = 33;
// No program opens such a link here (refused scheme, or no browser).
constexpr int kLinkNoAssociation = 31;

struct WebLink {
    using Opener = std::function<bool(const QUrl&)>;

    static bool IsOpenable(const QString& link);
    // Window thread. kLinkOpened or kLinkNoAssociation.
    static int Open(const QString& link);
    // Replaces the desktop's browser (tests watch what would be opened);
    // an empty opener returns to QDesktopServices.
    static void SetOpener(Opener opener);
};

// Text of an error code of a failed link, in the program's words, e.g. 31
// (nothing here opens the address: no browser, or a refused scheme);
// codes outside the table name their number.
QString HyperlinkErrorText(int code);
// What a label's box says before that text.
inline constexpr const char* kHyperlinkFailedText = "링크를 열 수 없습니다:";

} // namespace velodar
