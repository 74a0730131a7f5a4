/*
 * Keeps the installed receiver in an atomic pointer and hands out a do-nothing receiver while none
 * is installed.
 */
#include "engine/core/EventSink.h"

#include <atomic>

namespace velodar {

namespace {

IEventSink g_nullSink;
std::atomic<IEventSink*> g_sink{nullptr};

} // namespace

void SetEventSink(IEventSink* sink) {
    g_sink.store(sink, std::memory_order_release);
}

IEventSink& EventSink() {
    IEventSink* sink = g_sink.load(std::memory_order_acquire);
    return sink ? *sink : g_nullSink;
}

} // namespace velodar
