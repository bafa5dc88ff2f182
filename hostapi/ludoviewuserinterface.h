// "LudoViewUserInterface": panels, views, preferences and dictionary strings.
#ifndef HOSTAPI_LUDOVIEWUSERINTERFACE_H
#define HOSTAPI_LUDOVIEWUSERINTERFACE_H

#include "ludoview.h"
#include "ludoviewlarkwort.h"
#include "qdmsuites.h"

#define HFT_LudoViewUserInterface_NAME "LudoViewUserInterface"
#define HFT_LudoViewUserInterface_VERSION 0x60000u

#ifdef __cplusplus
extern "C" {
#endif
/* A panel of the host's preferences dialog, registered with selector 68. Each procedure gets
   the record's client data. */
typedef struct _t_LVPrefsPanelRec {
  uint32_t size;  /* sizeof(LVPrefsPanelRec) */
  uint16_t value; /* the registrant's; passed through */
  void* client;
  const char* (*getName)(void* client);
  void (*load)(UITItem parent, LVRect* rect, void* client);
  void (*dispose)(void* client);
  void (*show)(void* client);
  void (*hide)(void* client);
  LSBool (*validate)(void* client);
  void (*save)(void* client);
  void (*notify)(void* client, QDMNotifier notifier);
} LVPrefsPanelRec;
#ifdef __cplusplus
}
#endif

/* Raises and ownership:
   RegisterPrefsPanel, UnregisterPrefsPanel  the host keeps the record until unregistered.
   PrefPutCab      the preferences take the cabinet over (it is destroyed); LSErrBadParameter
                   without a section, key or cabinet.
   PercentToText, AddString, GetString  fill or read the caller's text; LSErrBadParameter
                   without a key. GetString leaves the text empty for a key without a string.
   CountToText     writes into the caller's buffer, cut to size.
   SuitesAcquired, SuitesToAcquire, DialogWindowMade, DialogWindowEnds  notices; no raise
                   beyond the rule.
   BaseViewTable, HTMLViewTable  the host's view tables (hostapi/views.h); no raise.
   RegisterPanelType  the host copies the record and the title; LSErrBadParameter without a
                   record, for a record of the wrong size or a name already registered.
   ShowPanel       shows the type's panel in the document, made through the type's create
                   procedure when the document has none; LSErrBadParameter for a type never
                   registered; a raise in create comes back out.
   PanelsChanged, PanelShown  notices after a panel is shown; no raise beyond the rule.
   ViewAddDeathProc, ViewRemoveDeathProc  the view keeps the procedure until it dies or it is
                   removed; removing one never added does nothing.
   IconData        the icon's data, a bundle record (hostapi/ludoview.h) whose handler measures
                   the icon and opens a stream of its image; null for a null icon. The host owns
                   it while the icon lives; LSErrBadHandle for an icon that is not live.
   PanelByName     the document window's panel of that name, or null; the host owns it.
   MenuItemByName  the item of that name in the menu, or null; the caller releases it
                   (LudoView MenuItemRelease).
   PanelProcs      the host's procedure record of the panel; LSErrBadHandle for a panel that
                   does not exist.
   PrefPutString   the preferences keep a copy; LSErrBadParameter without a section, key or
                   value.
   DecimalSeparator  no raise. */
/* A panel's table of procedures (LudoViewUserInterface 5); word 14 answers the panel's menu. */
typedef LVMenu (*LVPanelMenuProc)(LVPanel panel, LSBool create);
typedef struct _t_LVPanelProcs {
  uint32_t size; /* sizeof(LVPanelProcs) */
  void* reserved[13];
  LVPanelMenuProc getMenu; /* 14 */
} LVPanelProcs;

#define HFT_LudoViewUserInterface_LIST(X)                                                          \
  X(LudoViewUserInterface, 5, PanelProcs, const LVPanelProcs*, (LVPanel panel))                    \
  X(LudoViewUserInterface, 12, PanelByName, LVPanel, (LVDoc doc, const char* name))                \
  X(LudoViewUserInterface, 68, RegisterPrefsPanel, void, (LVPrefsPanelRec * rec))                  \
  X(LudoViewUserInterface, 73, PrefPutString, void,                                                \
    (const char* section, const char* key, const char* value))                                     \
  X(LudoViewUserInterface, 75, PrefPutCab, void,                                                   \
    (const char* section, const char* key, LSCab cab))                                             \
  X(LudoViewUserInterface, 158, BaseViewTable, HFT, (void))                                        \
  X(LudoViewUserInterface, 302, UnregisterPrefsPanel, void, (LVPrefsPanelRec * rec))               \
  X(LudoViewUserInterface, 316, RegisterPanelType, void,                                           \
    (LSAtom type, const LVPanelTypeRec* rec, void* a, LSText title, void* b, void* c))             \
  X(LudoViewUserInterface, 317, ShowPanel, void, (LVDoc doc, LSAtom type))                         \
  X(LudoViewUserInterface, 349, MenuItemByName, LVMenuItem, (LVMenu menu, const char* name))       \
  X(LudoViewUserInterface, 406, PanelsChanged, void, (LVDoc doc))                                  \
  X(LudoViewUserInterface, 460, PercentToText, void, (double value, LSText text))                  \
  X(LudoViewUserInterface, 472, SuitesAcquired, void, (void))                                      \
  X(LudoViewUserInterface, 483, ViewAddDeathProc, void,                                            \
    (LVView view, int32_t value, LVViewDeathProc proc, void* client))                              \
  X(LudoViewUserInterface, 484, ViewRemoveDeathProc, void,                                         \
    (LVView view, int32_t value, LVViewDeathProc proc, void* client))                              \
  X(LudoViewUserInterface, 500, HTMLViewTable, HFT, (void))                                        \
  X(LudoViewUserInterface, 502, DecimalSeparator, char, (void))                                    \
  X(LudoViewUserInterface, 503, SuitesToAcquire, void, (void))                                     \
  X(LudoViewUserInterface, 524, IconData, const LVIconBundle*, (LVIcon icon))                      \
  X(LudoViewUserInterface, 535, AddString, void, (const char* key, LSText text))                   \
  X(LudoViewUserInterface, 536, GetString, void,                                                   \
    (LWStringAccess access, const char* key, LSText text))                                         \
  X(LudoViewUserInterface, 599, DialogWindowMade, void, (LVWindow window, LVDoc doc))              \
  X(LudoViewUserInterface, 604, DialogWindowEnds, void, (LVDoc doc))                               \
  X(LudoViewUserInterface, 641, CountToText, void,                                                 \
    (double value, char* buffer, int32_t size, int32_t flags))                                     \
  X(LudoViewUserInterface, 650, PanelShown, void, (LVDoc doc))

#endif
