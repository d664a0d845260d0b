#pragma once

#include <QString>

#include <deque>
#include <vector>

namespace perechen {

// Message boxes reach the user through this seam: the window answers with a
// real box, tests and the headless commands answer from a script and keep
// what was shown.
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

// Keeps every message shown and answers from a queue; with the queue empty it
// answers Ok, or No where Ok is not among the buttons.
class RecordingMessages final : public MessageSeam {
public:
    MessageAnswer show(const Message &message) override
    {
        mShown.push_back(message);
        if (!mAnswers.empty()) {
            const MessageAnswer a = mAnswers.front();
            mAnswers.pop_front();
            return a;
        }
        const bool hasOk = message.buttons == MessageButtons::Ok || message.buttons == MessageButtons::OkCancel;
        return hasOk ? MessageAnswer::Ok : MessageAnswer::No;
    }
    void answerNext(MessageAnswer a) { mAnswers.push_back(a); }
    const std::vector<Message> &shown() const { return mShown; }
    void clear() { mShown.clear(); }

private:
    std::vector<Message> mShown;
    std::deque<MessageAnswer> mAnswers;
};

} // namespace perechen
