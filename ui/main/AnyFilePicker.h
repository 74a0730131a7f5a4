#pragma once
// The file picker of the upload command: one filter, "모든 파일(*.*)", that
// lets every file be chosen, as its pattern means to the users the words
// were written for (a name without a dot included). Window thread only.

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace velodar {

inline constexpr const char* kAnyFileFilter = "모든 파일(*.*)";

// Modal; the chosen file's path, or nullopt when the user cancels.
std::optional<std::string> PickAnyFile(QWidget* parent, const QString& title, const QString& startFolder);

} // namespace velodar
