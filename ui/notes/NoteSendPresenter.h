#pragma once
// The rules of the note dialog, without a widget: its look in each mode,
// the test at opening, and what the send button does with the two texts.
//
// The limits count CP949 bytes, as the wire does: 20 for the recipient's ID
// field and 200 for the text. A note that the list session refuses (a text
// without a CP949 form, no connection to queue it on) keeps the dialog open
// with its message, so the user never takes an unsent note for sent.

#include <functional>
#include <optional>
#include <string>

namespace velodar {

enum ENoteMode : int {
    NOTE_NEW = 0,
    NOTE_ANSWER = 1,
    NOTE_SHOW = 2,
};

inline constexpr const char* kNoteNotConnectedText =
    "서버에 연결되지 않았습니다. 서버에 연결후 쪽지보내기가 가능합니다";
inline constexpr const char* kNoteNoUserIdText = "유저 아이디을 입력하세요";
inline constexpr const char* kNoteNoTextText = "내용을 입력하세요";
inline constexpr const char* kNoteBadInputText = "잘못된 값의 입력";

struct CNoteSendLook {
    std::string caption;
    bool readOnly = false;
    bool sendShown = true;
    bool answerShown = false;
    enum EFocus { FocusDefault, FocusUserId, FocusText } focus = FocusDefault;
};

// How a press of the send button ends.
struct CNoteSendOutcome {
    bool close = false;  // the dialog ends (sent, or show mode)
    std::string message; // a box to show while the dialog stays
};

class CNoteSendPresenter {
public:
    static constexpr int kMaxUserIdBytes = 20;
    static constexpr int kMaxTextBytes = 200;
    // Hands a note to the list session: 0 queued, -1 refused.
    using CSender = std::function<int(const std::string& userId, const std::string& text)>;

    static CNoteSendLook Look(int mode);
    // The message when the dialog may not open (writing while logged out);
    // nullopt when it opens.
    static std::optional<std::string> OpeningRefusal(int mode, bool loggedIn);
    // The send button (or Enter in the ID edit) with the edits' texts.
    static CNoteSendOutcome Send(int mode, const std::string& userId, const std::string& text,
                                 const CSender& sender);
    // The sender of the program: the list session of the process.
    static CSender ListSessionSender();
    // Blanks (space, tab, line breaks) off both ends.
    static std::string Trim(const std::string& text);
    // Line breaks go as CR LF, as every reader of notes expects them (the
    // notes box shows each as a blank); the limit counts both bytes.
    static std::string WireLineBreaks(const std::string& text);
};

} // namespace velodar
