#include "ui/web/WebProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "platform/os/ProgramFolder.h"
#include "ui/web/WebDownloadSaver.h"
#include "ui/web/WebRules.h"
#include "ui/web/WebScriptBox.h"

namespace velodar {
namespace {

// Nothing is ever loaded from the program's scheme: a navigation on it is
// refused before it gets here, and an image or frame that names it fails.
class CRefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

} // namespace

void RegisterProgramScheme() {
    RegisterScriptBoxScheme();
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(kProgramLinkScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void RefuseProgramScheme(QWebEngineProfile* profile) {
    RegisterProgramScheme();
    profile->installUrlSchemeHandler(kProgramLinkScheme, new CRefusingSchemeHandler(profile));
}

QWebEngineProfile* ServiceWebProfile() {
    static QWebEngineProfile* profile = nullptr;
    if (profile)
        return profile;
    RegisterProgramScheme();
    profile = new QWebEngineProfile(QStringLiteral("service"), QCoreApplication::instance());
    const QString folder = QString::fromStdString(GetProgramFolder()) + QStringLiteral("web");
    QDir().mkpath(folder);
    profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
    profile->setCachePath(folder + QStringLiteral("/cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // Other unknown schemes are not handed to the desktop from a web page.
    profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    RefuseProgramScheme(profile);
    // The pages' script boxes are the program's own.
    AnswerScriptBoxes(profile);
    // A file a page hands out is kept where the user says.
    CWebDownloadSaver::Attach(profile);
    return profile;
}

} // namespace velodar
