#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace perechen {

bool DesktopBrowser::open(const QString &address)
{
    // Strict parsing: the address goes to another program and must stay one URL.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace perechen
