// The texts of the friend manager's two pages as one table, spelt as the
// program always showed them.

#include "ui/friends/FriendTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace velodar;

namespace {

// S turns a null text into "(none)" so EXPECT_EQ compares two std::strings and never builds one
// from nullptr; the deny page's question is expected as nullptr, so S(nullptr) on both sides gives
// "(none)" == "(none)", and a page that did have a question would fail with its text shown against
// "(none)".
std::string S(const char* text) { return text ? text : "(none)"; }

} // namespace

// Each row pairs one page with one field of UserListTexts(list), read through its own accessor, so
// each page's value is pinned on its own even where both pages show the same text; a new field
// needs two rows, one per page.
TEST(FriendTextsTest, EachPagesTexts) {
    struct Case {
        EUserList list;
        const char* field;
        // A captureless lambda converts to this plain function pointer, which lets the accessors
        // sit in a const aggregate array.
        const char* (*get)(const CUserListTexts&);
        const char* expected;
    };
    // The expected strings are compared byte for byte, so where the two pages or two actions
    // differ by a word or a single character (tab, listed from a preset, delete, logged out,
    // question, fatal add, fatal delete), the row for each page carries its own spelling.
    const Case cases[] = {
        {USERLIST_FRIENDS, "tab", [](const CUserListTexts& t) { return t.tabTitle; }, "친구 목록"},
        {USERLIST_DENY, "tab", [](const CUserListTexts& t) { return t.tabTitle; }, "접근 거부자 목록"},
        {USERLIST_FRIENDS, "listed (preset)", [](const CUserListTexts& t) { return t.alreadyListedPreset; },
         "이미 등록된 아이디입니다."},
        {USERLIST_DENY, "listed (preset)", [](const CUserListTexts& t) { return t.alreadyListedPreset; },
         "등록된 아이디입니다."},
        {USERLIST_FRIENDS, "listed", [](const CUserListTexts& t) { return t.alreadyListed; }, "이미 등록된 아이디입니다."},
        {USERLIST_DENY, "listed", [](const CUserListTexts& t) { return t.alreadyListed; }, "이미 등록된 아이디입니다."},
        {USERLIST_FRIENDS, "delete", [](const CUserListTexts& t) { return t.deleteNoSelection; },
         "삭제할 아이디를 선택해 주세요!"},
        {USERLIST_DENY, "delete", [](const CUserListTexts& t) { return t.deleteNoSelection; }, "아이디를 선택해 주세요!"},
        {USERLIST_FRIENDS, "change", [](const CUserListTexts& t) { return t.changeNoSelection; }, "아이디를 선택해 주세요!"},
        {USERLIST_DENY, "change", [](const CUserListTexts& t) { return t.changeNoSelection; }, "아이디를 선택해 주세요!"},
        {USERLIST_FRIENDS, "empty", [](const CUserListTexts& t) { return t.emptyList; }, "리스트가 비어있습니다!"},
        {USERLIST_DENY, "empty", [](const CUserListTexts& t) { return t.emptyList; }, "리스트가 비어있습니다!"},
        {USERLIST_FRIENDS, "logged out", [](const CUserListTexts& t) { return t.connectLoggedOutLog; },
         "서버를 시작하지 않으면 업로드요청이 불가능합니다."},
        {USERLIST_DENY, "logged out", [](const CUserListTexts& t) { return t.connectLoggedOutLog; },
         "서버에 연결하지 않으면 업로드요청이 불가능합니다."},
        {USERLIST_FRIENDS, "question", [](const CUserListTexts& t) { return t.connectLoggedOutQuestion; },
         "서버에 접속되어 있지 않습니다. 접속하시겠습니까?"},
        {USERLIST_DENY, "question", [](const CUserListTexts& t) { return t.connectLoggedOutQuestion; }, nullptr},
        {USERLIST_FRIENDS, "fatal preset", [](const CUserListTexts& t) { return t.fatalAddPreset; }, "치맹적인 에러"},
        {USERLIST_DENY, "fatal preset", [](const CUserListTexts& t) { return t.fatalAddPreset; }, "치맹적인 에러"},
        {USERLIST_FRIENDS, "fatal add", [](const CUserListTexts& t) { return t.fatalAdd; }, "치맹적인"},
        {USERLIST_DENY, "fatal add", [](const CUserListTexts& t) { return t.fatalAdd; }, "치맹적인 에러"},
        {USERLIST_FRIENDS, "fatal delete", [](const CUserListTexts& t) { return t.fatalDelete; }, "치명적인 에라"},
        {USERLIST_DENY, "fatal delete", [](const CUserListTexts& t) { return t.fatalDelete; }, "치명적인 에러"},
        {USERLIST_FRIENDS, "fatal change", [](const CUserListTexts& t) { return t.fatalChange; }, "치명적인 에러"},
        {USERLIST_DENY, "fatal change", [](const CUserListTexts& t) { return t.fatalChange; }, "치명적인 에러"},
    };
    // The failure output streams the list's enum value and the field label, which is the only use
    // of field.
    for (const Case& c : cases)
        EXPECT_EQ(S(c.get(UserListTexts(c.list))), S(c.expected)) << c.list << " " << c.field;
}

// The manager's shared texts are narrow C strings, so EXPECT_STREQ compares them with the literals
// in the same source encoding.
TEST(FriendTextsTest, DialogTexts) {
    EXPECT_STREQ(kFriendManagerTitle, "친구 관리");
    EXPECT_STREQ(kUserIdColumn, "사용자 ID");
    EXPECT_STREQ(kDescriptionColumn, "설명");
    EXPECT_STREQ(kAddDialogTitle, "추가");
    EXPECT_STREQ(kChangeDialogTitle, "변경");
    EXPECT_STREQ(kEnterUserIdText, "아이디를 입력하고 확인을 누르세요");
    // The whole long sentence is compared, punctuation and missing final period included.
    EXPECT_STREQ(kConnectNotListedBox,
                 "다음 유저의 서버정보가 리스트에 없습니다. 로그아웃중이거나 서버리스트를 갱신해보시면 서버정보를 받으실수도 있습니다");
}
