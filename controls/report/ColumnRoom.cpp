#include "controls/report/ColumnRoom.h"

#include <algorithm>
#include <numeric>

namespace velodar {

namespace {

// Takes up to 'amount' pixels from the columns 'from', none below its floor,
// each in proportion to what it has above it. Returns what it took.
int TakeDownTo(std::vector<int>& widths, const std::vector<int>& from, const std::vector<int>& floors, int amount) {
    int taken = 0;
    while (taken < amount) {
        int pool = 0;
        for (int c : from)
            pool += std::max(0, widths[c] - floors[c]);
        if (pool == 0)
            break;
        const int wanted = amount - taken;
        if (pool <= wanted) {
            for (int c : from)
                widths[c] = std::min(widths[c], floors[c]);
            return taken + pool;
        }
        int round = 0;
        for (int c : from) {
            const int can = std::max(0, widths[c] - floors[c]);
            // Rounded up, so every round takes at least one pixel.
            const int share = std::min({(wanted * can + pool - 1) / pool, can, wanted - round});
            widths[c] -= share;
            round += share;
        }
        taken += round;
    }
    return taken;
}

} // namespace

std::vector<int> ShareColumnRoom(const std::vector<CColumnWish>& columns, int readBy, int room) {
    const int count = static_cast<int>(columns.size());
    std::vector<int> widths(columns.size());
    for (int c = 0; c < count; ++c)
        widths[c] = columns[c].fixed >= 0 ? columns[c].fixed : columns[c].given;
    if (room <= 0)
        return widths;
    if (readBy >= count)
        readBy = -1;
    // The columns the sharing moves: neither the read-by one nor one the
    // user sized.
    std::vector<int> others;
    for (int c = 0; c < count; ++c)
        if (c != readBy && columns[c].fixed < 0)
            others.push_back(c);
    const int spare = room - std::accumulate(widths.begin(), widths.end(), 0);
    bool handSized = false;
    for (const CColumnWish& column : columns)
        handSized = handSized || column.fixed >= 0;
    // What each column keeps of its width: its values (giving the room
    // they do not use), or, pressed, its title.
    std::vector<int> needs(columns.size()), titles(columns.size());
    int unused = 0;
    for (int c = 0; c < count; ++c) {
        needs[c] = columns[c].need;
        titles[c] = std::min(columns[c].given, columns[c].title);
    }
    for (int c : others)
        unused += std::max(0, widths[c] - needs[c]);
    // The room the wanting columns can have: the spare beyond the base
    // widths and what others hold unused; in a list too small for the
    // window's widths, what the unused room leaves once the list fits. A
    // hand-sized column's list scrolls instead: its values whole first.
    int available = handSized ? std::max(0, spare) + unused : spare + unused;
    if (available < 0) {
        TakeDownTo(widths, others, needs, unused);
        TakeDownTo(widths, others, titles, -available);
        return widths;
    }
    std::vector<int> wanting;
    for (int c : others)
        if (columns[c].need > widths[c])
            wanting.push_back(c);
    // The smallest wants first, each in full while the room lasts, so one
    // long value cannot take the room several short ones need.
    std::stable_sort(wanting.begin(), wanting.end(), [&](int a, int b) {
        return columns[a].need - widths[a] < columns[b].need - widths[b];
    });
    int given = 0;
    std::vector<int> wants(columns.size(), 0);
    for (int c : wanting) {
        wants[c] = std::min(columns[c].need - widths[c], available);
        available -= wants[c];
        given += wants[c];
    }
    // What the spare does not cover (or a list already short of room
    // misses) comes from the unused room, as far as it reaches.
    const int fromUnused = std::max(0, given - std::max(0, spare)) + std::max(0, -spare);
    TakeDownTo(widths, others, needs, fromUnused);
    for (int c : wanting)
        widths[c] += wants[c];
    // The spare left goes to the read-by column.
    if (readBy >= 0) {
        const int used = std::accumulate(widths.begin(), widths.end(), 0);
        widths[readBy] += std::max(0, room - used);
    }
    return widths;
}

} // namespace velodar
