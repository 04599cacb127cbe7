/*
 * Greys a menu item in the drawing only, so that it stays enabled and can still be triggered. The
 * mark is a dynamic property on the action, which the style reads each time it paints the item.
 */
#include "ui/MissingItemStyle.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace qvui {

namespace {
const char* const MissingProperty = "qvMissing";
} // namespace

void SetMissing(QAction& item, bool missing) {
    item.setProperty(MissingProperty, missing);
}

bool IsMissing(const QAction& item) {
    // An action that was never marked has no such property, and the invalid variant reads as
    // false.
    return item.property(MissingProperty).toBool();
}

TMissingItemStyle::TMissingItemStyle(QObject* owner) : QProxyStyle() {
    // A widget does not own the style set on it, so the owner given here deletes it.
    setParent(owner);
}

void TMissingItemStyle::drawControl(ControlElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    const auto* menu = qobject_cast<const QMenu*>(widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && menu != nullptr && item != nullptr) {
        // The style option carries no action, so the item is found by the position being painted.
        const QAction* action = menu->actionAt(item->rect.center());
        if (action != nullptr && IsMissing(*action)) {
            // The option is const and belongs to the caller, so a copy is altered. Both state and
            // palette change, since a style may draw from either.
            QStyleOptionMenuItem greyed(*item);
            greyed.state &= ~State_Enabled;
            greyed.palette.setCurrentColorGroup(QPalette::Disabled);
            QProxyStyle::drawControl(element, &greyed, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace qvui
