// The style of the File menu: a recent-file item whose path no longer exists is drawn greyed,
// though it can still be chosen (choosing it offers to remove it).
#pragma once

#include <QProxyStyle>

class QAction;

namespace qvui {

// Marks or unmarks an item as one whose path is gone.
void SetMissing(QAction& item, bool missing);
bool IsMissing(const QAction& item);

class TMissingItemStyle final : public QProxyStyle {
public:
    explicit TMissingItemStyle(QObject* owner);
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

} // namespace qvui
