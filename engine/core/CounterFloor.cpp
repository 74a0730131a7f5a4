#include "engine/core/CounterFloor.h"

namespace velodar {

void DecrementFloor(std::atomic<int>& counter) {
    int value = counter.load();
    // A failed exchange reloads value; a zero seen at any moment ends it.
    while (value > 0 && !counter.compare_exchange_weak(value, value - 1)) {
    }
}

} // namespace velodar
