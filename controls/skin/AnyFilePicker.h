#pragma once
// The program's pickers: the upload command's file picker and the folder
// picker of the shared and download folders. Both speak Korean whatever
// the desktop's language (times, sizes, kinds), and at the size they open
// every column reads whole. The file picker has one filter, "모든 파일(*.*)",
// that lets every file be chosen, as its pattern means to the users the
// words were written for (a name without a dot included). Window thread
// only.

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace velodar {

inline constexpr const char* kAnyFileFilter = "모든 파일(*.*)";

// A file's time, size and kind as the picker writes them: digits only
// ("2026-12-17 15:31"); "512 바이트", "1.5 KB", "10.0 GB"; "폴더",
// "mp3 파일", "파일" (the desktop's names of kinds come in its language).
QString AnyFilePickerTimeText(const QDateTime& time);
QString AnyFilePickerSizeText(qint64 bytes);
QString AnyFilePickerTypeText(bool folder, const QString& suffix);

// Modal; the chosen file's path, or nullopt when the user cancels.
std::optional<std::string> PickAnyFile(QWidget* parent, const QString& title, const QString& startFolder);
// The same for a folder: the chosen folder's path, or nullopt.
std::optional<std::string> PickFolder(QWidget* parent, const QString& title, const QString& startFolder);

} // namespace velodar
