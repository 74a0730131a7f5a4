/*
 * Holds one fixed text table for each user list; UserListTexts returns the deny table for
 * USERLIST_DENY and the friend table for any other value.
 */
#include "ui/friends/FriendTexts.h"

namespace velodar {

namespace {

const CUserListTexts kFriends = {
    "친구 목록",
    "이미 등록된 아이디입니다.",
    "이미 등록된 아이디입니다.",
    "삭제할 아이디를 선택해 주세요!",
    "아이디를 선택해 주세요!",
    "리스트가 비어있습니다!",
    "서버를 시작하지 않으면 업로드요청이 불가능합니다.",
    "서버에 접속되어 있지 않습니다. 접속하시겠습니까?",
    "치맹적인 에러",
    "치맹적인",
    "치명적인 에라",
    "치명적인 에러",
    "치명적인 에러",
};

// The eighth entry is null here, where the friend table has a question, so a reader of that field
// gets no text for the deny list.
const CUserListTexts kDeny = {
    "접근 거부자 목록",
    "등록된 아이디입니다.",
    "이미 등록된 아이디입니다.",
    "아이디를 선택해 주세요!",
    "아이디를 선택해 주세요!",
    "리스트가 비어있습니다!",
    "서버에 연결하지 않으면 업로드요청이 불가능합니다.",
    nullptr,
    "치맹적인 에러",
    "치맹적인 에러",
    "치명적인 에러",
    "치명적인 에러",
    "치명적인 에러",
};

} // namespace

const CUserListTexts& UserListTexts(EUserList list) { return list == USERLIST_DENY ? kDeny : kFriends; }

} // namespace velodar
