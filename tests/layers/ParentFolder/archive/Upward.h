// Climbs out of archive/ into the layer above it.
#pragma once

#include "../workflows/EditSession.h"
