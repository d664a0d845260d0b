#pragma once

#include "common/messageseam.h"

#include <deque>
#include <vector>

namespace perechen {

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
