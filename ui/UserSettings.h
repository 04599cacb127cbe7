// The window's own settings, kept in the user's configuration folder (Quorvane/qvsound.ini).
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace qvui {

inline std::unique_ptr<QSettings> OpenUserSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Quorvane"), QStringLiteral("qvsound"));
}

} // namespace qvui
