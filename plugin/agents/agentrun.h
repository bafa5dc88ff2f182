// What the three tools' work procedures share while they run: finding the progress monitor,
// starting it, its texts, and the walk with its cancel checks. Each tool keeps its own clean-up,
// whose steps and order differ.
#ifndef PLUGIN_AGENTS_AGENTRUN_H
#define PLUGIN_AGENTS_AGENTRUN_H

#include "hostapi/ludoview.h"
#include "hostapi/vantorin.h"
#include "plugin/util/miZStrings.h"

#include <cstdint>

// A run's progress monitor and the data its procedures take.
struct AgentMonitor {
  LSProgressMonitor monitor;
  void* data;
};

// The monitor the caller put into `cab` under `monitorKey` (its data under `dataKey`); without
// one (or without a cab), the command's own, with the command as its data.
AgentMonitor AgentFindMonitor(LVCommand command, LSCab cab, const char* monitorKey,
                              const char* dataKey);

// Starts the monitor: begin, the duration, the value 0, each when the monitor has it. Nothing
// without a monitor.
void AgentMonitorBegin(LSProgressMonitor monitor, void* data, int32_t duration);

// Which of the monitor's text procedures a tool uses.
enum AgentTextSlot {
  kAgentTextSlot7,          // the space audit, the space reduction: slot 7 alone
  kAgentTextSlot7ElseSlot5, // the content detector: slot 7, else slot 5 (setText)
};

// Shows the message `id` as the monitor's text. Nothing happens without a monitor or without the
// procedure of that slot. The text made for it is freed also when a raise passes, and the raise
// goes on to the caller.
void AgentMonitorText(LSProgressMonitor monitor, void* data, StrIDS id, AgentTextSlot slot);

// What answer of the cancel procedure cancels.
enum AgentCancelAnswer {
  kAgentCancelOnOne,  // the space audit: exactly 1
  kAgentCancelOnTrue, // the space reduction: any answer but 0
};

// Walks the traversal to its end. Every `between` objects the cancel procedure is asked and,
// with a monitor, the countdown starts again and the monitor's value becomes the unique indirect
// objects visited plus `done` (work before the walk), at most INT32_MAX. Without a monitor the
// countdown is not set back, so the cancel procedure is asked once. Answers true when the walk
// ended (the agents' clean-up has run), false when it was cancelled.
bool AgentWalk(tagVantorin* traversal, LVCommand command, LVCancelProc cancel,
               AgentCancelAnswer answer, LSProgressMonitor monitor, void* data, int64_t between,
               int64_t done);

#endif
