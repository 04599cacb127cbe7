// Keyboard accelerators for the items of a drop-down menu, so that every item can be chosen
// with one key: an item keeps the accelerator its caption marks when no item before took it;
// every other visible item gets the first character of its caption that is a digit or a letter
// (A to Z, either case) and not yet taken.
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
