/*
 * Maps a row's address to a vector of sizes indexed by column, where an invalid QSize marks a
 * column not yet measured; the address is just a key and is not dereferenced.
 */
#include "UI/ModularList/CellSizeCache.h"

namespace Ostrel::UI::Private {

// On a miss, *size keeps its old value.
bool CellSizeCache::find(const void* row, int column, QSize* size) const
{
    const auto it = m_rows.constFind(row);
    if (it == m_rows.constEnd() || column < 0 || column >= it->size())
        return false;
    const QSize& stored = it->at(column);
    if (!stored.isValid())
        return false;
    *size = stored;
    return true;
}

void CellSizeCache::store(const void* row, int column, const QSize& size)
{
    if (column < 0)
        return;
    QVector<QSize>& columns = m_rows[row];
    if (columns.size() <= column)
        columns.resize(column + 1); // invalid sizes: not measured
    columns[column] = size;
}

void CellSizeCache::forgetRow(const void* row)
{
    m_rows.remove(row);
}

void CellSizeCache::clear()
{
    m_rows.clear();
}

} // namespace Ostrel::UI::Private
