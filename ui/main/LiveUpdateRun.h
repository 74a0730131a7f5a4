#pragma once
// The live-update check from the window side: the downloads run on a worker
// thread while the window thread keeps serving its events; the one question
// comes back to the window thread as a message box.

#include "engine/update/LiveUpdate.h"

namespace velodar {

class CGuiQuestions;

ELiveUpdate RunLiveUpdateCheck(CGuiQuestions& questions);

} // namespace velodar
