#pragma once
// A page host and a page's boxes that record what the pages ask of them.

#include "support/qt/RecordingHost.h"
#include "ui/pages/ServerOpPresenter.h"

#include <string>
#include <vector>

namespace velodar::test {

class RecordingOpUi : public IServerOpUi {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void CopyText(const std::string& text) override { copied.push_back(text); }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> copied;
    bool answer = false;
};

} // namespace velodar::test
