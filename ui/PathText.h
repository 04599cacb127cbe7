// Paths between Qt's texts and the engine's: on Linux the engine's paths are the system's bytes
// (Qt's encoding of file names), on Windows UTF-8, which the platform layer widens.
#pragma once

#include <QString>

#include <string>

namespace qvui {

QString PathText(const std::string& path);
std::string EnginePath(const QString& path);

} // namespace qvui
