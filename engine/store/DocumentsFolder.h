#pragma once
// The user's documents folder: $XDG_DOCUMENTS_DIR, else ~/Documents; created
// when missing. No trailing '/'. Any thread.

#include <string>

namespace velodar {

std::string GetDocumentsFolder();

} // namespace velodar
