#include "Presentation/PastedHtml.h"

#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVariant>

namespace PastedHtml {

namespace {
// The document the HTML reader asks for every resource the HTML names: it
// has none and loads none.
class NoResources final : public QTextDocument {
public:
    NoResources() { setResourceProvider([](const QUrl &) { return QVariant(); }); }

protected:
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};
} // namespace

QString text(const QString &html)
{
    const NoResources resources;
    QString plain = QTextDocumentFragment::fromHtml(html, &resources).toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);
    return plain;
}

} // namespace PastedHtml
