#pragma once
// What the settings dialog and its folder and rights dialogs ask of the
// window that opened them: boxes, the folder picker, the fatal database
// failure, and the two windows the essential and notice pages open. Tests
// record these, so no box or file dialog waits for a person.
// Window thread only.

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace velodar {

class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;
    // A plain message box (OK).
    virtual void ShowMessage(QWidget* parent, const std::string& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const std::string& text) = 0;
    // The desktop's folder picker from startFolder; nullopt when cancelled.
    virtual std::optional<std::string> ChooseFolder(QWidget* parent, const std::string& title,
                                                    const std::string& startFolder) = 0;
    // The database failed: the box with the text, then the process ends with -1.
    virtual void FatalDatabaseError(const std::string& text) = 0;
    // The illegal-share scan, modeless and without owner.
    virtual void OpenIllegalShareScan() = 0;
    // The notice as visitors would see it, modeless and without owner.
    virtual void ShowNoticePreview(const std::string& text) = 0;
};

// Real boxes; the rest through the functions given (each may be empty: the
// folder picker is then the desktop's own dialog, the preview a window of
// this module, the scan and the fatal failure do nothing).
class CSettingsDesktopHost : public ISettingsHost {
public:
    using ChooseFolderFn = std::function<std::optional<std::string>(const std::string& title,
                                                                    const std::string& startFolder)>;

    void ShowMessage(QWidget* parent, const std::string& text) override;
    bool AskYesNo(QWidget* parent, const std::string& text) override;
    std::optional<std::string> ChooseFolder(QWidget* parent, const std::string& title,
                                            const std::string& startFolder) override;
    void FatalDatabaseError(const std::string& text) override;
    void OpenIllegalShareScan() override;
    void ShowNoticePreview(const std::string& text) override;

    ChooseFolderFn chooseFolder;
    std::function<void(const std::string&)> fatal;
    std::function<void()> openIllegalShareScan;
    std::function<void(const std::string&)> showNoticePreview;
};

} // namespace velodar
