#include "ui/notes/NoteBoxPresenter.h"

#include <cstdio>
#include <ctime>

#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"

namespace velodar {

void CNoteBoxPresenter::Load() {
    m_rows.clear();
    std::vector<CStoredNote> notes;
    if (!CNoteStore::LoadAll(&notes))
        return;
    for (const CStoredNote& note : notes)
        m_rows.push_back({note.slot, note.sender, TimeText(note.arrivalTime), ListText(note.text), note.readFlag != 0});
}

int CNoteBoxPresenter::SlotOf(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return -1;
    return m_rows[static_cast<size_t>(row)].slot;
}

void CNoteBoxPresenter::DeleteRows(const std::vector<int>& rows) {
    // Slots first: the rows are the ones the user saw, not the reloaded ones.
    std::vector<int> slots;
    for (int row : rows)
        if (const int slot = SlotOf(row); slot >= 0)
            slots.push_back(slot);
    for (int slot : slots)
        CNoteStore::Delete(slot);
    Load();
}

void CNoteBoxPresenter::DeleteAll() {
    CNoteStore::DeleteAll();
    Load();
}

std::optional<CStoredNote> CNoteBoxPresenter::OpenRow(int row) {
    const int slot = SlotOf(row);
    if (slot < 0) {
        if (row >= 0)
            Load();
        return std::nullopt;
    }
    CStoredNote note;
    if (!CNoteStore::Read(slot, &note)) {
        Load();
        return std::nullopt;
    }
    return note;
}

void CNoteBoxPresenter::MarkRead(const CStoredNote& note) {
    CStoredNote now;
    // A note deleted or replaced meanwhile is left alone: rewriting it would
    // bring a deleted note back or overwrite a newer one.
    if (CNoteStore::Read(note.slot, &now) && now.sender == note.sender && now.arrivalTime == note.arrivalTime &&
        now.text == note.text && now.readFlag == 0) {
        now.readFlag = 1;
        CNoteStore::Write(now);
    }
    Load();
}

CNoteBoxChecks CNoteBoxPresenter::ChecksFromSettings() {
    return {g_nRecvMessage.load() != 1, g_nPopupMsg.load() == 1};
}

void CNoteBoxPresenter::StoreChecks(const CNoteBoxChecks& checks) {
    const int recv = checks.refuseNotes ? 0 : 1;
    const int popup = checks.notifyOnArrival ? 1 : 0;
    g_AppDatabase.SetRecvMessage(static_cast<uint32_t>(recv));
    g_AppDatabase.SetPopupMsg(static_cast<uint32_t>(popup));
    g_nRecvMessage = recv;
    g_nPopupMsg = popup;
}

std::string CNoteBoxPresenter::TimeText(std::int64_t arrivalTime) {
    const std::time_t t = static_cast<std::time_t>(arrivalTime);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min);
    return text;
}

std::string CNoteBoxPresenter::ListText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace velodar
