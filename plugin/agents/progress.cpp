/*
 * Turns a message id into a host text and hands it to a progress monitor, choosing the procedure
 * first so that no text is made in vain.
 */
#include "plugin/agents/progress.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

void AgentMonitorText(LSProgressMonitor monitor, void* data, StrIDS id, AgentTextSlot slot) {
  if (!monitor) return;
  LSProgressSetTextProc proc = monitor->setText7;
  if (!proc && slot == kAgentTextSlot7ElseSlot5) proc = monitor->setText;
  if (!proc) return;
  LSText volatile text = nullptr;
  MI_DURING
  text = LSExtra_TextNew();
  miGetLSText(id, text);
  proc(text, data);
  MI_HANDLER
  if (text) LSExtra_TextDestroy(text);
  MI_RERAISE();
  MI_END_HANDLER
  LSExtra_TextDestroy(text);
}
