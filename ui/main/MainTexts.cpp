/*
 * Builds the main window's status-bar, tray and event-log texts from plain values, using snprintf
 * into fixed buffers. It also holds two small counters with state: the free-space pane's tick
 * cycle and the current page. LogKindWord decides which log kinds are known, and both LogFileLine
 * and CLogRows::Accepts go through it.
 */
#include "ui/main/MainTexts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace velodar {
namespace {

std::string Format(const char* format, int value) {
    char text[128];
    // Negative counts clamp to 0; snprintf cuts the text at 127 bytes.
    std::snprintf(text, sizeof text, format, std::max(0, value));
    return text;
}

} // namespace

std::optional<std::string> ConnectionStateText(int state) {
    switch (state) {
    case 0: return std::string("서버에 연결 하시려면 \"[벨로다홈]->[서버 연결]\" 을 누르세요");
    case 2: return std::string("초기화 - 서버를 초기화 시키는중입니다..");
    default: return std::nullopt;
    }
}

std::string ServiceLineText(bool loggedIn, const std::string& userId, std::int64_t balance, bool restricted) {
    // The dereference holds because case 0 always returns a text.
    if (!loggedIn)
        return *ConnectionStateText(0);
    char text[256];
    std::snprintf(text, sizeof text,
                  restricted ? "서비스 중(%s) - 현재 포인트 : %" PRId64 ", 서버운영 제한"
                             : "서비스 중(%s) - 현재 포인트 : %" PRId64,
                  userId.c_str(), balance);
    return text;
}

std::string VisitorsPaneText(int visitors) { return Format("탐색:%d명", visitors); }
std::string UploadsPaneText(int sending) { return Format("업로드:%d명", sending); }
std::string DownloadsPaneText(int receiving) { return Format("다운로드:%d명", receiving); }

std::string TrayTipText(bool loggedIn, int visitors, int sending, int receiving) {
    if (!loggedIn)
        return "VELODAR - 오프라인";
    char text[128];
    std::snprintf(text, sizeof text, "VELODAR - 탐색:%d명, 업로드:%d명, 다운로드:%d명", std::max(0, visitors),
                  std::max(0, sending), std::max(0, receiving));
    return text;
}

std::string FreeSpacePaneText(const std::string& mountPoint, std::optional<std::uint64_t> bytesFree) {
    if (!bytesFree)
        return "(?)0.00G free";
    // Whole MiB, as a count of 1/1024 GiB.
    const double gib = static_cast<double>(*bytesFree >> 20) / 1024.0;
    char text[512];
    std::snprintf(text, sizeof text, "(%s)%.2fG free", mountPoint.c_str(), gib);
    return text;
}

bool CFreeSpaceTicks::Tick() {
    // Trace: counter 0 writes and becomes 1; counters 1 to 30 do not write; at 31 it resets to 0
    // and writes. So ticks 1, 32, 63 and so on write.
    if (m_counter > 30)
        m_counter = 0;
    const bool write = m_counter == 0;
    ++m_counter;
    return write;
}

const char* LogKindWord(int kind) {
    switch (kind) {
    case 1: return "운영";
    case 2: return "안내";
    case 4: return "주의";
    case 8: return "결재";
    default: return nullptr;
    }
}

int LogKindImage(int kind) {
    switch (kind) {
    case 1: return 0;
    case 2: return 1;
    // The images are not in bit order: 4 maps to image 3 and 8 to image 2.
    case 4: return 3;
    case 8: return 2;
    default: return -1;
    }
}

std::string LogFileLine(int kind, const std::string& text) {
    const char* word = LogKindWord(kind);
    // An unknown kind yields an empty line, not a line without its word.
    return word ? std::string(word) + "    " + text : std::string();
}

std::string LogTimeText(const std::tm& t) {
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

CLogRows::CResult CLogRows::Plan(int rowsNow, int kind, const std::string& text) {
    CResult r;
    // Cleared depends only on the row count, even for a rejected row: 101 rows and an unknown kind
    // give cleared true and added false.
    r.cleared = rowsNow > kClearAbove;
    r.added = Accepts(kind, text);
    return r;
}

bool CLogRows::Accepts(int kind, const std::string& text) { return LogKindWord(kind) != nullptr && !text.empty(); }

bool CPageSelector::Select(int page) {
    // An out-of-range page, or the current one, leaves m_current unchanged.
    if (page < 0 || page >= kPages || page == m_current)
        return false;
    m_current = page;
    return true;
}

} // namespace velodar
