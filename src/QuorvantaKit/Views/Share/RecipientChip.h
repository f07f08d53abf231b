#pragma once

#include "Services/Slack/SlackShareDestination.h"
#include "Views/Shared/HoverButton.h"

#include <QPointer>

class ShareAvatars;

// The chosen destination as a compact chip: its picture or kind icon and its
// name on a faint blue rounded rectangle. The whole chip is the control that
// starts choosing another destination.
class RecipientChip final : public HoverButton {
    Q_OBJECT
public:
    static constexpr int chipHeight = 24;
    static constexpr int padding = 8;
    static constexpr int spacing = 4;
    static constexpr int avatarSize = 16;

    explicit RecipientChip(ShareAvatars *avatars, QWidget *parent = nullptr);

    void setDestination(const SlackShare::Destination &destination);
    const SlackShare::Destination &destination() const { return m_destination; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QColor fill();
    static QColor ink();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SlackShare::Destination m_destination;
    QPointer<ShareAvatars> m_avatars;
};
