#pragma once

#include "Presentation/EmptyAgendaContent.h"
#include "Presentation/EmptyAgendaKind.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;
class QVBoxLayout;
class HoverButton;

// The panel that stands where a day's meetings would be: loading, failed
// (with "Try again"), a free day or a finished day. The last two show an
// illustrated scene that steps to the next one of its list on each click.
class EmptyAgenda : public QWidget {
    Q_OBJECT
public:
    // A drawn scene and the remark shown under it.
    struct Scene {
        QWidget *view = nullptr;
        QString quip;
    };
    // Makes the scene of a list for a day after `shift` clicks, as a child of
    // `parent`; `shift` is also the bounce counter of the scene's picture.
    using SceneMaker =
        std::function<Scene(EmptyAgendaContent::SceneList list, const QDateTime &day, int shift, QWidget *parent)>;
    // Replaces the scene drawing (screenshots and tests); by default the day's
    // illustrated scene of its list.
    static void setSceneMaker(SceneMaker maker);

    explicit EmptyAgenda(EmptyAgendaKind kind, std::function<void()> retry = {}, QWidget *parent = nullptr);

    // Follows a new kind on the agenda's redraw; the click count stays.
    void setKind(const EmptyAgendaKind &kind);
    const EmptyAgendaKind &kind() const { return m_kind; }
    int shift() const { return m_shift; }
    QString headline() const;
    QString quip() const;
    // The clickable scene, when the kind shows one.
    HoverButton *sceneButton() const { return m_sceneButton; }
    // The loading symbol's pulse runs only while shown and never under reduced motion.
    bool isPulsing() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void stepScene();
    void showScene();
    void followPulse();

    EmptyAgendaKind m_kind;
    std::function<void()> m_retry;
    int m_shift = 0;
    QVBoxLayout *m_column;
    QLabel *m_headline = nullptr;
    QLabel *m_quip = nullptr;
    HoverButton *m_sceneButton = nullptr;
    QWidget *m_sceneView = nullptr;
    QVariantAnimation *m_pulse = nullptr;
};
