/*
 * Answers the web engine's right-click menu texts in Korean. translate accepts only the context
 * "RenderViewContextMenuQt" and looks the English source text up in a fixed table by exact,
 * case-sensitive comparison. It returns an empty string for any other context, a null argument or
 * a text not in the table, which leaves that text to the other translators.
 */
#include "ui/web/WebMenuTexts.h"

#include <cstring>

namespace velodar {
namespace {

struct SMenuText {
    const char* source;
    const char* korean;
};

const SMenuText kMenuTexts[] = {
    {"Back", "뒤로"},
    {"Forward", "앞으로"},
    {"Reload", "새로 고침"},
    {"Cut", "잘라내기"},
    {"Copy", "복사"},
    {"Paste", "붙여넣기"},
    {"Undo", "실행 취소"},
    {"Redo", "다시 실행"},
    {"Select all", "모두 선택"},
    {"Paste and match style", "서식 없이 붙여넣기"},
    {"Open link in new window", "새 창에서 링크 열기"},
    {"Open link in new tab", "새 탭에서 링크 열기"},
    {"Copy link address", "링크 주소 복사"},
    {"Save link", "링크 저장"},
    {"Copy image", "이미지 복사"},
    {"Copy image address", "이미지 주소 복사"},
    {"Save image", "이미지 저장"},
    {"Copy media address", "미디어 주소 복사"},
    {"Show controls", "컨트롤 표시"},
    {"Loop", "반복"},
    {"Save media", "미디어 저장"},
    {"Inspect", "검사"},
    {"Exit full screen", "전체 화면 종료"},
    {"Save page", "페이지 저장"},
    {"View page source", "페이지 소스 보기"},
};

} // namespace

QString CWebMenuTexts::translate(const char* context, const char* sourceText, const char*, int) const {
    if (!context || !sourceText || std::strcmp(context, "RenderViewContextMenuQt") != 0)
        return {};
    // A linear scan in table order: the first exact match wins, so a source listed twice always
    // answers with its first Korean text.
    for (const SMenuText& text : kMenuTexts)
        if (std::strcmp(text.source, sourceText) == 0)
            return QString::fromUtf8(text.korean);
    return {};
}

} // namespace velodar
