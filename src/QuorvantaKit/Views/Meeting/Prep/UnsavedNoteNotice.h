#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class QLabel;

// A line under the user's note while the note's edit is not on disk (the
// disk refused it): the edit is kept and saving is tried again. Hidden
// whenever the edit is saved.
class UnsavedNoteNotice : public QWidget {
    Q_OBJECT
public:
    UnsavedNoteNotice(AppModel &model, QString meetingID, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    static QString text();

protected:
    void changeEvent(QEvent *event) override;

private:
    void update();
    void paint();

    AppModel &m_model;
    QString m_meetingID;
    class Glyph *m_icon;
    QLabel *m_label;
};
