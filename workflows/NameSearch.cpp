#include "workflows/EditSession.h"
