#pragma once

#include "Presentation/CopyConfirmation.h"
#include "Views/Shared/IconButton.h"

#include <QElapsedTimer>

#include <functional>

// An icon button that copies a text and confirms it: the string `text`
// returns at the moment of the click goes to the clipboard, and the button
// shows a check mark ("Copied") until 1.5 s after that click.
class CopyButton : public IconButton {
    Q_OBJECT
public:
    explicit CopyButton(std::function<QString()> text, qreal size, QWidget *parent = nullptr);

    bool isCopied() const;

private:
    void copy();
    void refresh();

    std::function<QString()> m_text;
    CopyConfirmation m_confirmation;
};
