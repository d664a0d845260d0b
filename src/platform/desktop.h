#pragma once

#include <QDate>
#include <QString>

namespace perechen {

// The maker's address: the banner's tooltip and what its click opens.
inline const QString kMakerAddress = QStringLiteral("https://perechen.example.org/");

// Windows reach the browser and the clock through these seams, so that a test
// can answer them and see what was asked.
class BrowserSeam {
public:
    virtual ~BrowserSeam() = default;
    virtual bool open(const QString &address) = 0;
};

class ClockSeam {
public:
    virtual ~ClockSeam() = default;
    virtual QDate today() const = 0;
};

// The desktop's default browser.
class DesktopBrowser final : public BrowserSeam {
public:
    bool open(const QString &address) override;
};

class SystemClock final : public ClockSeam {
public:
    QDate today() const override { return QDate::currentDate(); }
};

} // namespace perechen
