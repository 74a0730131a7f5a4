/*
 * Runs the history dialog's read and clear of the stored browse list through a CBusySteps that
 * wraps the given runner, or the shared waiting runner when none is given. Load reads into a
 * vector shared with its end, and the end copies the IDs, sets Read() and Unread(), reports the
 * rows and then the held message. Clear deletes the list and, when that ends in time, runs Load
 * again.
 */
#include "ui/login/HistoryPresenter.h"

#include "engine/browse/BrowseHistory.h"
#include "ui/login/LoginTexts.h"
#include "ui/settings/HeldFileSteps.h"

#include <vector>

namespace velodar {

// The busy wrapper's flag is ignored: any change of its waiting state is passed on, and Busy()
// asks it directly.
CHistoryPresenter::CHistoryPresenter(IDatabaseSteps* steps)
    : m_busy(std::make_unique<CBusySteps>(steps ? *steps : CWaitingDatabaseSteps::Shared(),
                                          [this](bool) {
                                              if (onBusyChanged)
                                                  onBusyChanged();
                                          })) {}

CHistoryPresenter::~CHistoryPresenter() = default;

bool CHistoryPresenter::Busy() const { return m_busy->Waiting(); }

void CHistoryPresenter::Load() {
    auto ids = std::make_shared<std::vector<std::string>>();
    // Example: Load twice gives seq 1 and 2; when the first read ends late, m_reads is already 2,
    // so its stale result is dropped.
    const unsigned seq = ++m_reads;
    m_busy->Run(
        [ids] {
            ids->clear();
            // A missing or malformed value is an empty history.
            if (ReadBrowseHistory(ids.get()) != 1)
                ids->clear();
        },
        kRegistryStepBoundMs,
        [this, ids, seq](bool ok) {
            if (seq != m_reads)
                return;
            m_userIds.clear();
            m_unread = !ok;
            m_read = ok;
            if (ok)
                for (const std::string& id : *ids)
                    m_userIds.append(QString::fromStdString(id));
            // The list shows what it knows before the box says why.
            if (onRowsChanged)
                onRowsChanged();
            if (!ok && onHeld)
                onHeld(kHistoryHeldReadText);
        });
}

void CHistoryPresenter::Clear() {
    m_busy->Run([] { ClearBrowseHistory(); }, kRegistryStepBoundMs, [this](bool ok) {
        if (!ok) {
            // Nothing was deleted: the list stays as it was.
            if (onHeld)
                onHeld(kHistoryHeldClearText);
            return;
        }
        Load();
    });
}

} // namespace velodar
