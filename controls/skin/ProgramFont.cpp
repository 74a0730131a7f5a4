#include "controls/skin/ProgramFont.h"

#include <QApplication>
#include <QFontDatabase>

#include <utility>
#include <vector>

namespace velodar {
namespace {

const QStringList& KoreanFamilies() {
    static const QStringList families = {QStringLiteral("NanumGothic"), QStringLiteral("Nanum Gothic"),
                                         QStringLiteral("NanumBarunGothic"), QStringLiteral("Noto Sans CJK KR"),
                                         QStringLiteral("UnDotum")};
    return families;
}

bool KoreanFace(const QString& face) {
    return face.isEmpty() || face == QStringLiteral("돋움") || face == QStringLiteral("굴림") ||
           face == QStringLiteral("돋움체") || face == QStringLiteral("굴림체");
}

// A font that carries Hangul is a Korean font: its backslash may be a won sign.
bool HasHangul(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Korean);
}

} // namespace

QString ProgramLatinFamily() {
    static const QString chosen = [] {
        // Fonts of the width of the original look's Latin text first.
        const QStringList candidates = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                        QStringLiteral("Nimbus Sans"),     QStringLiteral("DejaVu Sans"),
                                        QStringLiteral("Noto Sans"),       QStringLiteral("FreeSans")};
        const QStringList installed = QFontDatabase::families();
        for (const QString& family : candidates)
            if (installed.contains(family) && !HasHangul(family))
                return family;
        const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        return installed.contains(system) && !HasHangul(system) ? system : QString();
    }();
    return chosen;
}

QStringList ProgramFontFamilies(const QString& face) {
    QStringList families;
    const QString latin = ProgramLatinFamily();
    const bool ownFace = !KoreanFace(face);
    if (ownFace && !HasHangul(face))
        families.append(face);
    if (!latin.isEmpty())
        families.append(latin);
    if (ownFace && HasHangul(face))
        families.append(face);
    families.append(KoreanFamilies());
    families.append(QStringLiteral("Sans Serif"));
    families.removeDuplicates();
    return families;
}

void UseProgramFonts() {
    const QStringList families = ProgramFontFamilies();
    const QFont before = QApplication::font();
    // The toolkit's classes that a desktop theme gives fonts of their own
    // keep their sizes and take the families too; the others follow the
    // application's font as before.
    std::vector<std::pair<const char*, QFont>> own;
    for (const char* type : {"QMessageBox", "QTipLabel", "QMenu", "QMenuBar", "QHeaderView", "QAbstractItemView",
                             "QLineEdit", "QComboBox", "QPushButton", "QLabel", "QStatusBar", "QToolButton"})
        if (QApplication::font(type) != before)
            own.emplace_back(type, QApplication::font(type));
    QFont font = before;
    font.setFamilies(families);
    QApplication::setFont(font);
    for (auto& [type, typeFont] : own) {
        typeFont.setFamilies(families);
        QApplication::setFont(typeFont, type);
    }
}

} // namespace velodar
