#pragma once
// The settings dialog's fixed texts and the small rules of its pages that
// need no widget: the random server descriptions and their generator, the
// users lists' items and index rules, the radio groups' mapping to stored
// values, the port text, and the limits that count CP949 bytes.
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/WireLength.h"

namespace velodar {

// The page captions, in the sheet's order.
inline constexpr const char* kSettingsTitle = "환경 설정";
inline constexpr const char* kPageCaptions[4] = {"필수 설정", "접속 설정", "전송 설정", "공지 설정"};

// The six categories of the essential page ("DataGroup" 0..5).
inline constexpr const char* kCategoryNames[6] = {"동영상", "이미지", "음악", "유틸리티", "게임", "기타"};
inline constexpr int kDefaultCategory = 5;

// Limits, in CP949 bytes.
inline constexpr int kServerNameLimit = 50;
inline constexpr int kNoticeLimit = 1999;

// The folder pickers' title.
inline constexpr const char* kChooseFolderTitle = "경로를 선택해 주십시오.";

// The random descriptions (index = the random number modulo 20); row 16
// carries the service's web domain, an installation setting.
std::string RandomDescription(int index, const std::string& webDomain);
// The web domain as row 16 shows it: the host of the web site, in capitals.
std::string WebDomainForDescription(const std::string& webHostUrl);

// The window thread's pseudo-random generator, never seeded: every run
// offers the same sequence (descriptions 1, 7, 14, 0, 9 first).
class CUiRandom {
public:
    // 0..32767.
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state = 1;
};
// The one generator of the window thread.
CUiRandom& UiRandom();

// The users lists: items " 1 명" .. "50 명", sorted as text, so the item
// for n users has index n - 1.
inline constexpr int kUsersItems = 50;
std::string UsersItemText(int users);
// The item a stored MAXDOWN/MAXUP selects: -1 (no item) for 50 or more, 5
// for a value that is negative as a signed number.
int UsersIndexFromStored(std::uint32_t stored);
// What a selection stores: 5 when nothing is selected.
std::uint32_t UsersStoredFromIndex(int index);

// The port text as atoi reads it: leading blanks, an optional sign, the
// digits up to the first other character; 0 without digits. Out-of-range
// numbers saturate at the int limits, as strtol does. Stored as typed
// (a negative number as its unsigned form): the login refuses a port the
// listener cannot open.
std::uint32_t PortFromText(const std::string& text);
std::string PortText(std::uint32_t stored);

// The transfer page's radio groups: the button a stored value selects, and
// the value a checked button stores.
int ContinueRecvButton(std::uint32_t stored);   // 1101, 1102, 1103
std::uint32_t ContinueRecvValue(int button);
int ServerRecvButton(std::uint32_t stored);     // 1108, 1107
std::uint32_t ServerRecvValue(int button);
int TempFileButton(std::uint32_t stored);       // 1111, 1112
std::uint32_t TempFileValue(int button);
int ExistFileButton(std::uint32_t stored);      // 1109, 1110
std::uint32_t ExistFileValue(int button);

// The OK checks of texts the settings cannot keep: the description and the
// notice must have a CP949 form (a description without one would be cut at
// its first such character when read back; a notice without one cannot be
// sent to visitors), and the notice must fit the stored limit. The message
// to show, or nothing when the text is fine.
std::optional<std::string> CheckServerDescription(const std::string& text);
std::optional<std::string> CheckNoticeText(const std::string& text);

// Messages of the pages.
inline constexpr const char* kIndexRefreshText = "목록의 갱신합니다.";
inline constexpr const char* kIndexRefreshLoggedOutText = "[서버연결]과 함께 목록이 갱신될것입니다.";
inline constexpr const char* kPreviewNeedsCheckText = "[접속자에게 공지내용 보여주기] 옵션을 체크하세요";
// OK with a download folder that is gone or cannot be written.
inline constexpr const char* kDownloadFolderUnwritableText =
    "다운로드 폴더에 파일을 저장할 수 없습니다. 폴더가 없거나 쓰기 권한이 없습니다. [폴더변경]에서 다른 폴더를 "
    "선택해 주세요.";
// Another process held "registry.db" for longer than the settings wait:
// the page's values are not shown (and not saved), or OK saved nothing for
// sure and the dialog stays open with what the user set.
inline constexpr const char* kRegistryHeldReadText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 이 페이지의 설정을 읽지 못했습니다. 잠시 후 설정을 다시 "
    "열어 주세요.";
inline constexpr const char* kRegistryHeldSaveText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 설정을 저장하지 못했습니다. 잠시 후 [확인]을 다시 눌러 "
    "주세요.";
// A check box or slider of a window that writes its setting at once, when
// another process held "registry.db" for longer than the registry's wait:
// the change holds for this run but is not kept.
inline constexpr const char* kRegistryHeldChangeText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 바꾼 설정을 저장하지 못했습니다. 이번 실행에만 "
    "적용됩니다. 잠시 후 다시 바꿔 주세요.";
// A window's setting it reads when it opens, when another process held
// "registry.db" for longer than the registry's wait: the default is shown.
inline constexpr const char* kRegistryHeldWindowReadText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 설정을 읽지 못했습니다. 기본값으로 보여 줍니다.";

// ---- The start's and the login's settings, when another process held
// "registry.db" for longer than the registry's wait.
// The login dialog opened without what is stored: its fields are empty for
// the person to fill, and nothing stored is replaced unless they change it.
inline constexpr const char* kRegistryHeldLoginReadText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 저장된 아이디와 로그인 설정을 읽지 못했습니다. 아이디와 "
    "비밀번호를 직접 입력해 주세요.";
// The login's ID and choices were not stored; the login itself goes on.
inline constexpr const char* kRegistryHeldLoginSaveText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 아이디와 로그인 설정을 저장하지 못했습니다. 로그인은 그대로 "
    "진행합니다.";
// The start could not tell whether to log in by itself: the login dialog opens.
inline constexpr const char* kRegistryHeldAutoLoginText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 자동 로그인 설정을 읽지 못했습니다. 로그인 창을 엽니다.";
// The splash could not read the port to probe: the start goes on without the probe.
inline constexpr const char* kRegistryHeldProbePortText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 포트 설정을 읽지 못했습니다. 연결 상태를 확인하지 않고 "
    "시작합니다.";

} // namespace velodar

