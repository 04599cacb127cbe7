// Names the layer above archive/.
#pragma once

#include "workflows/EditSession.h"
