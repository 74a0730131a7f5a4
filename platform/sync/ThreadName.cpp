#include "platform/sync/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace velodar {

void NameThisThread(const char* name) {
    if (name == nullptr)
        return;
    // The kernel refuses a name of 16 bytes or more instead of cutting it.
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

} // namespace velodar
