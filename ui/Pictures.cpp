/*
 * Paints three toolbar icons from plain shapes on a transparent pixmap. Each function gives Drawn
 * a lambda, and Drawn sets up and ends the painter around it. Later shapes cover earlier ones, so
 * their order is part of the picture.
 */
#include "ui/Pictures.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <functional>

namespace qvui {

namespace {

QIcon Drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter);
    // The painter must let go of the pixmap before the icon is made from it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon OpenFolderPicture() {
    return Drawn([](QPainter& p) {
        p.setPen(QColor(0x80, 0x60, 0x00));
        p.setBrush(QColor(0xE0, 0xB0, 0x30));
        p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(5, 3), QPoint(6, 5), QPoint(12, 5),
                                QPoint(12, 13), QPoint(1, 13)}));
        p.setBrush(QColor(0xFF, 0xD8, 0x60));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 13), QPoint(1, 13)}));
    });
}

QIcon DiskettePicture() {
    return Drawn([](QPainter& p) {
        p.setPen(QColor(0x10, 0x10, 0x40));
        p.setBrush(QColor(0x30, 0x40, 0x90));
        p.drawPolygon(
            QPolygon({QPoint(1, 1), QPoint(13, 1), QPoint(14, 2), QPoint(14, 14), QPoint(1, 14)}));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        // The one-pixel pen adds a pixel to the right and below: 9 x 6 at (3, 8) covers x 3 to 12
        // and y 8 to 14.
        p.drawRect(3, 8, 9, 6);
        p.setBrush(QColor(0xB0, 0xB0, 0xB0));
        p.drawRect(4, 1, 7, 4);
        p.setBrush(QColor(0x30, 0x40, 0x90));
        p.drawRect(8, 2, 2, 2);
    });
}

QIcon DoorPicture() {
    return Drawn([](QPainter& p) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawRect(3, 1, 10, 14); // the dark opening
        p.setPen(QColor(0x50, 0x28, 0x00));
        p.setBrush(QColor(0xA0, 0x60, 0x20));
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 3), QPoint(10, 15), QPoint(3, 15)}));
        // Without this the knob would get the door's brown outline.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0xD0, 0x40));
        p.drawEllipse(QPoint(8, 9), 1, 1);
    });
}

} // namespace qvui
