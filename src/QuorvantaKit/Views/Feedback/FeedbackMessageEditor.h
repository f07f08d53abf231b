#pragma once

#include <QPlainTextEdit>

#include <functional>

class QMimeData;

// The message field of the feedback window. A paste or a drop first goes to
// `takeImages` (when set): images it takes become attachments and do not
// reach the text; anything else is inserted as plain text.
class FeedbackMessageEditor final : public QPlainTextEdit {
    Q_OBJECT
public:
    // Takes the images a paste ("paste") or a drop ("drop") offers; true when
    // it dealt with the data, so nothing is inserted as text.
    using ImageTaker = std::function<bool(const QMimeData *data, const QString &source)>;

    explicit FeedbackMessageEditor(QWidget *parent = nullptr);

    void setImageTaker(ImageTaker taker) { m_takeImages = std::move(taker); }

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ImageTaker m_takeImages;
    bool m_dropping = false;
};
