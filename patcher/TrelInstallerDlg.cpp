#include "patcher/TrelInstallerDlg.h"

#include "engine/core/EngineTiming.h"
#include "engine/update/Sha256.h"
#include "engine/update/UpdateVersions.h"
#include "engine/util/DownloadFile.h"
#include "patcher/PatchProgressCtrl.h"
#include "patcher/PatcherSteps.h"
#include "patcher/PatcherTexts.h"
#include "platform/os/ProgramFolder.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace velodar {

namespace {

constexpr int kTimerMs = 50;

QPixmap MakeBanner() {
    QPixmap pm(360, 64);
    QPainter p(&pm);
    QLinearGradient g(0, 0, pm.width(), 0);
    g.setColorAt(0, QColor(24, 64, 140));
    g.setColorAt(1, QColor(90, 150, 220));
    p.fillRect(pm.rect(), g);
    QFont f = p.font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(kPatcherTitle));
    return pm;
}

QIcon MakeIcon() {
    QPixmap pm(32, 32);
    pm.fill(QColor(24, 64, 140));
    QPainter p(&pm);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(16, 6, 16, 24);
    p.drawLine(8, 16, 16, 24);
    p.drawLine(24, 16, 16, 24);
    return QIcon(pm);
}

const char* BoxFor(EApplyResult r) {
    switch (r) {
    case EApplyResult::NoFile:
        return kBoxNoFile;
    case EApplyResult::EmptyFile:
        return kBoxEmptyFile;
    case EApplyResult::NotZip:
        return kBoxNotZip;
    case EApplyResult::OpenFailed:
        return kBoxOpenFailed;
    default:
        return kBoxExtractFailed;
    }
}

// Test hook of the built program: the unpacking stands still once this many
// bytes are unpacked, until a cancel question holds it (see CApplyHooks).
CApplyHooks WithEnvironmentHooks(CApplyHooks hooks) {
    const char* at = std::getenv("VELODAR_TEST_UNPACK_PAUSE_AT");
    if (at && hooks.pauseAtBytes < 0)
        hooks.pauseAtBytes = std::atoll(at);
    return hooks;
}

void WriteMarker(const std::string& path) {
    if (FILE* out = std::fopen(path.c_str(), "w")) {
        std::fputs("standing\n", out);
        std::fclose(out);
    }
}

} // namespace

CTrelInstallerDlg::CTrelInstallerDlg(IPatchPrompts& prompts, QWidget* parent) : QDialog(parent), m_prompts(prompts) {
    setWindowTitle(QString::fromUtf8(kPatcherTitle));
    setWindowIcon(MakeIcon());

    auto* banner = new QLabel(this);
    banner->setPixmap(MakeBanner());
    m_status = new QLabel(this);
    m_status->setObjectName(QString::number(kIdStatus));
    m_progress = new CPatchProgressCtrl(this);
    m_progress->setObjectName(QString::number(kIdProgress));
    m_progress->setFixedHeight(20);
    m_size = new QLabel(this);
    m_size->setObjectName(QString::number(kIdSize));
    m_speed = new QLabel(this);
    m_speed->setObjectName(QString::number(kIdSpeed));
    m_speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* lines = new QHBoxLayout;
    lines->addWidget(m_size);
    lines->addWidget(m_speed);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addLayout(lines);

    m_versionTimer.setInterval(kTimerMs);
    m_archiveTimer.setInterval(kTimerMs);
    m_applyTimer.setInterval(kTimerMs);
    connect(&m_versionTimer, &QTimer::timeout, this, &CTrelInstallerDlg::OnVersionTimer);
    connect(&m_archiveTimer, &QTimer::timeout, this, &CTrelInstallerDlg::OnArchiveTimer);
    connect(&m_applyTimer, &QTimer::timeout, this, &CTrelInstallerDlg::OnApplyTimer);
}

CTrelInstallerDlg::~CTrelInstallerDlg() {
    StopTimers();
    m_versionCancel = true;
    m_download.Cancel();
    m_applier.Cancel();
    JoinWorker();
}

QString CTrelInstallerDlg::StatusText() const { return m_status->text(); }
QString CTrelInstallerDlg::SizeText() const { return m_size->text(); }
QString CTrelInstallerDlg::SpeedText() const { return m_speed->text(); }

void CTrelInstallerDlg::SetStatus(const char* text) {
    m_status->setText(QString::fromUtf8(text));
}

void CTrelInstallerDlg::JoinWorker() {
    if (m_worker.joinable())
        m_worker.join();
}

