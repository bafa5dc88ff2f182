// Small tests the checker asks of a document or of optional host features, and the switch of
// the structure panel's annotation-tagging item. Until the import step has filled the
// globals, every test but IsTempDoc answers 0.
#ifndef PLUGIN_ACCCHECK_ACCCHECKDOCTESTS_H
#define PLUGIN_ACCCHECK_ACCCHECKDOCTESTS_H

#include "hostapi/hft.h"
#include "hostapi/records.h"
#include "hostapi/tables.h"

extern LSBool gFeatAvailable;
extern LSBool gCanAnnotate;

LSBool CanAnnotate();
LSBool IsFeatAvailable();
LSBool IsFeatRunning();
// 1 unless the document has a file whose name ends in ".pdf" (any case).
LSBool IsTempDoc(LVDoc doc);
LSBool IsDocDirty(PDDoc doc);
LSBool HasXFAFormFields(PDDoc doc);
// Sets "Primwell:TagAnnots" of the window's "StructurePanel" to enable; answers its state
// before, 0 when there is no such item.
LSBool EnablePrimwellTagAnnots(LVDoc doc, LSBool enable);

#endif
