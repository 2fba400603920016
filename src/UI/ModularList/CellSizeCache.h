#pragma once

#include <QHash>
#include <QSize>
#include <QVector>

namespace Ostrel::UI::Private {

// The measured size of each cell, per row and column, kept until something
// in the row changes. A tree laid out again measures every row it holds; with
// a thousand responder or node rows that is most of the cost of showing one
// more, although only the new row has anything new to measure.
class CellSizeCache {
public:
    // The size stored for the cell, if any.
    bool find(const void* row, int column, QSize* size) const;
    void store(const void* row, int column, const QSize& size);
    // The row's data changed, or the row is going: its address may come back
    // as another row.
    void forgetRow(const void* row);
    // Everything measured depends on the font and the style too.
    void clear();
    int rowCount() const { return m_rows.size(); }

private:
    QHash<const void*, QVector<QSize>> m_rows;
};

} // namespace Ostrel::UI::Private
