#include "ui/login/HistoryPresenter.h"

#include "engine/browse/BrowseHistory.h"

#include <string>
#include <vector>

namespace velodar {

void CHistoryPresenter::Load() {
    m_userIds.clear();
    std::vector<std::string> ids;
    if (ReadBrowseHistory(&ids) != 1)
        return;
    for (const std::string& id : ids)
        m_userIds.append(QString::fromStdString(id));
}

bool CHistoryPresenter::Clear() {
    const bool cleared = ClearBrowseHistory() == 1;
    Load();
    return cleared;
}

} // namespace velodar
