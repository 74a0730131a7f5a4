#pragma once
// The fixed texts, ids and web paths of the start-up and connect dialogs.
// Control ids stay as named constants so the dialogs and their tests speak
// of the same controls.

namespace velodar {

// The splash picture ("JPG" resource) and its probe poll.
inline constexpr int kSplashPictureId = 403;
inline constexpr int kSplashProbeTimerId = 1234;
inline constexpr int kSplashProbeTickMs = 500;
// Probed instead of the LISTENPORT setting while AUTOPORT is on.
inline constexpr unsigned short kSplashAutoProbePort = 7296;

// The login dialog.
inline constexpr const char* kLoginTitle = "로그인";
inline constexpr int IDC_LOGIN_USERID = 1051;
inline constexpr int IDC_LOGIN_PASSWORD = 1052;
inline constexpr int IDC_LOGIN_REMEMBER = 1044;
inline constexpr int IDC_LOGIN_AUTOLOGIN = 1045;
inline constexpr int IDC_LOGIN_LINKS = 1143;
inline constexpr const char* kLoginRememberText = "아이디/비밀번호 기억";
inline constexpr const char* kLoginAutoLoginText = "프로그램 시작시 자동 로그인";
inline constexpr const char* kLoginOkText = "로그인";
inline constexpr const char* kLoginNoUserIdText = "사용자 ID를 입력해 주세요!";
inline constexpr const char* kLoginNoPasswordText = "사용자 패스워드를 입력해 주세요!";
// The label under the fields: a question for newcomers and two links that the
// dialog handles itself (APP: commands, never a browser).
inline constexpr const char* kLoginLinksHtml =
    "아직 홈페이지의 회원이 아니신가요?<BR>"
    "<A HREF=APP:REGISTERY><FONT COLOR=#0000FF>회원가입하기</FONT></A>  "
    "<A HREF=APP:GO_HOME><FONT COLOR=#0000FF>홈으로 이동</FONT></A>";
inline constexpr const char* kLoginCommandRegister = "REGISTERY";
inline constexpr const char* kLoginCommandHome = "GO_HOME";
// The web site's pages the two links open on the home page.
inline constexpr const char* kRegisterWebPath = "/home.php?f=member01";
inline constexpr const char* kHomeWebPath = "/";

// The login-wait dialog's text control.
inline constexpr int IDC_LOGINWAIT_TEXT = 1083;
// The same dialog while the start waits for "registry.db", which another
// process holds.
inline constexpr const char* kStartRegistryWaitText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있습니다. 설정을 읽을 수 있을 때까지 기다리는 중입니다...";

// The history dialog.
inline constexpr const char* kHistoryTitle = "히스토리 관리";
inline constexpr int IDC_HISTORY_LIST = 1161;
inline constexpr int IDC_HISTORY_CONNECT = 1064;
inline constexpr int IDC_HISTORY_CLEAR = 1164;
inline constexpr int IDC_HISTORY_CLOSE = 1063;
inline constexpr const char* kHistoryConnectText = "연결";
inline constexpr const char* kHistoryClearText = "초기화";
inline constexpr const char* kHistoryCloseText = "닫기";
inline constexpr int kHistoryIconId = 396;
// What the list says while it cannot show the stored history: it waits for
// "registry.db", which another process holds, or that read gave up.
inline constexpr const char* kHistoryWaitingText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 히스토리를 읽을 수 있을 때까지 기다리는 중입니다...";
inline constexpr const char* kHistoryUnreadText = "히스토리를 읽지 못했습니다. 창을 다시 열어 주세요.";
// Another process held "registry.db" for longer than the registry's wait:
// the history was not read (the list says nothing of what is stored), or
// 초기화 deleted nothing.
inline constexpr const char* kHistoryHeldReadText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 히스토리 목록을 읽지 못했습니다. 잠시 후 창을 다시 열어 "
    "주세요.";
inline constexpr const char* kHistoryHeldClearText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 히스토리를 지우지 못했습니다. 잠시 후 [초기화]를 다시 "
    "눌러 주세요.";

} // namespace velodar
