#pragma once
// The live-update check of the main program: at every start, and again when
// the list server refuses a login for a wrong version, it asks the service's
// web host whether a newer program, bad-word list or patcher exists. A newer
// bad-word list is fetched at once; for a newer (or older) program it makes
// sure a current patcher is present and asks the user whether to update now.
//
// Toolkit-free: the one question goes through IUserQuestions. Blocks the
// calling thread for the downloads (each bounded by the download time-outs);
// call it from the thread that may ask the user.

#include "engine/core/IUserQuestions.h"

namespace velodar {

enum class ELiveUpdate {
    Continue,        // run on in the installed version
    StartedPatcher,  // the patcher runs and waits for this process: exit now with code 1
};

// The question asked before the patcher starts.
inline constexpr const char* kAskUpdateText = "버젼이 업데이트 되었습니다. 최신 버젼으로 업데이트 하시겠습니까?";
// Shown (OK) when a fetched patcher does not match the published digest; it
// is thrown away and the program runs on in its installed version.
inline constexpr const char* kPatcherDigestText =
    "받은 업데이트 프로그램이 손상되었거나 변조되었습니다. 업데이트를 진행하지 않습니다.";

// Runs the check in the program folder. When the user agrees and the patcher
// starts (as `update /parent <this process id>`), returns StartedPatcher and
// stores the patcher's process id in *patcherPid if given; the caller ends
// the process with exit code 1 at once. Every failure is silent and returns
// Continue: the check runs again at the next start.
ELiveUpdate CheckLiveUpdate(IUserQuestions& questions, int* patcherPid = nullptr);

} // namespace velodar
