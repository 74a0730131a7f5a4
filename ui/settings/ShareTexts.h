#pragma once
// The shared-folder and rights dialogs' texts and checks that need no
// widget: the rights text of a row, the folder form's and the rights form's
// OK checks, and the share names that cannot travel on the wire.
// Pure functions; any thread.

#include <optional>
#include <string>

namespace velodar {

// Limits, in CP949 bytes (the path: in CP949 bytes where it has that form,
// else in UTF-8 bytes).
inline constexpr int kShareNameLimit = 20;
inline constexpr int kSharePathLimit = 255;
inline constexpr int kShareNoteLimit = 50;
inline constexpr int kRightsUserLimit = 20;
inline constexpr int kRightsDescLimit = 50;

// The start folder of the shared-folder picker: HKEY_CURRENT_USER
// "SOFTWARE\FileServer" value "PATH", created with the home folder when
// missing and never written with the user's choice.
inline constexpr const char* kPickerKey = "SOFTWARE\\FileServer";
inline constexpr const char* kPickerValue = "PATH";

// "탐색 " / "다운 " / "업 " / "성인 " for each set bit (browse, download,
// upload, adult), "---- " for each clear one.
std::string RightsText(int bits);
// The bits a rights text names (a field counts when its word appears).
int RightsFromText(const std::string& text);

// A folder as the folder dialog edits it.
struct CFolderFields {
    std::string name;
    std::string path;
    std::string note;
};

// The folder dialog's OK: trims blanks around the name (in *fields) and
// gives the message that keeps the dialog open, or nothing. Besides the
// backslash and the empty fields, a name that cannot be named on the wire
// is refused: "/" and ":" (path separators of the peers), control
// characters, "." and "..", and a name without a CP949 form.
std::optional<std::string> CheckFolderFields(CFolderFields* fields);

// The text without the blanks around it.
std::string TrimBlanks(const std::string& text);

// A rights row as the rights dialog edits it.
struct CRightsFields {
    std::string folder;
    std::string userId;
    std::string description;
    bool browse = true;
    bool download = true;
    bool upload = false;
    bool adult = false;
};
int RightsBits(const CRightsFields& fields);
void SetRightsBits(CRightsFields* fields, int bits);

// Messages of the page's folder and rights buttons.
inline constexpr const char* kFolderExistsText = "이름이나, 폴더는 추가되지 않습니다";
inline constexpr const char* kSelectFolderToDeleteText = "삭제할 폴더를 선택해 주세요!";
inline constexpr const char* kAskDeleteFolderText = "선택한 폴더를 정말로 삭제하시겠습니까?";
inline constexpr const char* kSelectFolderToChangeText = "변경할 폴더를 선택해 주세요!";
inline constexpr const char* kSelectFolderForRightsText =
    "사용자의 권한을 설정할 폴더를 위 폴더리스트에서 선택하세요!";
inline constexpr const char* kBrowseAddedOnAddText = "다운로드 권한 선택시 목록보기 권한도 함께 부여됩니다.";
inline constexpr const char* kBrowseAddedOnChangeText = "다운로드 권한 선택시  목록보기 권한도 함께 부여됩니다.";
inline constexpr const char* kUserExistsText = "이미 등록되어 있는 유저 입니다.";
inline constexpr const char* kSelectUserToRemoveText =
    "삭제하실 사용자를 선택하기 위해선 폴더 리스트를 먼저 선택하시고, 아이디를 선택해주세요1";
inline constexpr const char* kKeepOneRightText = "공유폴더에 1개이상의 권한이 있어야합니다";
inline constexpr const char* kAskRemoveRightText = "정말로 삭제하시겠습니까?";
inline constexpr const char* kSelectUserToChangeText = "변경할 사용자를 선택해 주세요!";
inline constexpr const char* kDatabaseBrokenText = "어플리케이션의 구성 요소가 파괴되었습니다";

// The folder dialog's own messages.
inline constexpr const char* kBackslashText = "다음의 특수기호는 사용할수 없습니다. \\ ";
inline constexpr const char* kNameOrPathMissingText = "폴더명 또는 폴더위치를 반드시 입력하세요!";
inline constexpr const char* kNameBadCharText = "다음의 특수기호는 사용할수 없습니다. / : (제어문자)";
inline constexpr const char* kNameDotsText = "폴더이름으로 . 이나 .. 은 사용할수 없습니다.";
inline constexpr const char* kNameNoWireFormText =
    "폴더이름에 다른 사용자에게 보낼수 없는 문자가 있습니다. 한글, 영문, 숫자로 적어 주세요.";
inline constexpr const char* kNameTooLongText = "폴더이름은 20바이트(한글 10자)까지 적을 수 있습니다.";
inline constexpr const char* kPathTooLongText = "공유경로가 너무 깁니다. 255바이트 이내의 폴더를 선택하세요.";
inline constexpr const char* kNoteTooLongText = "추가설명은 50바이트(한글 25자)까지 적을 수 있습니다.";

} // namespace velodar
