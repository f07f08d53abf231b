#pragma once

#include "App/PrepState.h"
#include "Models/Meeting.h"
#include "Models/NoteEdit.h"
#include "Presentation/PrepPreviewContent.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class Glyph;
class ClampedText;
class QVariantAnimation;

// The line that stands for a meeting's prep note while its card is closed:
// the beginning of the note (or of the user's edit), a pulsing progress line
// while it is made, or a failure line with Retry. Clicking the note asks the
// owner to open the card.
class PrepPreview : public QWidget {
    Q_OBJECT
public:
    PrepPreview(const Meeting &meeting, const std::optional<PrepState> &state, const std::optional<NoteEdit> &edit,
                bool compact, std::function<void()> onOpen, std::function<void()> onRetry, QWidget *parent = nullptr);
    ~PrepPreview() override;

    const PrepPreviewContent::Shown &shown() const { return m_shown; }
    bool isCompact() const { return m_compact; }
    // The clickable note (ready or user edit), null otherwise.
    QAbstractButton *openButton() const { return m_open; }
    QAbstractButton *retryButton() const { return m_retry; }
    // Whether the progress line pulses now.
    bool isPulsing() const;
    // The progress line's opacity now (1 when still).
    qreal statusOpacity() const { return m_statusOpacity; }

    // The inset of a ready note's label: none when compact, else 12.
    int inset() const { return m_compact ? 0 : 12; }

    // How much of a note the two lines can show at most, in UTF-16 units.
    static constexpr qsizetype shownUnits = 2000;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updatePulse();
    void setStatusOpacity(qreal opacity);

    PrepPreviewContent::Shown m_shown;
    bool m_compact;
    QAbstractButton *m_open = nullptr;
    QAbstractButton *m_retry = nullptr;
    Glyph *m_statusGlyph = nullptr;
    ClampedText *m_statusText = nullptr;
    qreal m_statusOpacity = 1.0;
    QVariantAnimation *m_pulse = nullptr;
};
