#pragma once

class QCoreApplication;

namespace perechen {

// Qt's own texts (the standard buttons of message boxes, dialogs of the
// print preview) in Russian whatever the system locale: the program speaks
// Russian only, and "Yes" under a Russian question reads as a fault. False
// when the translation is not installed; Qt's English texts then stay.
bool InstallQtRussian(QCoreApplication &app);

} // namespace perechen
