#pragma once
// A window's receiver of engine reports that does nothing with any of
// them: a test's receiver derives from it and overrides only the reports it
// records.

#include <cstdint>
#include <string>

#include "ui/main/UiBridge.h"

namespace velodar::test {

class CQuietUiReceiver : public IUiReceiver {
public:
    void OnEngineLog(const std::string&, int) override {}
    void OnEngineSessionProgress(int, int) override {}
    void OnEngineSessionLost(int, int) override {}
    void OnEngineServerListDone() override {}
    void OnEngineAccountInfo() override {}
    void OnEngineServerNotice(int) override {}
    void OnEngineNoteArrived() override {}
    void OnEngineNotifier(const std::string&, int) override {}
    void OnEngineShowLogin() override {}
    void OnEngineCommandDone(std::uint32_t, int, int) override {}
};

} // namespace velodar::test
