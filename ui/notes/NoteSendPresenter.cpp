/*
 * Decides, without any widget, how the note dialog looks in each mode, whether it may open, and
 * what a send does with the typed ID and text. Send trims both texts and turns the text's line
 * breaks into CR LF. It then checks that neither is empty and that their CP949 byte lengths fit
 * the limits, and only then hands the note to the CSender. Only a sender result of 0 or more
 * closes the dialog.
 */
#include "ui/notes/NoteSendPresenter.h"

#include "engine/session/ListSession.h"
#include "platform/text/Cp949.h"
#include "platform/text/LineBreaks.h"

namespace velodar {

CNoteSendLook CNoteSendPresenter::Look(int mode) {
    CNoteSendLook look;
    if (mode == NOTE_SHOW) {
        look.caption = "쪽지 보기";
        look.readOnly = true;
        look.sendShown = false;
        look.answerShown = true;
        look.focus = CNoteSendLook::FocusDefault;
        return look;
    }
    look.caption = "쪽지 보내기";
    // The answer mode focuses the text, since its recipient is already given; the new mode, and
    // any other mode but show, focuses the ID.
    look.focus = mode == NOTE_ANSWER ? CNoteSendLook::FocusText : CNoteSendLook::FocusUserId;
    return look;
}

std::optional<std::string> CNoteSendPresenter::OpeningRefusal(int mode, bool loggedIn) {
    if (mode != NOTE_SHOW && !loggedIn)
        return std::string(kNoteNotConnectedText);
    return std::nullopt;
}

std::string CNoteSendPresenter::Trim(const std::string& text) {
    const char* const blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    // Example: "  ab \n" gives first 2 and last 3, so substr(2, 2) returns "ab".
    return text.substr(first, last - first + 1);
}

std::string CNoteSendPresenter::WireLineBreaks(const std::string& text) { return CrLfLineBreaks(text); }

CNoteSendOutcome CNoteSendPresenter::Send(int mode, const std::string& userId, const std::string& text,
                                          const CSender& sender) {
    if (mode == NOTE_SHOW)
        return {true, {}};
    const std::string id = Trim(userId);
    // The text is trimmed before its breaks become CR LF, so breaks at either end never count
    // against the byte limit.
    const std::string body = WireLineBreaks(Trim(text));
    if (id.empty())
        return {false, kNoteNoUserIdText};
    if (body.empty())
        return {false, kNoteNoTextText};
    const int idBytes = Cp949Length(id);
    const int textBytes = Cp949Length(body);
    // A negative length is refused the same way as one over its limit.
    if (idBytes < 0 || idBytes > kMaxUserIdBytes || textBytes < 0 || textBytes > kMaxTextBytes)
        return {false, kNoteBadInputText};
    // A missing sender counts as a refusal, so the dialog stays open with its message.
    if (!sender || sender(id, body) < 0)
        return {false, kNoteBadInputText};
    return {true, {}};
}

CNoteSendPresenter::CSender CNoteSendPresenter::ListSessionSender() {
    return [](const std::string& userId, const std::string& text) {
        CListSession* session = g_pListSession;
        return session ? session->SendNote(userId, text) : -1;
    };
}

} // namespace velodar
