#pragma once

// Moving a block of rows so that its first row lands on a given row, in the
// terms of QAbstractItemModel::beginMoveRows.
namespace rowmove {

// False when a row of the block, before or after the move, is outside size.
inline bool fits(int size, int source, int count, int destination)
{
    return source >= 0 && destination >= 0 && count >= 1 && source + count <= size
        && destination + count <= size;
}

// The row the block goes before, counted before the move, as Qt wants it.
inline int qtDestination(int source, int count, int destination)
{
    return source < destination ? destination + count : destination;
}

template <class List> void moveBlock(List &list, int source, int count, int destination)
{
    List block;
    for (int i = 0; i < count; ++i)
        block.append(list.takeAt(source));
    for (int i = 0; i < count; ++i)
        list.insert(destination + i, block.at(i));
}

} // namespace rowmove
