// An include from the root of the file system reaches any folder.
#pragma once

#include "/tmp/workflows/EditSession.h"
