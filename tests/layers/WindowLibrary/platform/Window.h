// A window library in the engine.
#pragma once

#include <QString>
