// Keyboard accelerators for the items of a drop-down menu, given as the system menus of the
// original platform give them: every visible item without an accelerator of its own gets the
// first free character of its caption out of "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ".
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class QMenu;

namespace qvui {

// The accelerator of a caption (the character after a lone "&"), upper case; a null QChar when
// it has none. "&&" stands for an "&" of the text.
QChar AcceleratorOf(const QString& caption);

// Escapes "&" of a text that is to show as itself in a caption.
QString AsCaptionText(const QString& text);

// Returns the captions with an "&" inserted where an item needs one. Captions that already hold
// an accelerator no earlier caption took keep it.
QStringList WithAccelerators(const QStringList& captions);

// Applies WithAccelerators to the menu's visible items, separators aside.
void AddMenuAccelerators(QMenu& menu);

} // namespace qvui
