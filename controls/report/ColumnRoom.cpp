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

// Takes up to 'amount' pixels from one column, not below floor.
int TakeFrom(int& width, int floor, int amount) {
    const int taken = std::clamp(width - floor, 0, std::max(0, amount));
    width -= taken;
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
    // Short values whole; what each column keeps of its width at least.
    std::vector<int> floors(columns.size(), 0);
    for (int c : others) {
        if (!columns[c].longText)
            widths[c] = std::max(widths[c], columns[c].need);
        floors[c] = std::min(widths[c], columns[c].need);
    }
    const bool nameGives = readBy >= 0 && columns[readBy].fixed < 0;
    int lacking = std::accumulate(widths.begin(), widths.end(), 0) - room;
    if (lacking > 0) {
        if (nameGives)
            lacking -= TakeFrom(widths[readBy], columns[readBy].need, lacking);
        lacking -= TakeDownTo(widths, others, floors, lacking);
        if (nameGives)
            lacking -= TakeFrom(widths[readBy], std::min(columns[readBy].given, kReadByFloor), lacking);
        // Long texts are cut with "…" before the list scrolls: down to half
        // their widths.
        std::vector<int> longTexts, halves(columns.size(), 0);
        for (int c : others)
            if (columns[c].longText) {
                longTexts.push_back(c);
                halves[c] = std::min(floors[c], columns[c].given / 2);
            }
        lacking -= TakeDownTo(widths, longTexts, halves, lacking);
        // What is still lacking, the list scrolls for.
        return widths;
    }
    int spare = -lacking;
    if (readBy >= 0) {
        const int want = std::max(0, columns[readBy].need - widths[readBy]);
        const int gets = std::min(want, spare);
        widths[readBy] += gets;
        spare -= gets;
        // A name still cut takes what the others hold beyond their values.
        widths[readBy] += TakeDownTo(widths, others, floors, want - gets);
    }
    // The long texts, the smallest wants first, each in full while the room
    // lasts, so one long value cannot take the room several need.
    std::vector<int> wanting;
    for (int c : others)
        if (columns[c].longText && columns[c].need > widths[c])
            wanting.push_back(c);
    std::stable_sort(wanting.begin(), wanting.end(), [&](int a, int b) {
        return columns[a].need - widths[a] < columns[b].need - widths[b];
    });
    for (int c : wanting) {
        const int gets = std::min(columns[c].need - widths[c], spare);
        widths[c] += gets;
        spare -= gets;
    }
    if (readBy >= 0)
        widths[readBy] += spare;
    return widths;
}

} // namespace velodar
