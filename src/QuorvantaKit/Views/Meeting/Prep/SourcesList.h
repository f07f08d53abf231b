#pragma once

#include "Services/AI/PrepSource.h"

#include <QWidget>

#include <memory>
#include <vector>

class BrowserOpener;
class DisclosureHeader;
class QVBoxLayout;

// The "Sources" section of a ready prep note: a header with the count and a
// summary of the kinds (e-mails, Slack messages), and, while open, one row
// per source that opens the mail thread or Slack message. Starts collapsed.
class SourcesList : public QWidget {
    Q_OBJECT
public:
    SourcesList(const std::vector<PrepSource> &sources, std::shared_ptr<BrowserOpener> browser, QWidget *parent = nullptr);

    void setSources(const std::vector<PrepSource> &sources);
    bool isExpanded() const { return m_expanded; }
    void toggle();
    DisclosureHeader *header() const { return m_header; }
    QWidget *kindSummary() const { return m_summary; }
    QWidget *rows() const { return m_rows; }

private:
    void rebuild();

    std::vector<PrepSource> m_sources;
    std::shared_ptr<BrowserOpener> m_browser;
    bool m_expanded = false;
    DisclosureHeader *m_header;
    QWidget *m_summary;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
};
