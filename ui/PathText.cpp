#include "ui/PathText.h"

#include <QDir>
#include <QFile>

namespace qvui {

QString PathText(const std::string& path) {
#ifdef Q_OS_WIN
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
#endif
}

std::string EnginePath(const QString& path) {
#ifdef Q_OS_WIN
    // Qt's dialogs and drops give '/'; the window shows and records paths as Windows writes them.
    return QDir::toNativeSeparators(path).toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

} // namespace qvui
