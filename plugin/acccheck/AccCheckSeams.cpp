#include "AccCheckSeams.h"

#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmludoerrors.h"
#include "plugin/talm/talmlsfilestorage.h"
#include "plugin/talm/talmstorage.h"
#include "plugin/util/miZStrings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
