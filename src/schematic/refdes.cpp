#include "schematic/refdes.h"

#include "naming/textrules.h"

#include <algorithm>
#include <limits>

namespace perechen {
namespace {

bool isCapital(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

QString RefDesPrefix(const QString &designator)
{
    qsizetype n = 0;
    while (n < designator.size() && isCapital(designator[n]))
        ++n;
    return designator.first(n);
}

std::int16_t RefDesNumber(const QString &designator)
{
    QString text = trimBlanks(designator);
    if (!text.isEmpty() && isDigit(text[0]))
        return 0;
    if (const QString prefix = RefDesPrefix(text); !prefix.isEmpty())
        text.remove(prefix, Qt::CaseSensitive);

    constexpr int kMax = std::numeric_limits<std::int16_t>::max();
    int value = 0;
    for (qsizetype i = 0; i < text.size() && isDigit(text[i]); ++i)
        value = std::min(kMax, value * 10 + (text[i].unicode() - u'0'));
    return static_cast<std::int16_t>(value);
}

int CompareRefDes(const QString &a, const QString &b)
{
    if (RefDesPrefix(a) != RefDesPrefix(b))
        return compareOrdinal(a, b) > 0 ? 1 : -1;
    return RefDesNumber(a) > RefDesNumber(b) ? 1 : -1;
}

std::vector<std::size_t> RefDesOrder(const std::vector<QString> &designators)
{
    // Positions are 1-based as in the bisection it follows; placed[p - 1] is position p.
    std::vector<std::size_t> placed;
    placed.reserve(designators.size());
    const auto at = [&](std::size_t position) -> const QString & { return designators[placed[position - 1]]; };
    for (std::size_t i = 0; i < designators.size(); ++i) {
        const QString &d = designators[i];
        if (placed.empty()) {
            placed.push_back(i);
            continue;
        }
        std::size_t lo = 1;
        std::size_t hi = placed.size();
        if (CompareRefDes(d, at(lo)) == -1) {
            placed.insert(placed.begin(), i);
        } else if (CompareRefDes(d, at(hi)) == 1) {
            placed.push_back(i);
        } else {
            while (hi - lo >= 2) {
                // The midpoint rounded half to even.
                std::size_t mid = (lo + hi) / 2;
                if ((lo + hi) % 2 == 1 && mid % 2 == 1)
                    ++mid;
                if (CompareRefDes(d, at(mid)) == 1)
                    lo = mid;
                else
                    hi = mid;
            }
            placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(hi - 1), i);
        }
    }
    return placed;
}

} // namespace perechen
