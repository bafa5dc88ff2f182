/*
 * Finds a progress monitor, feeds it, and drives a traversal to its end or to a cancel. The
 * monitor and data pointer that the lookup returns go back in as arguments to the other functions,
 * which keep no state between calls. The walk asks about a cancel before it touches the monitor,
 * so a cancelled walk shows no further value.
 */
#include "plugin/agents/agentrun.h"

#include "plugin/framework/frelterhft.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

AgentMonitor AgentFindMonitor(LVCommand command, LSCab cab, const char* monitorKey,
                              const char* dataKey) {
  AgentMonitor m{nullptr, nullptr};
  if (cab) {
    m.monitor =
        static_cast<LSProgressMonitor>(LSExtra_CabGetPointer(cab, monitorKey, "LSProgressMonitor"));
    // Looked up only for a monitor from the cabinet, so monitor and data come from the same
    // source.
    if (m.monitor) m.data = LSExtra_CabGetPointer(cab, dataKey, "void*");
  }
  if (!m.monitor) {
    m.monitor = LudoView_CommandProgressMonitor(command);
    m.data = command;
  }
  return m;
}

void AgentMonitorBegin(LSProgressMonitor monitor, void* data, int32_t duration) {
  if (!monitor) return;
  if (monitor->begin) monitor->begin(data);
  if (monitor->setDuration) monitor->setDuration(duration, data);
  if (monitor->setCurrValue) monitor->setCurrValue(0, data);
}

void AgentMonitorText(LSProgressMonitor monitor, void* data, StrIDS id, AgentTextSlot slot) {
  if (!monitor) return;
  // Set once, before the frame: a longjmp to it leaves it as it was.
  const LSProgressSetTextProc proc = monitor->setText7                  ? monitor->setText7
                                     : slot == kAgentTextSlot7ElseSlot5 ? monitor->setText
                                                                        : nullptr;
  if (!proc) return;
  // Volatile because it is assigned inside the protected section and read in the handler after a
  // longjmp.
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

bool AgentWalk(tagVantorin* traversal, LVCommand command, LVCancelProc cancel,
               AgentCancelAnswer answer, LSProgressMonitor monitor, void* data, int64_t between,
               int64_t done) {
  int64_t countdown = between;
  for (;;) {
    if (Vantorin_VantorinNextObj(traversal)) return true;
    // With `between` at 100, objects 1 to 99 stop here and the 100th goes on to the checks.
    if (--countdown != 0) continue;
    if (cancel) {
      LSBool said = cancel(command);
      if (answer == kAgentCancelOnOne ? said == 1 : said != 0) return false;
    }
    if (!monitor) continue;
    countdown = between;
    if (!monitor->setCurrValue) continue;
    // Summed in 64 bits so that the limit is applied before the value is narrowed to 32.
    int64_t value = int64_t(Vantorin_VantorinGetNumUniqueIndirectsVisited(traversal)) + done;
    monitor->setCurrValue(static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value), data);
  }
}
