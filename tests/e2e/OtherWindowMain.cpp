// Another application's window for the desktop checks, where no X11 program
// can run (a Wayland session without XWayland): a text field titled
// "qvother" that the user types into while an alert comes.
#include <QApplication>
#include <QPlainTextEdit>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("qvother"));
    editor.resize(300, 100);
    editor.show();
    return app.exec();
}
