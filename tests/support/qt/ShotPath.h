#pragma once
// Where the widget tests keep their pictures for a person to look at:
// <build>/ui-shots/<name>.png, beside the other pictures of the windows.

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace velodar::test {

inline QString ShotPath(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("ui-shots"));
    return dir.filePath(QStringLiteral("ui-shots/") + name + QStringLiteral(".png"));
}

} // namespace velodar::test
