#include "mdUtils.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"

#include <cstring>

uint16_t miAVAlertEx(void* a, void* b, uint16_t buttonKind, LSText message, void* c, void* d,
                     void* e, uint16_t flag) {
  LVAlertRec rec;
  std::memset(&rec, 0, sizeof rec);
  rec.size = sizeof rec;
  rec.a = a;
  rec.b = b;
  rec.message = message;
  rec.flag = flag;
  rec.c = c;
  rec.d = d;
  rec.e = e;
  rec.buttonKind = buttonKind;
  volatile int32_t answer = 0;
  MI_DURING
  answer = LudoView_Alert(&rec);
  MI_HANDLER
  return 0;
  MI_END_HANDLER
  uint16_t result = 0;
  switch (buttonKind) {
  case 1:
    result = answer == 1 ? 1 : 0;
    break;
  case 2:
    result = answer == 1 ? 1 : answer == 2 ? 2 : 0;
    break;
  case 3:
    result = answer == 1 ? 3 : answer == 2 ? 4 : 0;
    break;
  case 4:
    result = answer == 1 ? 3 : answer == 2 ? 4 : answer == 3 ? 2 : 0;
    break;
  default:
    result = 0;
    break;
  }
  return result & 7;
}

uint16_t miAVAlert(void* a, void* b, uint16_t buttonKind, LSText message, uint16_t flag) {
  return miAVAlertEx(a, b, buttonKind, message, nullptr, nullptr, nullptr, flag);
}

uint16_t miAVAlertChar(void* a, void* b, uint16_t buttonKind, const char* message, uint16_t flag) {
  volatile LSText text = nullptr;
  MI_DURING
  text = LSExtra_TextFromEncoded(message ? message : "", LudoView_UIEncoding());
  MI_HANDLER
  return 0;
  MI_END_HANDLER
  uint16_t result = miAVAlert(a, b, buttonKind, text, flag);
  MI_DURING
  LSExtra_TextDestroy(text);
  MI_HANDLER
  MI_END_HANDLER
  return result;
}

uint16_t miAVAlertCode(void* a, void* b, uint16_t buttonKind, uint16_t messageId, LSText argument,
                       uint16_t flag) {
  volatile LSText text = nullptr;
  volatile bool ok = false;
  MI_DURING
  text = LSExtra_TextNew();
  miGetLSText(messageId, text);
  if (argument) LSExtra_TextReplaceAll(text, "%s", argument);
  ok = true;
  MI_HANDLER
  MI_END_HANDLER
  uint16_t result = ok ? miAVAlertEx(a, b, buttonKind, text, nullptr, nullptr, nullptr, flag) : 0;
  if (text) {
    MI_DURING
    LSExtra_TextDestroy(text);
    MI_HANDLER
    MI_END_HANDLER
  }
  return result;
}

uint16_t miAVAlertCodeEx(void* a, void* b, uint16_t buttonKind, uint16_t messageId,
                         const char* argument, uint16_t flag) {
  volatile LSText text = nullptr;
  if (argument) {
    MI_DURING
    text = LSExtra_TextFromEncoded(argument, LudoView_UIEncoding());
    MI_HANDLER
    return 0;
    MI_END_HANDLER
  }
  uint16_t result = miAVAlertCode(a, b, buttonKind, messageId, text, flag);
  if (text) {
    MI_DURING
    LSExtra_TextDestroy(text);
    MI_HANDLER
    MI_END_HANDLER
  }
  return result;
}
