#pragma once

#include <QString>


namespace perechen {

// Message boxes reach the user through this seam: the window answers with a
// real box, the headless commands collect what would have been shown.
enum class MessageIcon { None, Information, Exclamation, Question, Critical };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

inline const QString kProgramTitle = QStringLiteral("Генератор перечней");

struct Message {
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    QString title = kProgramTitle; // empty: the box has no title of its own
};

class MessageSeam {
public:
    virtual ~MessageSeam() = default;
    virtual MessageAnswer show(const Message &message) = 0;
};

} // namespace perechen
