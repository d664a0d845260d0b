#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace perechen {

// The leading run of capital Latin letters (R12 -> R, DD5 -> DD). Empty when
// the designator is empty or begins with anything else. Not trimmed.
QString RefDesPrefix(const QString &designator);

// The number after the prefix: the text is trimmed, every occurrence of its
// prefix removed (X1X2 -> 12) and the leading digits read.
// A designator that begins with a digit, or has no digits where the number
// should start (R, R-5, ?1, an empty text), gives 0; a number beyond 32767
// gives 32767. Both keep the order total and repeatable.
std::int16_t RefDesNumber(const QString &designator);

// 1 when a sorts after b, otherwise -1. Different prefixes: whole designators
// compared ordinally; equal prefixes: numbers compared.
// Equal designators give -1 both ways, so this is not a strict weak ordering:
// sort with SortByRefDes, or with std::stable_sort and RefDesBefore.
int CompareRefDes(const QString &a, const QString &b);

// "a comes before b" in the terms of CompareRefDes (b sorts after a), the
// comparator std::stable_sort needs.
inline bool RefDesBefore(const QString &a, const QString &b) { return CompareRefDes(b, a) == 1; }

// Positions of `designators` in list order, by insertion with bisection as the
// component list is built: each designator, in input order, goes after the
// ones it sorts after and before the rest, so equal designators end up in
// reverse input order. Defined for any input, also designators on which
// CompareRefDes is not consistent.
std::vector<std::size_t> RefDesOrder(const std::vector<QString> &designators);

// Sorts `items` by the designator that `designatorOf` gives for each, in the
// order of RefDesOrder.
template <typename T, typename DesignatorOf>
void SortByRefDes(std::vector<T> &items, DesignatorOf designatorOf)
{
    std::vector<QString> designators;
    designators.reserve(items.size());
    for (const T &item : items)
        designators.push_back(designatorOf(item));
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t i : RefDesOrder(designators))
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

} // namespace perechen
