/*
 * Keeps one listener with its context; a later ListenToRun replaces both, and events told while
 * none is set are dropped.
 */
#include "report/events.h"

namespace {

RunListener listener = nullptr;
void* listenerContext = nullptr;

}  // namespace

void ListenToRun(RunListener l, void* context) {
    listener = l;
    listenerContext = context;
}

void TellListener(const RunEvent& event) {
    if (listener != nullptr) listener(listenerContext, event);
}

void TellRun(const RunEvent& event) { TellListener(event); }
