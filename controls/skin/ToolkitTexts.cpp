/*
 * Sets up the toolkit's Korean catalogues and filters one harmless warning out of the toolkit's
 * message stream. QuietBenignToolkitNotes installs DropBenignNotes once and keeps the handler it
 * replaced in g_before. DropBenignNotes drops warnings that IsBenignToolkitNote recognises by
 * their prefix. It passes every other message to that earlier handler, or prints it formatted to
 * stderr when there was none.
 */
#include "controls/skin/ToolkitTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace velodar {

namespace {

QtMessageHandler g_before = nullptr;
// Set on the first call so that a second call cannot install DropBenignNotes over itself; g_before
// would then point back at DropBenignNotes and each message would recurse without end.
bool g_installed = false;

void DropBenignNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && IsBenignToolkitNote(message.toUtf8().constData()))
        return;
    if (g_before) {
        g_before(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
}

} // namespace

bool InstallKoreanToolkitTexts(QTranslator& translator, const char* catalogue) {
    if (!translator.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QString::fromLatin1(catalogue),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

bool IsBenignToolkitNote(const char* message) {
    static constexpr const char kRuntimeDefault[] = "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to ";
    // The length is the array size minus its terminating zero, so only the prefix through
    // "defaulting to " has to match and any folder name after it passes. A null message is never
    // treated as benign.
    return message && std::strncmp(message, kRuntimeDefault, sizeof kRuntimeDefault - 1) == 0;
}

void QuietBenignToolkitNotes() {
    if (g_installed)
        return;
    g_installed = true;
    g_before = qInstallMessageHandler(DropBenignNotes);
}

} // namespace velodar
