#pragma once
// Copies the registry settings into the process-wide copies the engine reads
// (SettingsCopies.h), toolkit-free, so the main window and the headless node
// load them through the same code: at start-up and after the settings are
// saved. Also refreshes the autostart entry while AutoStart is on.
//
// Threads: any; takes the database's lock for each value.

#include "engine/store/AppDatabase.h"

namespace velodar {

// The own file server's limits of parallel peers.
struct CUserLimits {
    int maxUploadingPeers = 6;   // MAXDOWN + 1: peers that upload files into the own server
    int maxDownloadingPeers = 6; // MAXUP + 1: peers that download files from it
};

// Always 1. A value the registry cannot give keeps its copy as it was.
// *limits (when given) receives the limits for the own file server.
int LoadEngineSettings(CAppDatabase& db, CUserLimits* limits);

} // namespace velodar
