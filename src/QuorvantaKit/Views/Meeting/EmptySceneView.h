#pragma once

#include "Presentation/EmptyScene.h"

#include <QWidget>

class QVariantAnimation;

// The picture of an empty day: the scene's main symbol in the middle of a
// 96 × 72 frame and its accent beside it, each rocking, bobbing or gliding
// between two poses while the view is shown. A new `bounce` value makes the
// main symbol bounce once. Under reduced motion every layer rests in its
// first pose and nothing moves.
class EmptySceneView : public QWidget {
    Q_OBJECT
public:
    explicit EmptySceneView(EmptyScene scene, int bounce = 0, QWidget *parent = nullptr);
    ~EmptySceneView() override;

    const EmptyScene &scene() const { return m_scene; }
    void setBounce(int bounce);
    bool isAnimating() const;
    // Where the motion is between its two poses, 0 (phase false) to 1.
    qreal phase() const { return m_phase; }

    QSize sizeHint() const override { return {96, 72}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateMotion();
    void paintLayer(QPainter &painter, const EmptyScene::Layer &layer, qreal extraScale);

    EmptyScene m_scene;
    int m_bounce;
    qreal m_phase = 0;
    qreal m_bounceScale = 1;
    QVariantAnimation *m_motion;
    QVariantAnimation *m_bounceAnimation;
};
