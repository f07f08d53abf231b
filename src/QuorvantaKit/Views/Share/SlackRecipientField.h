#pragma once

#include "Views/Share/RecipientList.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class RecipientChip;
class RecipientFieldState;
class RecipientList;
class ShareAvatars;
class SlackShareModel;

// The "To:" row of the share form: the chosen destination as a chip, or a
// search input whose list of matching destinations floats below the row,
// over the rows that follow, inside `overlayHost`. It draws its
// RecipientFieldState and forwards keys, hover and clicks to it.
class SlackRecipientField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    static constexpr int padding = 12;
    static constexpr int labelSpacing = 8;

    SlackRecipientField(std::shared_ptr<SlackShareModel> share, ShareAvatars *avatars, QWidget *overlayHost,
                        QWidget *parent = nullptr);
    ~SlackRecipientField() override;

    RecipientFieldState &state() { return *m_state; }
    // The list is open (the form then leaves Return to it).
    bool isOpen() const;

    QLineEdit *input() const { return m_input; }
    RecipientChip *chip() const { return m_chip; }
    RecipientList *list() const { return m_list; }

    QSize sizeHint() const override;

signals:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void placeList();

    std::shared_ptr<SlackShareModel> m_share;
    std::unique_ptr<RecipientFieldState> m_state;
    QPointer<QWidget> m_overlayHost;
    QLabel *m_label = nullptr;
    QLineEdit *m_input = nullptr;
    RecipientChip *m_chip = nullptr;
    QPointer<RecipientList> m_list;
};
