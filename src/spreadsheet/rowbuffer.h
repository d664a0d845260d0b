#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace perechen {

// A sequence with a movable gap: inserting or erasing next to the previous
// insertion point moves nothing but the elements between the two points.
// The output stages insert rows one at a time at a slowly moving place, which
// a plain vector would pay for with every row below it, every time.
template <class T>
class GapBuffer {
public:
    std::size_t size() const { return mItems.size() - gapSize(); }
    bool empty() const { return size() == 0; }

    T &operator[](std::size_t i) { return mItems[physical(i)]; }
    const T &operator[](std::size_t i) const { return mItems[physical(i)]; }

    // Inserts count elements made by make(k) at position pos.
    template <class Make>
    void insert(std::size_t pos, std::size_t count, Make make)
    {
        Q_ASSERT(pos <= size());
        if (count == 0)
            return;
        reserveGap(count);
        moveGap(pos);
        for (std::size_t k = 0; k < count; ++k)
            mItems[mGapStart++] = make(k);
    }

    void erase(std::size_t pos, std::size_t count)
    {
        Q_ASSERT(pos + count <= size());
        moveGap(pos);
        for (std::size_t k = 0; k < count; ++k)
            mItems[mGapEnd++] = T{}; // let go of what the erased element held
    }

    void resize(std::size_t n)
    {
        const std::size_t s = size();
        if (n > s)
            insert(s, n - s, [](std::size_t) { return T{}; });
        else if (n < s)
            erase(n, s - n);
    }

private:
    std::size_t gapSize() const { return mGapEnd - mGapStart; }
    std::size_t physical(std::size_t i) const { return i < mGapStart ? i : i + gapSize(); }

    void moveGap(std::size_t pos)
    {
        if (pos < mGapStart) {
            const std::size_t n = mGapStart - pos;
            std::move_backward(mItems.begin() + std::ptrdiff_t(pos),
                               mItems.begin() + std::ptrdiff_t(mGapStart),
                               mItems.begin() + std::ptrdiff_t(mGapEnd));
            mGapStart -= n;
            mGapEnd -= n;
        } else if (pos > mGapStart) {
            const std::size_t n = pos - mGapStart;
            std::move(mItems.begin() + std::ptrdiff_t(mGapEnd),
                      mItems.begin() + std::ptrdiff_t(mGapEnd + n),
                      mItems.begin() + std::ptrdiff_t(mGapStart));
            mGapStart += n;
            mGapEnd += n;
        }
    }

    void reserveGap(std::size_t count)
    {
        if (gapSize() >= count)
            return;
        const std::size_t used = size();
        const std::size_t capacity = std::max<std::size_t>({16, used * 2, used + count});
        std::vector<T> items(capacity);
        std::move(mItems.begin(), mItems.begin() + std::ptrdiff_t(mGapStart), items.begin());
        const std::size_t tail = mItems.size() - mGapEnd;
        std::move(mItems.begin() + std::ptrdiff_t(mGapEnd), mItems.end(),
                  items.end() - std::ptrdiff_t(tail));
        mItems = std::move(items);
        mGapEnd = capacity - tail;
    }

    std::vector<T> mItems;
    std::size_t mGapStart = 0;
    std::size_t mGapEnd = 0;
};

} // namespace perechen
