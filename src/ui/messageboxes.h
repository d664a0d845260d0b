#pragma once

#include "common/messageseam.h"

class QWidget;

namespace perechen {

// The real message boxes: the icon, buttons, title and text of each message.
class MessageBoxes final : public MessageSeam {
public:
    explicit MessageBoxes(QWidget *parent = nullptr) : mParent(parent) {}
    void setParent(QWidget *parent) { mParent = parent; }
    MessageAnswer show(const Message &message) override;

private:
    QWidget *mParent;
};

} // namespace perechen
