#include "ui/flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(int spacing)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addLayout(QLayout *layout)
{
    addChildLayout(layout);
    addItem(layout);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const { return m_items.size(); }

QLayoutItem *FlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    // The widest item alone on its line.
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        width += s.width();
        height = qMax(height, s.height());
        ++shown;
    }
    width += qMax(0, shown - 1) * spacing();
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = qMax(0, spacing());
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown << item;

    int y = area.y();
    for (int first = 0; first < shown.size();) {
        // As many items as fit, at least one.
        int used = shown.at(first)->sizeHint().width();
        int end = first + 1;
        while (end < shown.size() && used + gap + shown.at(end)->sizeHint().width() <= area.width()) {
            used += gap + shown.at(end)->sizeHint().width();
            ++end;
        }
        int lineHeight = 0;
        int expanding = 0;
        for (int i = first; i < end; ++i) {
            lineHeight = qMax(lineHeight, shown.at(i)->sizeHint().height());
            expanding += (shown.at(i)->expandingDirections() & Qt::Horizontal) ? 1 : 0;
        }
        if (apply) {
            // What the line has left goes to the items that expand, in equal shares.
            int left = qMax(0, area.width() - used);
            int x = area.x();
            for (int i = first; i < end; ++i) {
                QLayoutItem *item = shown.at(i);
                int w = item->sizeHint().width();
                if (expanding > 0 && (item->expandingDirections() & Qt::Horizontal)) {
                    const int share = left / expanding--;
                    w += share;
                    left -= share;
                }
                w = qMin(w, qMax(item->minimumSize().width(), area.right() + 1 - x));
                const int h = qMin(lineHeight, item->maximumSize().height());
                item->setGeometry(QRect(x, y + (lineHeight - h) / 2, w, h));
                x += w + gap;
            }
        }
        y += lineHeight + (end < shown.size() ? gap : 0);
        first = end;
    }
    const QMargins m = contentsMargins();
    return y - area.y() + m.top() + m.bottom();
}
