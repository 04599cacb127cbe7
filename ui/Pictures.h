// The pictures of the three picture buttons, 16 x 16, drawn here so they look alike everywhere.
#pragma once

#include <QIcon>

namespace qvui {

QIcon OpenFolderPicture();
QIcon DiskettePicture();
QIcon DoorPicture();

} // namespace qvui
