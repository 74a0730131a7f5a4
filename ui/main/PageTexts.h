#pragma once
// Texts that several pages show alike: the logged-out question and log line
// before a browse, and the line for a server the list does not hold.

namespace velodar {

inline constexpr const char* kNotLoggedInBrowseLog = "서버를 시작하지 않으면 접속요청이 불가능합니다.";
inline constexpr const char* kNotLoggedInQuestion = "서버에 접속되어 있지 않습니다. 접속하시겠습니까?";
inline constexpr const char* kServerNotListedLog =
    "요청하신 서버정보가 리스트에 없습니다. 서버리스트를 갱신해보시면 서버정보를 받으실수도 있습니다.";

} // namespace velodar
