// A source of one system that names a layer above platform/.
#include "archive/AggFormat.h"
