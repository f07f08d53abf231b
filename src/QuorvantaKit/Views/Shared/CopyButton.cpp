/*
 * Turns a click into a clipboard copy and a passing check mark. The confirmation object holds the
 * time of the click, and refresh() derives icon and help text from it, once at the click and again
 * when the timer fires.
 */
#include "Views/Shared/CopyButton.h"

#include "Presentation/SymbolName.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

CopyButton::CopyButton(std::function<QString()> text, qreal size, QWidget *parent)
    : IconButton(u"doc.on.doc"_symbol, tr("Copy"), size, {}, parent), m_text(std::move(text))
{
    connect(this, &QAbstractButton::clicked, this, &CopyButton::copy);
}

bool CopyButton::isCopied() const
{
    return m_confirmation.isCopied(std::chrono::steady_clock::now());
}

void CopyButton::copy()
{
    // Without a text function the clipboard gets an empty string.
    QGuiApplication::clipboard()->setText(m_text ? m_text() : QString());
    m_confirmation.tap(std::chrono::steady_clock::now());
    refresh();
    // Each click ends its own confirmation; the timer dies with the button.
    QTimer::singleShot(CopyConfirmation::resetAfter, this, &CopyButton::refresh);
}

void CopyButton::refresh()
{
    const bool copied = isCopied();
    setSystemName(copied ? u"checkmark"_symbol : u"doc.on.doc"_symbol);
    setHelp(copied ? tr("Copied") : tr("Copy"));
}