void CTrelInstallerDlg::StopTimers() {
    m_versionTimer.stop();
    m_archiveTimer.stop();
    m_applyTimer.stop();
}

void CTrelInstallerDlg::Start() {
    SetStatus(kTextCheckingVersion);
    m_worker = std::thread([this] {
        m_versionOk = FetchUpdateIni(&m_versionCancel) == 1;
        m_versionDone = true;
    });
    m_versionTimer.start();
    m_progress->ShowWithRange(100);
}

void CTrelInstallerDlg::OnVersionTimer() {
    if (m_asking || !m_versionDone)
        return;
    m_versionTimer.stop();
    JoinWorker();
    if (!m_versionOk) {
        End(EPatchOutcome::NoVersionFile);
        return;
    }
    if (!IniHasVersion()) {
        hide();
        DeletePatchFiles(0, 0);
        End(EPatchOutcome::NotAnUpdate);
        return;
    }
    m_installed = GetRegVersion();
    m_offered = GetIniVersion();
    if (m_installed == m_offered) {
        hide();
        DeletePatchFiles(0, m_offered);
        End(EPatchOutcome::SameVersion);
        return;
    }
    m_archiveDigest = GetIniArchiveSha256();
    const std::string url = GetIniUpdateUrl() + ArchiveName(m_offered);
    const std::string local = ArchivePath(m_offered);
    m_startTime = std::time(nullptr);
    m_maxArchiveBytes = GetMaxArchiveBytes();
    SetStatus(kTextDownloading);
    m_worker = std::thread([this, url, local] {
        m_archiveOk = m_download.Run(url, local, m_maxArchiveBytes) == 1;
        m_archiveDone = true;
    });
    m_archiveTimer.start();
    emit DownloadStarted();
}

void CTrelInstallerDlg::OnArchiveTimer() {
    // The bar and the lines go on moving while a question is open; only the
    // end of the download waits for its answer.
    ShowDownloadProgress();
    if (m_asking || !m_archiveDone)
        return;
    m_archiveTimer.stop();
    JoinWorker();
    FinishDownload();
}

void CTrelInstallerDlg::ShowDownloadProgress() {
    const int64_t length = m_download.Length();
    const int64_t received = m_download.Received();
    if (length > 0) {
        if (!m_sizeShown) {
            m_sizeShown = true;
            m_size->setText(QString::fromUtf8(kTextSize) +
                            QString::asprintf("%.1fMb", static_cast<double>(length) / 1024.0 / 1024.0));
            m_progress->ShowWithRange(length);
        }
        m_progress->SetPos(received);
    } else {
        // Until the host tells the length (or the body has ended) the bar
        // stays at its start and the size line counts what came so far.
        m_size->setText(QString::fromUtf8(kTextReceivedSoFar) +
                        QString::asprintf("%.1fMb", static_cast<double>(received) / 1024.0 / 1024.0));
    }
    const std::time_t elapsed = std::time(nullptr) - m_startTime;
    double speed = elapsed >= 1 ? (static_cast<double>(received) / 1024.0) / static_cast<double>(elapsed) : 0.0;
    m_speed->setText(QString::asprintf("%.1fkb/sec", speed));
}

void CTrelInstallerDlg::FinishDownload() {
    if (!m_archiveOk) {
        m_prompts.Ask(kBoxNetworkError, EButtons::Ok, EPromptIcon::None);
        hide();
        DeletePatchFiles(1, m_offered);
        End(EPatchOutcome::DownloadFailed);
        return;
    }
    const std::string archive = ArchivePath(m_offered);
    if (!m_archiveDigest.empty() && !CheckFileSha256(archive, m_archiveDigest)) {
        ShowNothingInstalled();
        m_prompts.Ask(kBoxDigestMismatch, EButtons::Ok, EPromptIcon::Error);
        hide();
        DeletePatchFiles(1, m_offered);
        End(EPatchOutcome::DigestMismatch);
        return;
    }
    m_speed->setText(QString());
    SetStatus(kTextPatching);
    // The unpacking starts from nothing; the download's full bar would read
    // as done.
    m_progress->SetPos(0);
    m_applier.SetHooks(WithEnvironmentHooks(m_applyHooks));
    // With the hook above: the file the test waits for, written once the
    // bar shows where the unpacking stands.
    if (const char* file = std::getenv("VELODAR_TEST_UNPACK_STANDING_FILE"))
        m_standingFile = file;
    const std::string folder = GetProgramFolder();
    m_worker = std::thread([this, archive, folder] {
        m_applyResult = m_applier.Apply(archive, folder);
        m_applyDone = true;
    });
    m_applyTimer.start();
}