namespace velodar {

// ---- When another process held "velodar.dat" for longer than the
// windows' wait (the file is busy, not broken: the program goes on).
// A list could not be read: it stays empty and disabled, and is read again
// when its window or page is opened again.
inline constexpr const char* kDatabaseHeldReadText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 목록을 읽지 못했습니다. 잠시 후 창을 다시 열어 "
    "주세요.";
// A change the person confirmed was not stored (nothing of it): its dialog
// opens again with what they entered, for [확인] once more or 취소.
inline constexpr const char* kDatabaseHeldChangeText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 변경을 저장하지 못했습니다. 잠시 후 [확인]을 다시 "
    "눌러 주세요.";
// A window closed while a change the person confirmed still waits.
inline constexpr const char* kDatabaseHeldLeaveText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 변경을 아직 저장하지 못했습니다. 저장하지 않고 "
    "닫을까요?";
// A deletion was not done; the row stays.
inline constexpr const char* kDatabaseHeldDeleteText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 삭제하지 못했습니다. 잠시 후 다시 삭제해 주세요.";
// The illegal-share scan could not read the shared folders: nothing was
// scanned.
inline constexpr const char* kDatabaseHeldScanText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 공유 폴더 목록을 읽지 못해 검색하지 않았습니다. "
    "잠시 후 [검색 시작]을 다시 눌러 주세요.";

// The illegal-share scan while another process holds "velodar.dat": the
// shared folders it walks are not read yet.
inline constexpr const char* kDatabaseHeldScanWaitText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 공유 폴더 목록을 기다리는 중입니다. 검색은 목록을 "
    "읽은 뒤 시작됩니다.";

// The notes box, when another process held "registry.db" for longer than
// the registry's wait: the notes could not be read (the list says nothing
// about what is stored), or a delete or the read mark was not done.
inline constexpr const char* kNotesHeldReadText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 쪽지를 읽지 못했습니다. 잠시 후 쪽지함을 다시 열어 "
    "주세요.";
inline constexpr const char* kNotesHeldChangeText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 쪽지를 지우거나 읽음으로 표시하지 못했습니다. 잠시 후 "
    "다시 해 주세요.";

} // namespace velodar
