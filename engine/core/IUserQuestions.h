#pragma once
// Questions the engine asks the user (replace a file? resume? update now?).
// The windows answer them with a message box; the tests and the headless node
// answer from a script. The engine calls this from whatever thread needs the
// answer and blocks until it comes; the implementation must not call back
// into the engine while it holds the user's answer open.

#include <string>

namespace velodar {

enum class EButtons { Ok, YesNo, YesNoCancel, OkCancel };
enum class EAnswer { Ok, Yes, No, Cancel };

class IUserQuestions {
public:
    virtual ~IUserQuestions() = default;

    // Shows `text` with the given buttons and returns the button chosen.
    virtual EAnswer Ask(const std::string& text, EButtons buttons) = 0;
};

} // namespace velodar
