#pragma once
// The texts of the friend manager's two pages. The pages say some things
// differently (and a few fatal texts are spelt as the program always showed
// them), so each page's texts are one table, tested as such.

#include "ui/main/PageTexts.h"

#include <string>

namespace velodar {

enum EUserList : int {
    USERLIST_FRIENDS = 0, // table FriendList
    USERLIST_DENY = 1,    // table BlackList: the own file server refuses these users
};

struct CUserListTexts {
    const char* tabTitle;
    const char* alreadyListedPreset; // an add from another page's menu
    const char* alreadyListed;       // an add from the page's own button
    const char* deleteNoSelection;
    const char* changeNoSelection;
    const char* emptyList;
    const char* connectLoggedOutLog;
    const char* connectLoggedOutQuestion; // nullptr: the page only logs
    const char* fatalAddPreset;
    const char* fatalAdd;
    const char* fatalDelete;
    const char* fatalChange;
    // The list could not be read (or the file stayed held past the wait).
    const char* fatalRead;
};
const CUserListTexts& UserListTexts(EUserList list);

inline constexpr const char* kFriendManagerTitle = "친구 관리";
inline constexpr const char* kUserIdColumn = "사용자 ID";
inline constexpr const char* kDescriptionColumn = "설명";
inline constexpr int kUserIdColumnWidth = 80;
inline constexpr int kDescriptionColumnWidth = 130;
inline constexpr const char* kAddDialogTitle = "추가";
inline constexpr const char* kChangeDialogTitle = "변경";
inline constexpr const char* kUserIdLabel = "아이디";
inline constexpr const char* kDescriptionLabel = "설명 ";
inline constexpr const char* kEnterUserIdText = "아이디를 입력하고 확인을 누르세요";
// Longest ID and description, in CP949 bytes (as the tables and the wire
// hold them).
inline constexpr int kUserIdMaxBytes = 20;
inline constexpr int kDescriptionMaxBytes = 50;
inline constexpr const char* kConnectNotListedBox =
    "다음 유저의 서버정보가 리스트에 없습니다. 로그아웃중이거나 서버리스트를 갱신해보시면 서버정보를 받으실수도 있습니다";

} // namespace velodar
