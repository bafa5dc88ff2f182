// What the three tools show on a progress monitor while they run.
#ifndef PLUGIN_AGENTS_PROGRESS_H
#define PLUGIN_AGENTS_PROGRESS_H

#include "hostapi/ludoview.h"
#include "plugin/util/miZStrings.h"

// Which of the monitor's text procedures a tool uses.
enum AgentTextSlot {
  kAgentTextSlot7,          // the space audit, the space reduction: slot 7 alone
  kAgentTextSlot7ElseSlot5, // the content detector: slot 7, else slot 5 (setText)
};

// Shows the message `id` as the monitor's text. Nothing happens without a monitor or without the
// procedure of that slot. The text made for it is freed also when a raise passes, and the raise
// goes on to the caller.
void AgentMonitorText(LSProgressMonitor monitor, void* data, StrIDS id, AgentTextSlot slot);

#endif
