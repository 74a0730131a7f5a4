#pragma once
// The file search's reports as the window thread hands them to the search
// page: the worker's clear, searching state, progress, batches of answers
// and the automatic sort, in the order the worker made them.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/EventSink.h"

namespace velodar {

// A UTC time as the search datagrams carry it: year, month, day of week,
// day, hour, minute, second, milliseconds.
using CSearchTime = std::array<std::uint16_t, 8>;

class ISearchReports {
public:
    virtual ~ISearchReports() = default;
    virtual void OnSearchClear() = 0;
    virtual void OnSearchingMode(bool searching) = 0;
    virtual void OnSearchProgress(int percent) = 0;
    // One receive step's answers (never empty) and when the step took them
    // (on the worker's thread, before the wait for the window thread).
    virtual void OnSearchResults(const std::vector<CSearchHit>& hits, const CSearchTime& arrived) = 0;
    virtual void OnSearchAutoSort(int sortChoice) = 0;
};

} // namespace velodar
