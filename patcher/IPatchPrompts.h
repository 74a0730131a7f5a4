#pragma once
// The patcher's message boxes and its one question. The program answers
// them with message boxes; the tests answer from a script. Called on the GUI
// thread; blocks until answered.

#include "engine/core/IUserQuestions.h"

#include <string>

namespace velodar {

enum class EPromptIcon { None, Error };

class IPatchPrompts {
public:
    virtual ~IPatchPrompts() = default;
    virtual EAnswer Ask(const std::string& text, EButtons buttons, EPromptIcon icon) = 0;
};

} // namespace velodar
