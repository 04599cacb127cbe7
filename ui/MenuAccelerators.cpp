/*
 * Gives every menu item its own key in two passes over the captions. The first pass keeps the
 * marks that are already there and distinct, and the second gives the remaining captions a free
 * digit or letter. Both passes share one string of taken characters, held in upper case so that
 * case never separates two keys. The menu function only collects the visible items, runs the
 * passes on their texts and writes back the captions that changed.
 */
#include "ui/MenuAccelerators.h"

#include <QAction>
#include <QList>
#include <QMenu>

namespace qvui {

namespace {

const QString& AcceleratorChars() {
    static const QString chars = QStringLiteral("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return chars;
}

// The caption without its lone "&" markers; "&&" stays as it is.
QString WithoutMarkers(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QChar('&')) {
            // Both characters of an escaped pair are consumed here, so the second is not mistaken
            // for a marker.
            if (i + 1 < caption.size() && caption[i + 1] == QChar('&')) {
                out += QStringLiteral("&&");
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

} // namespace

QChar AcceleratorOf(const QString& caption) {
    // Stops one short of the end, so a trailing "&" marks nothing. "Save && &Quit" gives Q, as the
    // pair is skipped whole.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QChar('&')) {
            continue;
        }
        if (caption[i + 1] == QChar('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return QChar();
}

QString AsCaptionText(const QString& text) {
    QString escaped = text;
    escaped.replace(QChar('&'), QStringLiteral("&&"));
    return escaped;
}

// For "&Open", "&Options", "Exit" the first keeps O, the second loses its mark and becomes
// "O&ptions", and the third becomes "&Exit".
QStringList WithAccelerators(const QStringList& captions) {
    QStringList out = captions;
    QString taken;
    QList<qsizetype> needing;
    for (qsizetype k = 0; k < out.size(); ++k) {
        const QChar own = AcceleratorOf(out[k]);
        if (!own.isNull() && !taken.contains(own)) {
            taken += own;
        } else {
            needing.push_back(k);
        }
    }
    // Runs after all existing marks are known, so an unmarked caption cannot take a key that a
    // later one already marks.
    for (const qsizetype k : needing) {
        QString caption = WithoutMarkers(out[k]);
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption[i] == QChar('&')) {
                ++i; // an escaped "&" of the text
                continue;
            }
            const QChar upper = caption[i].toUpper();
            if (AcceleratorChars().contains(upper) && !taken.contains(upper)) {
                caption.insert(i, QChar('&'));
                taken += upper;
                break;
            }
        }
        // When no character is free the caption is stored without any marker, even if it came with
        // a duplicate one.
        out[k] = caption;
    }
    return out;
}

void AddMenuAccelerators(QMenu& menu) {
    QList<QAction*> items;
    QStringList captions;
    for (QAction* action : menu.actions()) {
        if (action->isVisible() && !action->isSeparator()) {
            items.push_back(action);
            captions.push_back(action->text());
        }
    }
    const QStringList marked = WithAccelerators(captions);
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (marked[k] != captions[k]) {
            items[k]->setText(marked[k]);
        }
    }
}

} // namespace qvui