void CTrelInstallerDlg::ShowApplyProgress() {
    const int64_t fileSize = m_applier.FileSize();
    if (fileSize > 0 && m_size->text().indexOf(QLatin1String("File Size")) < 0)
        m_size->setText(QString::asprintf("File Size : %.1fMB", static_cast<double>(fileSize) / 1048576.0));
    const int64_t total = m_applier.Total();
    if (!m_applyRangeShown && total > 0) {
        m_applyRangeShown = true;
        m_progress->ShowWithRange(total);
    }
    if (!m_finishingShown && m_applier.Committed()) {
        m_finishingShown = true;
        SetStatus(kTextFinishing);
    }
    m_progress->SetPos(m_applier.Done());
}

void CTrelInstallerDlg::OnApplyTimer() {
    ShowApplyProgress();
    if (!m_applyDone) {
        if (!m_standingFile.empty() && m_applier.Standing()) {
            WriteMarker(m_standingFile);
            m_standingFile.clear();
        }
        return;
    }
    // The end waits for the answer to an open question.
    if (m_asking)
        return;
    m_applyTimer.stop();
    JoinWorker();
    if (m_applyResult == EApplyResult::Ok) {
        int64_t lower = 0, upper = 0;
        m_progress->GetRange(&lower, &upper);
        m_progress->SetPos(upper);
        SetStatus(kTextComplete);
        DeletePatchFiles(1, m_offered);
        SetRegVersion(m_offered);
        // The run is over: the window says so for a moment before the main
        // program starts and the window goes; a cancel has nothing left to
        // stop.
        m_completing = true;
        QTimer::singleShot(g_Timing.patcherCompleteShowMs.load(), this, [this] { End(EPatchOutcome::Installed); });
        return;
    }
    ShowNothingInstalled();
    m_prompts.Ask(BoxFor(m_applyResult), EButtons::Ok, EPromptIcon::Error);
    hide();
    DeletePatchFiles(1, m_offered);
    End(EPatchOutcome::ApplyFailed);
}

void CTrelInstallerDlg::ShowNothingInstalled() {
    m_progress->SetPos(0);
}

void CTrelInstallerDlg::AskCancel() {
    // A second request while the question is open, or one after the end
    // has begun, changes nothing: the run still ends by starting the client.
    if (m_asking || m_ending || m_completing)
        return;
    // During the unpacking the question is asked only while the install can
    // still be undone, and the unpacking stands still until it is answered,
    // so 확인 is honoured as given.
    const bool unpacking = m_applyTimer.isActive();
    if (unpacking && !m_applier.Hold()) {
        // The lines say where the run stands before the next tick would.
        ShowApplyProgress();
        return;
    }
    m_asking = true;
    EAnswer answer = m_prompts.Ask(kTextAskCancel, EButtons::OkCancel, EPromptIcon::None);
    m_asking = false;
    if (answer != EAnswer::Ok || m_ending) {
        if (unpacking)
            m_applier.Resume();
        return;
    }
    StopTimers();
    // Every phase's worker stops within a moment, the version fetch too, so
    // the window answers at once.
    m_versionCancel = true;
    m_download.Cancel();
    m_applier.Cancel();
    JoinWorker();
    if (unpacking) {
        // Held short of the commit, the unpacking has changed nothing. The
        // archive is never taken up again (a later run fetches it anew), so
        // the patch files go rather than lie in the folder.
        DeletePatchFiles(1, m_offered);
    }
    End(EPatchOutcome::Cancelled);
}

void CTrelInstallerDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    AskCancel();
}

void CTrelInstallerDlg::reject() {
    AskCancel();
}

void CTrelInstallerDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        AskCancel();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool CTrelInstallerDlg::RunClient() {
    m_clientPid = StartMainProgram();
    if (m_clientPid > 0)
        return true;
    SetStatus(kTextClientFailed);
    m_prompts.Ask(kBoxClientFailed, EButtons::Ok, EPromptIcon::None);
    return false;
}

void CTrelInstallerDlg::End(EPatchOutcome outcome) {
    if (m_ending)
        return;
    m_ending = true;
    StopTimers();
    m_outcome = outcome;
    // After an install the window goes on saying that the program starts
    // until it has been started.
    if (outcome != EPatchOutcome::Installed)
        hide();
    RunClient();
    hide();
    done(1);
}

} // namespace velodar
