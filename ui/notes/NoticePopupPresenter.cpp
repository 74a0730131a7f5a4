#include "ui/notes/NoticePopupPresenter.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "engine/store/AppDatabase.h"

namespace velodar {
namespace {

std::string LowerScheme(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding; false on a broken escape.
bool PercentDecode(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            *out += in[i];
            continue;
        }
        // Example: "%41" gives 4 * 16 + 1 = 65; a trailing "%4" has no low digit, so low is -1 and
        // decoding fails.
        const int high = i + 1 < in.size() ? HexValue(in[i + 1]) : -1;
        const int low = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        *out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

} // namespace

CNoticePopupPresenter::CNoticePopupPresenter(std::string token) : m_token(std::move(token)) {}

std::string CNoticePopupPresenter::PageHtml(const std::string& text) {
    std::string html = "<html>";
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR LF pair becomes <br>; a lone CR or LF is copied as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            html += "<br>";
            ++i;
        } else {
            html += text[i];
        }
    }
    return html;
}

std::string CNoticePopupPresenter::CountdownText(int seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%d초 후 자동으로 닫힙니다.", seconds);
    return text;
}

bool CNoticePopupPresenter::Tick(std::string* label) {
    // The tick that reaches kCountdownSeconds closes instead of labelling, so the last label shown
    // reads 1.
    ++m_ticks;
    if (m_ticks >= kCountdownSeconds)
        return true;
    if (label)
        *label = CountdownText(kCountdownSeconds - m_ticks);
    return false;
}

CNoticeDecision CNoticePopupPresenter::WebLink(const std::string& url) const {
    const std::string scheme = LowerScheme(url);
    if (scheme == "http" || scheme == "https")
        return {ENoticeNavigation::OpenBrowser, url};
    return {};
}

CNoticeDecision CNoticePopupPresenter::Navigation(const std::string& url, bool mainFrame, bool linkClick) {
    const std::string scheme = LowerScheme(url);
    // The first main-frame data URL loads, once; m_loaded makes every later one fall under the
    // click rules.
    if (!m_loaded && mainFrame && scheme == "data") {
        m_loaded = true;
        return {ENoticeNavigation::Load, {}};
    }
    // Frames never load, and only a click of the user leads anywhere.
    if (!mainFrame || !linkClick)
        return {};
    if (scheme == "vel") {
        // Example: with token T, "vel:T:abc%20d" decodes to "abc d"; an empty token or any other
        // prefix is refused.
        const std::string prefix = "vel:" + m_token + ":";
        if (m_token.empty() || url.compare(0, prefix.size(), prefix) != 0)
            return {};
        std::string link;
        // A broken escape or an empty decoded link leads nowhere.
        if (!PercentDecode(url.substr(prefix.size()), &link) || link.empty())
            return {};
        return {ENoticeNavigation::ProgramLink, link};
    }
    return WebLink(url);
}

CNoticeDecision CNoticePopupPresenter::NewWindow(const std::string& url, bool userInitiated) const {
    // Only a request the user started can reach the browser, and then only for http or https.
    if (!userInitiated)
        return {};
    return WebLink(url);
}

std::string CNoticePopupPresenter::ClickScript() const {
    // The raw attribute, since the browser cannot parse a program link into
    // an address; only a trusted click of the main button counts.
    return "document.addEventListener('click', function (e) {"
           "  if (!e.isTrusted || e.button !== 0) return;"
           "  var node = e.target;"
           "  while (node && !(node.tagName && node.tagName.toLowerCase() === 'a')) node = node.parentNode;"
           "  if (!node || !node.getAttribute) return;"
           "  var raw = node.getAttribute('href') || '';"
           "  if (!/^\\s*vel:\\/\\//i.test(raw)) return;"
           "  e.preventDefault(); e.stopPropagation();"
           "  window.location.href = 'vel:" +
        m_token +
        ":' + encodeURIComponent(raw.trim());"
        "}, true);";
}

CAutoCloseSetting::CAutoCloseSetting(IDatabaseSteps& steps, int boundMs) : m_steps(steps), m_boundMs(boundMs) {}

void CAutoCloseSetting::Read(std::function<void(bool on, bool held)> read) {
    // Shared by the step and its end, because the step runs first and the end reads what it left;
    // it starts at 1, so on is the fallback.
    auto value = std::make_shared<std::uint32_t>(1);
    m_steps.Run(
        [value] {
            // The default stays when the registry failed otherwise.
            std::uint32_t stored = 1;
            g_AppDatabase.GetAutoCloseNote(&stored);
            *value = stored;
        },
        m_boundMs, [value, read = std::move(read)](bool ok) {
            if (read)
                read(ok ? *value != 0 : true, !ok);
        });
}

void CAutoCloseSetting::Store(bool on, std::function<void()> notSaved) {
    // Only the latest wish is kept: while a write runs, a later Store only updates wanted, and the
    // running write's end starts the next write.
    m_writes->wanted = on ? 1 : 0;
    if (!m_writes->writing)
        Write(m_steps, m_boundMs, m_writes, std::move(notSaved));
}

void CAutoCloseSetting::Write(IDatabaseSteps& steps, int boundMs, std::shared_ptr<CWrites> writes,
                              std::function<void()> notSaved) {
    // The value is taken now, so the end can tell whether a newer wish arrived meanwhile.
    const int value = writes->wanted;
    writes->writing = true;
    // The runner outlives the ends it delivers, so the end may use it.
    steps.Run([value] { g_AppDatabase.SetAutoCloseNote(static_cast<std::uint32_t>(value)); }, boundMs,
              [&steps, boundMs, writes, value, notSaved](bool ok) {
                  writes->writing = false;
                  // On failure the chain stops and the latest wish is not written; notSaved
                  // reports it.
                  if (!ok) {
                      if (notSaved)
                          notSaved();
                      return;
                  }
                  // Example: Store(false) and then Store(true) during that write: the write of 0
                  // ends with wanted 1, so a write of 1 follows.
                  if (writes->wanted != value)
                      Write(steps, boundMs, writes, notSaved);
              });
}

} // namespace velodar
